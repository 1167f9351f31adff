#pragma once

#include <QString>

// The venue as the ticket prints it, taken from the ticket's own line with
// its label's spacing closed up ("考    点：" reads "考点：" on a door or a
// screen); empty when the ticket has no such line.
QString venueLine();

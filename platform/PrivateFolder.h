#pragma once

#include <QString>

// A folder of this user's own for files no one else may see even by name:
// the drafts of a print job on their way to a queue. Never the shared
// temporary folder, where every user can list the names, fill the disk for
// everyone, and find what a killed run left there.
namespace privatefolder {

// $XDG_RUNTIME_DIR when it is a folder of this user's that no one else may
// enter (the session's own, emptied at logout); else
// $XDG_CACHE_HOME/admission-ticket (by default ~/.cache/admission-ticket),
// made 0700 if it is not there, and taken only as a real folder (not a
// link) owned by this user, closed to the others. Empty, with `error`
// said, when neither can be had.
QString forDrafts(QString* error);

// Qt makes a folder "runtime-<user>" in the shared temporary folder for a
// process with no XDG_RUNTIME_DIR; pointing the variable at our own folder
// first keeps even that out. Called at start, before Qt's application.
void provideRuntimeFolder();

}  // namespace privatefolder

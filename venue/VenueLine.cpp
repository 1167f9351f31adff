/*
 * Searches the ticket's print steps for the fixed text line carrying the venue.
 */
#include "venue/VenueLine.h"

#include "ticket/TicketLayout.h"

QString venueLine()
{
    for (const PrintStep& step : ticketSteps()) {
        if (step.action != StepAction::Write || step.particular != Particular::None)
            continue;
        const QString line = QString::fromUtf16(step.text);
        const qsizetype colon = line.indexOf(u'：');
        QString label = line.left(colon);
        label.remove(u' ');
        // Without a colon, indexOf gives -1, which this test rejects.
        if (colon > 0 && label == u"考点")
            return label + line.mid(colon);
    }
    return {};
}

/*
 * Draws the absent list into a PDF on the given device, turning each room of each sitting into a
 * sheet room and handing it to the sheet writer.
 */
#include "venue/AbsentPdf.h"

#include "printing/AbsentSheet.h"

#include <QPdfWriter>

bool drawAbsentPdf(QIODevice& draft, const std::vector<absent::Sitting>& sittings, const QString& creator,
                   int* pages)
{
    QPdfWriter writer(&draft);
    writer.setTitle(QStringLiteral(u"缺考名单"));
    writer.setCreator(creator);
    absentsheet::AbsentWriter list(writer);
    bool drawn = list.begin();
    for (const absent::Sitting& sitting : sittings)
        for (const absent::Room& room : sitting.rooms) {
            absentsheet::Room page{room.shown, sitting.examTime, room.expected, room.arrived, {}};
            for (const absent::Candidate& candidate : room.absent)
                page.absent.push_back(
                    {candidate.seat, candidate.name, candidate.admissionNumber, candidate.maskedIdNumber});
            // After the first failure no further room is drawn, but end() below is still called,
            // since it stands before the flag.
            drawn = drawn && list.addRoom(page);
        }
    *pages = list.pages();
    return list.end() && drawn;
}

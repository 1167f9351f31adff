/*
 * Builds CSV text in a buffer and sends it to the device as UTF-8 in large pieces. writeRow()
 * appends a row and calls flush() once the buffer is big enough. finish() sends the rest, so it
 * must come last or the tail is lost. After a failed write, both refuse to go on.
 */
#include "sheet/SheetWriter.h"

#include "sheet/CsvFormulaGuard.h"
#include "sheet/DeviceWrite.h"

#include <QFileDevice>

namespace sheet {
namespace {

constexpr qsizetype kFlushCharacters = 1 << 19;

bool needsQuotes(const QString& value)
{
    for (QChar c : value) {
        switch (c.unicode()) {
        case u'"': case u',': case u';': case u'\t': case u'\r': case u'\n':
            return true;
        default:
            break;
        }
    }
    return false;
}

}  // namespace

CsvWriter::CsvWriter(QIODevice& out, QString shownName) : out_(out), shownName_(std::move(shownName)) {}

CsvWriter::~CsvWriter() = default;

bool CsvWriter::writeRow(const QStringList& values)
{
    // A failed flush() has already emptied the buffer, so going on would leave a gap in the
    // output.
    if (!error_.isEmpty())
        return false;
    if (!bomWritten_) {
        pending_ += QChar(0xFEFF);
        bomWritten_ = true;
    }
    for (qsizetype k = 0; k < values.size(); ++k) {
        if (k > 0)
            pending_ += u',';
        const QString& given = values[k];
        // The apostrophe goes on before the quoting test and so lands inside the quotes: a guarded
        // =A1,B2 becomes "'=A1,B2".
        const QString value = detail::startsLikeFormula(given) ? u'\'' + given : given;
        if (needsQuotes(value)) {
            pending_ += u'"';
            for (QChar c : value) {
                if (c == u'"')
                    pending_ += u'"';
                pending_ += c;
            }
            pending_ += u'"';
        } else {
            pending_ += value;
        }
    }
    pending_ += u"\r\n";
    return pending_.size() < kFlushCharacters || flush();
}

bool CsvWriter::flush()
{
    const QByteArray bytes = pending_.toUtf8();
    pending_.resize(0);
    if (!detail::writeWhole(out_, bytes)) {
        error_ = detail::writeFailure(out_, shownName_);
        return false;
    }
    return true;
}

bool CsvWriter::finish()
{
    if (!error_.isEmpty())
        return false;
    // With no rows the output is still a BOM.
    if (!bomWritten_) {
        pending_ += QChar(0xFEFF);
        bomWritten_ = true;
    }
    return flush();
}

}  // namespace sheet

/*
 * Turns a CSV file of unknown encoding and separator into rows handed one at a time to a callback.
 * readCsv settles the encoding first, from a byte order mark or by validating the bytes, then
 * turns away content of another format, decodes the first chunk and guesses the separator from it.
 * From there each chunk is decoded and fed to CsvParser, a state machine whose state outlives the
 * chunk, so a field, a doubled quote or a CR LF may be split anywhere. Errors and early stops are
 * recorded in the one SheetResult; a false return only says that reading is over.
 */
#include "sheet/CsvReader.h"

#include "sheet/CsvFormulaGuard.h"
#include "sheet/Gb18030Decoder.h"
#include "sheet/SheetFailure.h"
#include "sheet/Utf8Validator.h"

#include <QFile>
#include <QStringDecoder>

#include <array>
#include <map>
#include <memory>
#include <optional>

namespace sheet::detail {
namespace {

// Bounds what one read holds in memory. A record may be longer than this, since the parser carries
// an unfinished one into the next piece.
constexpr qint64 kChunkBytes = qint64(1) << 20;
constexpr qsizetype kSeparatorSample = 65536;
constexpr int kSeparatorLines = 10;
// More CJK characters than a header row holds, all valid UTF-8, before the
// first invalid byte: a damaged UTF-8 file, not a GBK one.
constexpr qint64 kDamagedUtf8Sequences = 12;

using Status = SheetResult::Status;

// RFC 4180 records, fed as decoded text in pieces of any size. Also takes a
// lone CR as a line end, and text after a closing quote as part of the field.
class CsvParser {
public:
    CsvParser(const QString& path, const SheetLimits& limits, char16_t separator,
              const std::function<bool(const Row&)>& onRow, SheetResult& result)
        : path_(path), limits_(limits), separator_(separator), onRow_(onRow), result_(result)
    {
    }

    // False when the reading ends here: an error (in the result) or a stop.
    bool feed(QStringView text);
    // Call it once, after the last feed, and not after a feed that returned false. It delivers the
    // last record when the file does not end in a line break.
    bool finish();
    // The bytes the text fed next came from: `bytes` after `before` of a
    // file of `total` (0: not known).
    void setPiece(qint64 before, qint64 bytes, qint64 total)
    {
        pieceStart_ = before;
        pieceBytes_ = bytes;
        row_.bytesTotal = total;
    }
    // The text decoded so far holds replacement characters for bytes that
    // were not text: the first cell holding one is reported.
    void decodingFailed(const QString& what) { decodeError_ = what; }

private:
    // QuoteInQuoted means a quote was just met inside a quoted field: the next character decides
    // whether it was half of a doubled quote or the closing one. RecordStart and FieldStart leave
    // an ordinary character unread, so the state after them looks at the same one again.
    enum class State { RecordStart, FieldStart, Unquoted, Quoted, QuoteInQuoted };

    bool startField();
    bool append(const char16_t* text, qsizetype size);
    // Appends text[i..size) up to the first character `stop` takes (or the
    // end of what is fed) to the field, as one piece for speed, and moves i
    // there.
    template <typename Stop>
    bool appendUntil(const char16_t* text, qsizetype& i, qsizetype size, Stop stop);
    bool endField();
    // A separator: the field ends and the next begins.
    bool nextField();
    // `at`: where in the text fed the record ends.
    bool endRecord(qsizetype at);
    bool lineEnd(char16_t c, qsizetype at);
    bool error(Status status, const QString& what)
    {
        // cellCount_ counts finished cells, which makes it the zero-based index of the cell being
        // read when the error occurs.
        fail(result_, status, path_, what, rowNumber_, cellCount_);
        return false;
    }

    // The path, limits, callback and result are held by reference and must outlive the parser.
    const QString& path_;
    const SheetLimits& limits_;
    const char16_t separator_;
    const std::function<bool(const Row&)>& onRow_;
    SheetResult& result_;

    State state_ = State::RecordStart;
    // Set when a CR ended a record, and kept between pieces: the LF of a CR LF split across two
    // chunks is then swallowed instead of making an extra empty row.
    bool afterCr_ = false;
    int rowNumber_ = 0;
    int cellCount_ = 0;
    qsizetype rowCharacters_ = 0;
    // Points into row_.cells. startField sets it anew for every field, because adding or dropping
    // cells there can leave an old pointer dangling.
    Cell* cell_ = nullptr;
    Row row_;
    QString decodeError_;
    qint64 pieceStart_ = 0;
    qint64 pieceBytes_ = 0;
    qsizetype pieceCharacters_ = 0;
};

template <typename Stop>
bool CsvParser::appendUntil(const char16_t* text, qsizetype& i, qsizetype size, Stop stop)
{
    qsizetype j = i;
    while (j < size && !stop(text[j]))
        ++j;
    const qsizetype from = i;
    i = j;
    return append(text + from, j - from);
}

bool CsvParser::feed(QStringView text)
{
    const char16_t* const p = text.utf16();
    const qsizetype n = text.size();
    pieceCharacters_ = n;
    const char16_t sep = separator_;
    qsizetype i = 0;
    while (i < n) {
        if (afterCr_) {
            afterCr_ = false;
            if (p[i] == u'\n') {
                ++i;
                continue;
            }
        }
        switch (state_) {
        case State::RecordStart:
            // Counts records, not lines of the file: a line break inside quotes does not raise it,
            // while an empty line does. The lines "a", "" and "b" are rows 1, 2 (without cells)
            // and 3.
            ++rowNumber_;
            cellCount_ = 0;
            rowCharacters_ = 0;
            if (p[i] == u'\r' || p[i] == u'\n') {
                // An empty line: a row without cells.
                if (!endRecord(i))
                    return false;
                afterCr_ = p[i] == u'\r';
                ++i;
                continue;
            }
            if (!startField())
                return false;
            state_ = State::FieldStart;
            continue;
        case State::FieldStart:
            // A quote opens a quoted field only as its very first character. In a"b, or after a
            // leading space, it reaches Unquoted and is kept as text.
            if (p[i] == u'"') {
                state_ = State::Quoted;
                ++i;
            } else {
                state_ = State::Unquoted;
            }
            continue;
        case State::Unquoted: {
            if (!appendUntil(p, i, n, [sep](char16_t c) { return c == sep || c == u'\r' || c == u'\n'; }))
                return false;
            // The piece ran out inside the field: the state stays as it is, and the next feed
            // appends to the same cell.
            if (i == n)
                break;
            if (p[i] == sep) {
                if (!nextField())
                    return false;
            } else if (!lineEnd(p[i], i)) {
                return false;
            }
            ++i;
            continue;
        }
        case State::Quoted: {
            if (!appendUntil(p, i, n, [](char16_t c) { return c == u'"'; }))
                return false;
            if (i == n)
                break;
            state_ = State::QuoteInQuoted;
            ++i;
            continue;
        }
        case State::QuoteInQuoted: {
            const char16_t c = p[i];
            // In "a""b" the second quote leads here and the third is appended, so the cell reads
            // a"b and the field is still open.
            if (c == u'"') {
                if (!append(p + i, 1))
                    return false;
                state_ = State::Quoted;
            } else if (c == sep) {
                if (!nextField())
                    return false;
            } else if (c == u'\r' || c == u'\n') {
                if (!lineEnd(c, i))
                    return false;
            } else {
                // "ab"cd: what follows the closing quote is kept, as Excel does.
                state_ = State::Unquoted;
                continue;
            }
            ++i;
            continue;
        }
        }
    }
    return true;
}

bool CsvParser::lineEnd(char16_t c, qsizetype at)
{
    // endField must come first: it raises cellCount_, to which endRecord cuts the row. The other
    // way round the last cell would be lost.
    if (!endField() || !endRecord(at))
        return false;
    afterCr_ = c == u'\r';
    state_ = State::RecordStart;
    return true;
}

bool CsvParser::startField()
{
    // With a limit of 3, cells 0 to 2 pass and the fourth is refused as it starts, even if it
    // would be empty.
    if (cellCount_ >= limits_.columns)
        return error(Status::Broken, QStringLiteral(u"一行超过 %1 列，不像是考生表格").arg(limits_.columns));
    if (row_.cells.size() <= size_t(cellCount_))
        row_.cells.emplace_back();
    cell_ = &row_.cells[size_t(cellCount_)];
    // The cell may be left from an earlier row, so its old text has to go before anything is
    // appended.
    cell_->text.resize(0);
    return true;
}

bool CsvParser::append(const char16_t* text, qsizetype size)
{
    if (size == 0)
        return true;
    cell_->text.append(reinterpret_cast<const QChar*>(text), size);
    rowCharacters_ += size;
    // Both limits are tested after appending, so a cell can exceed its limit by no more than the
    // piece just fed. The row's sum covers cell text only, not separators or enclosing quotes.
    if (rowCharacters_ > limits_.rowCharacters)
        return error(Status::Broken, QStringLiteral(u"这一行超过 %1 个字符，不像是考生表格").arg(limits_.rowCharacters));
    if (cell_->text.size() > limits_.cellCharacters) {
        return error(Status::Broken,
                     state_ == State::Quoted
                         ? QStringLiteral(u"带引号的单元格超过 %1 个字符：多半是引号没有闭合")
                               .arg(limits_.cellCharacters)
                         : QStringLiteral(u"单元格超过 %1 个字符").arg(limits_.cellCharacters));
    }
    return true;
}

bool CsvParser::nextField()
{
    if (!endField() || !startField())
        return false;
    state_ = State::FieldStart;
    return true;
}

bool CsvParser::endField()
{
    // Takes one apostrophe off: '=1 becomes =1 and ''=1 becomes '=1, while 'abc stays whole
    // because no formula character follows.
    if (hasFormulaGuard(cell_->text))
        cell_->text.remove(0, 1);
    cell_->kind = cell_->text.isEmpty() ? Cell::Kind::Empty : Cell::Kind::Text;
    // A replacement character alone proves nothing, as a file may hold a real one; it counts once
    // the decoder has reported a failure. Rows before this cell have already gone to the callback.
    if (!decodeError_.isEmpty() && cell_->text.contains(QChar::ReplacementCharacter))
        return error(Status::Encoding, decodeError_);
    ++cellCount_;
    return true;
}

// Example: a piece of 200 bytes starting at byte 1000 and decoded to 100 characters, with a record
// ending at index 49, gives 1000 + 200 * 50 / 100 = 1100. finish passes the piece's length, one
// past its last index, and the qMin brings that back into range.
bool CsvParser::endRecord(qsizetype at)
{
    // The piece's bytes in proportion to its characters: a division a row,
    // no call to the system.
    row_.bytesRead = pieceCharacters_ > 0 ? pieceStart_ + pieceBytes_ * qint64(qMin(at + 1, pieceCharacters_)) / pieceCharacters_
                                          : pieceStart_ + pieceBytes_;
    if (row_.bytesTotal > 0)
        row_.bytesRead = qMin(row_.bytesRead, row_.bytesTotal);
    row_.number = rowNumber_;
    // Drops cells left over from a longer row before, so an empty line really arrives without
    // cells.
    row_.cells.resize(size_t(cellCount_));
    // The callback sees the parser's own row, which the next record overwrites, so it must copy
    // what it wants to keep. Its false is a stop by request: no failure is recorded.
    if (!onRow_(row_)) {
        result_.stopped = true;
        return false;
    }
    return true;
}

bool CsvParser::finish()
{
    // After a final line break the state is RecordStart and no empty row is added. A file ending
    // in "a," is in FieldStart and still gets its second, empty cell; in QuoteInQuoted the last
    // quote was the closing one.
    switch (state_) {
    case State::RecordStart:
        break;
    case State::Quoted:
        return error(Status::Broken,
                     QStringLiteral(u"引号没有闭合：从这个单元格的引号起直到文件末尾都没有结束的引号"));
    case State::FieldStart:
    case State::Unquoted:
    case State::QuoteInQuoted:
        if (!endField() || !endRecord(pieceCharacters_))
            return false;
        break;
    }
    // Decoding failed, yet no cell was found holding a replacement character, so the file is
    // reported as a whole, without row or cell.
    if (!decodeError_.isEmpty()) {
        fail(result_, Status::Encoding, path_, decodeError_);
        return false;
    }
    return true;
}

// Gives the words to show the user, or nothing when the bytes may be text. The specific signatures
// are tried before the NUL test, which would catch many binary formats too but with a vaguer
// message.
std::optional<QString> notTextReason(QByteArrayView head)
{
    struct Magic {
        QByteArrayView bytes;
        const char16_t* what;
    };
    static const std::array<Magic, 8> kMagics = {{
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1",
         u"这是旧的 Excel 97-2003 工作簿（.xls）或加了密码的工作簿：请在 Excel 里取消密码，"
         u"另存为 Excel 工作簿（.xlsx）或 CSV UTF-8 后再导入"},
        {"%PDF", u"这是 PDF 文件，不是表格"},
        {"\x89PNG", u"这是 PNG 图片，不是表格"},
        {"\xFF\xD8\xFF", u"这是 JPEG 图片，不是表格"},
        {"GIF8", u"这是 GIF 图片，不是表格"},
        {"\x1F\x8B", u"这是 gzip 压缩文件，不是表格"},
        {"Rar!", u"这是 RAR 压缩文件，不是表格"},
        {"7z\xBC\xAF\x27\x1C", u"这是 7z 压缩文件，不是表格"},
    }};
    for (const Magic& magic : kMagics) {
        if (head.startsWith(magic.bytes))
            return QString::fromUtf16(magic.what);
    }
    // Many systems export web pages or Excel 2003 XML under an .xls name.
    QByteArrayView text = head;
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    text = text.trimmed();
    const QByteArray lower = text.first(qMin(text.size(), qsizetype(1024))).toByteArray().toLower();
    // A "<" alone does not condemn a file, since a first cell may begin with it: one of the
    // markers below must also appear in the first 1024 bytes of the trimmed text.
    if (lower.startsWith('<')) {
        if (lower.contains("urn:schemas-microsoft-com:office:spreadsheet"))
            return QStringLiteral(u"这是 Excel 2003 XML 表格：请用 Excel 打开，另存为 Excel 工作簿（.xlsx）或 CSV UTF-8 后再导入");
        if (lower.contains("<html") || lower.contains("<table") || lower.startsWith("<!doctype html"))
            return QStringLiteral(u"这是网页（HTML）格式的表格，系统导出的 .xls 常是这样："
                                  u"请用 Excel 打开，另存为 Excel 工作簿（.xlsx）或 CSV UTF-8 后再导入");
    }
    if (head.startsWith("PK"))
        return QStringLiteral(u"这是空的或不完整的 zip 文件，不是 Excel 工作簿");
    if (head.contains('\0'))
        return QStringLiteral(u"文件含有 NUL 字节，不是文本表格（CSV）或 Excel 工作簿（.xlsx）");
    return std::nullopt;
}

}  // namespace

QChar detectSeparator(QStringView sample)
{
    // In this order on a tie: a tab or a semicolon is rarer inside a value
    // than a comma.
    static constexpr std::array<char16_t, 3> kCandidates = {u'\t', u';', u','};
    // For each candidate, how many lines hold it exactly so many times. Lines without it are left
    // out, so zero never wins.
    std::array<std::map<int, int>, 3> linesWithCount;  // count -> lines
    std::array<int, 3> counts = {};
    int lines = 0;
    bool inQuotes = false;
    bool lineHasText = false;
    // Runs one step past the end with a made-up line feed, so that a last line without a break is
    // counted too, unless a quote is still open there.
    for (qsizetype i = 0; i <= sample.size() && lines < kSeparatorLines; ++i) {
        const char16_t c = i < sample.size() ? sample[i].unicode() : u'\n';
        if (c == u'"') {
            // A doubled quote flips this twice and changes nothing; separators and line breaks
            // between quotes are not counted.
            inQuotes = !inQuotes;
        } else if (!inQuotes && (c == u'\n' || c == u'\r')) {
            if (lineHasText) {
                ++lines;
                for (size_t k = 0; k < kCandidates.size(); ++k) {
                    if (counts[k] > 0)
                        ++linesWithCount[k][counts[k]];
                }
            }
            counts = {};
            lineHasText = false;
            continue;
        } else if (!inQuotes) {
            for (size_t k = 0; k < kCandidates.size(); ++k) {
                if (c == kCandidates[k])
                    ++counts[k];
            }
        }
        lineHasText = true;
    }
    // The separator is the one splitting the most lines into the same number
    // of cells; a title row ("...名单,,,,") splits alike in Excel's CSV.
    size_t best = 2;  // a comma when nothing splits
    int bestLines = 0, bestCount = 0;
    for (size_t k = 0; k < kCandidates.size(); ++k) {
        for (const auto& [count, withCount] : linesWithCount[k]) {
            // For "1,2;3", "4,5;6" and "7;8", the semicolon occurs once in three lines and the
            // comma once in two, so the semicolon wins. With equally many lines the higher count
            // wins, and on a full tie the earlier candidate stays.
            if (withCount > bestLines || (withCount == bestLines && count > bestCount)) {
                best = k;
                bestLines = withCount;
                bestCount = count;
            }
        }
    }
    return QChar(kCandidates[best]);
}

// The file must be open and at its beginning: the seek below and the progress figures count from
// byte 0. An empty file gives no rows.
SheetResult readCsv(QFile& file, const QString& path, const SheetOptions& options,
                    const std::function<bool(const Row&)>& onRow)
{
    SheetResult result;
    result.format = SheetFormat::Csv;
    const auto readError = [&] {
        fail(result, Status::Unreadable, path,
             QStringLiteral(u"读取失败（%1）").arg(file.errorString()));
        return result;
    };

    QByteArray chunk = file.read(kChunkBytes);
    if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
        return readError();

    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    bool gb18030 = false;
    bool damagedUtf8 = false;
    switch (options.encoding) {
    case Encoding::Utf8:
        break;
    case Encoding::Gb18030:
        gb18030 = true;
        break;
    case Encoding::Auto:
        if (chunk.startsWith("\xFF\xFE")) {
            encoding = QStringDecoder::Utf16LE;
        } else if (chunk.startsWith("\xFE\xFF")) {
            encoding = QStringDecoder::Utf16BE;
        } else if (!chunk.startsWith("\xEF\xBB\xBF")) {
            // The whole file decides, read once more: a GBK sheet may have
            // nothing but ASCII in its first megabyte.
            Utf8Validator validator;
            bool valid = validator.feed(chunk);
            // A sequential device cannot be rewound, so there the first chunk alone decides.
            if (valid && !file.isSequential() && !file.atEnd()) {
                QByteArray rest(kChunkBytes, Qt::Uninitialized);
                for (;;) {
                    const qint64 got = file.read(rest.data(), kChunkBytes);
                    if (got < 0)
                        return readError();
                    if (got == 0)
                        break;
                    if (!(valid = validator.feed(QByteArrayView(rest.constData(), got))))
                        break;
                }
                // Back to just after the first chunk, which is still in memory and is decoded
                // below; without this the reading would go on from wherever validation stopped.
                if (!file.seek(chunk.size()))
                    return readError();
            }
            gb18030 = !validator.complete();
            // With 12 long sequences counted the file stays UTF-8 and its bad bytes are reported
            // as damage; with 11 it is tried as GB18030.
            damagedUtf8 = gb18030 && validator.longSequences() >= kDamagedUtf8Sequences;
            if (damagedUtf8)
                gb18030 = false;
        }
        break;
    }
    // UTF-16 is exempt because its ASCII characters contain zero bytes, which the NUL test would
    // refuse.
    if (encoding != QStringDecoder::Utf16LE && encoding != QStringDecoder::Utf16BE) {
        if (const auto reason = notTextReason(QByteArrayView(chunk).first(qMin(chunk.size(), qsizetype(4096))))) {
            fail(result, Status::NotASheet, path, *reason);
            return result;
        }
    }

    std::unique_ptr<Gb18030Decoder> gbDecoder;
    std::unique_ptr<QStringDecoder> qtDecoder;
    if (gb18030) {
        gbDecoder = std::make_unique<Gb18030Decoder>();
        if (!gbDecoder->isValid()) {
            fail(result, Status::Unreadable, path,
                 QStringLiteral(u"这个系统的 iconv 没有 GB18030，无法读取 GBK/GB18030 编码的文件"));
            return result;
        }
        result.encoding = QStringLiteral("GB18030");
    } else {
        qtDecoder = std::make_unique<QStringDecoder>(encoding);
        result.encoding = QString::fromLatin1(qtDecoder->name());
    }
    // Exactly one of the two decoders exists. The same one must serve every chunk, in order,
    // because a character may be split across a chunk boundary.
    const auto decode = [&](QByteArrayView bytes) {
        return gbDecoder ? gbDecoder->decode(bytes) : qtDecoder->decode(bytes);
    };
    const auto decodingFailed = [&] {
        return gbDecoder ? gbDecoder->hasError() : qtDecoder->hasError();
    };
    const QString decodeError =
        damagedUtf8
            ? QStringLiteral(u"含有不是 UTF-8 的字节，而前面的文本都是 UTF-8：文件已损坏，或由两种编码的文件拼接而成；"
                             u"请在 Excel 里打开并另存为 CSV UTF-8")
        : options.encoding == Encoding::Auto
            ? QStringLiteral(u"文件既不是有效的 UTF-8 文本，也不是有效的 GB18030/GBK 文本")
        : gb18030
            ? QStringLiteral(u"含有不是 GB18030/GBK 的字节：文件可能是 UTF-8 编码，请不要指定 GB18030")
            : QStringLiteral(u"含有不是 UTF-8 的字节：文件可能是 GBK/GB18030 编码，请不要指定 UTF-8");

    QString text = decode(chunk);
    // A mark left in place would become part of the first cell and keep a quote after it from
    // opening a quoted field.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Decided once, from at most 65536 characters of the first chunk, and then fixed for the whole
    // file.
    result.separator = detectSeparator(QStringView(text).first(qMin(text.size(), kSeparatorSample)));

    CsvParser parser(path, options.limits, result.separator.unicode(), onRow, result);
    const qint64 total = file.isSequential() ? 0 : file.size();
    qint64 consumed = 0;
    for (;;) {
        // The parser has to know of a decoding failure before it is fed the text, or the cell
        // holding the bad bytes would pass as good. setPiece also comes before feed, whose rows
        // take their progress from it.
        if (decodingFailed())
            parser.decodingFailed(decodeError);
        parser.setPiece(consumed, chunk.size(), total);
        consumed += chunk.size();
        // The result already holds the error or the stop; calling finish now could record a second
        // failure over it.
        if (!parser.feed(text))
            return result;
        if (file.atEnd())
            break;
        chunk = file.read(kChunkBytes);
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                return readError();
            break;
        }
        text = decode(chunk);
    }
    // Passed on before parser.finish, the last place where a decoding failure is still turned into
    // an error.
    if (gbDecoder && !gbDecoder->finish())
        parser.decodingFailed(decodeError);
    parser.finish();
    return result;
}

}  // namespace sheet::detail

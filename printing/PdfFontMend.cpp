#include "printing/PdfFontMend.h"

#include "platform/Joined.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtEndian>

// qpdf 11 API only, without the smart pointer it kept for older callers.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <libdeflate.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdffontmend {
namespace {

// --- a TrueType font without its name table ----------------------------------

uint32_t readU32(std::string_view data, size_t at) { return qFromBigEndian<quint32>(data.data() + at); }
uint16_t readU16(std::string_view data, size_t at) { return qFromBigEndian<quint16>(data.data() + at); }
void writeU32(std::string& data, size_t at, uint32_t value) { qToBigEndian<quint32>(value, data.data() + at); }
void writeU16(std::string& data, size_t at, uint16_t value) { qToBigEndian<quint16>(value, data.data() + at); }

constexpr uint32_t tagOf(const char (&name)[5])
{
    return uint32_t{static_cast<unsigned char>(name[0])} << 24 | uint32_t{static_cast<unsigned char>(name[1])} << 16 |
           uint32_t{static_cast<unsigned char>(name[2])} << 8 | uint32_t{static_cast<unsigned char>(name[3])};
}

constexpr uint32_t kNameTag = tagOf("name");
constexpr uint32_t kHeadTag = tagOf("head");
constexpr size_t kDirectorySize = 12;
constexpr size_t kRecordSize = 16;
constexpr size_t kHeadAdjustmentAt = 8;  // checkSumAdjustment, within head
constexpr uint32_t kWholeFontSum = 0xB1B0AFBA;

// The sum of the big-endian 32-bit words of `data`, which is a multiple of 4 long.
uint32_t checksum(std::string_view data)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= data.size(); i += 4)
        sum += readU32(data, i);
    return sum;
}

struct Table {
    uint32_t tag;
    std::string_view data;
};

// The tables of a single TrueType font, or nothing when `font` is not one
// whose tables all lie within it.
std::optional<std::vector<Table>> tablesOf(std::string_view font)
{
    if (font.size() < kDirectorySize)
        return std::nullopt;
    const uint32_t version = readU32(font, 0);
    if (version != 0x00010000 && version != tagOf("true"))
        return std::nullopt;
    const size_t count = readU16(font, 4);
    if (font.size() < kDirectorySize + kRecordSize * count)
        return std::nullopt;
    std::vector<Table> tables;
    for (size_t i = 0; i < count; ++i) {
        const size_t record = kDirectorySize + kRecordSize * i;
        const size_t offset = readU32(font, record + 8);
        const size_t length = readU32(font, record + 12);
        if (offset > font.size() || length > font.size() - offset)
            return std::nullopt;
        tables.push_back({readU32(font, record), font.substr(offset, length)});
    }
    return tables;
}

// The font laid out again without its name table: the directory sorted by tag,
// each table on a 4-byte boundary and zero-padded, the checksums and head's
// checkSumAdjustment computed anew. Nothing when there is nothing to drop.
std::optional<std::string> withoutNameTable(std::string_view font)
{
    std::optional<std::vector<Table>> tables = tablesOf(font);
    if (!tables)
        return std::nullopt;
    const auto named = std::remove_if(tables->begin(), tables->end(),
                                      [](const Table& table) { return table.tag == kNameTag; });
    if (named == tables->end())
        return std::nullopt;
    tables->erase(named, tables->end());
    std::sort(tables->begin(), tables->end(), [](const Table& a, const Table& b) { return a.tag < b.tag; });

    const auto count = static_cast<uint16_t>(tables->size());
    uint16_t power = 1;
    uint16_t log = 0;
    while (power * 2 <= count) {
        power = static_cast<uint16_t>(power * 2);
        ++log;
    }
    std::string out(kDirectorySize + kRecordSize * count, '\0');
    writeU32(out, 0, readU32(font, 0));
    writeU16(out, 4, count);
    writeU16(out, 6, static_cast<uint16_t>(power * kRecordSize));
    writeU16(out, 8, log);
    writeU16(out, 10, static_cast<uint16_t>((count - power) * kRecordSize));
    std::optional<size_t> head;
    for (size_t i = 0; i < tables->size(); ++i) {
        const Table& table = (*tables)[i];
        const size_t offset = out.size();
        out.append(table.data);
        out.resize((out.size() + 3) & ~size_t{3}, '\0');
        if (table.tag == kHeadTag && table.data.size() >= kHeadAdjustmentAt + 4) {
            head = offset;
            writeU32(out, offset + kHeadAdjustmentAt, 0);
        }
        const size_t record = kDirectorySize + kRecordSize * i;
        writeU32(out, record, table.tag);
        writeU32(out, record + 4, checksum(std::string_view(out).substr(offset)));
        writeU32(out, record + 8, static_cast<uint32_t>(offset));
        writeU32(out, record + 12, static_cast<uint32_t>(table.data.size()));
    }
    if (head)
        writeU32(out, *head + kHeadAdjustmentAt, kWholeFontSum - checksum(out));
    return out;
}

// --- the PDF's fonts ------------------------------------------------------------

// The fonts are inflated and deflated again on every print: libdeflate does
// both in less than half zlib's time, and its fastest level still packs them
// as tight as zlib's default.
struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};
struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};
constexpr int kCompressionLevel = 1;
constexpr long long kLargestFont = 64 << 20;

class Deflate {
public:
    Deflate()
        : compressor_(libdeflate_alloc_compressor(kCompressionLevel)), decompressor_(libdeflate_alloc_decompressor())
    {
        if (!compressor_ || !decompressor_)
            throw std::bad_alloc();
    }

    std::string compressed(std::string_view data) const
    {
        std::string out(libdeflate_zlib_compress_bound(compressor_.get(), data.size()), '\0');
        const size_t size = libdeflate_zlib_compress(compressor_.get(), data.data(), data.size(), out.data(), out.size());
        if (size == 0)
            throw std::runtime_error("libdeflate could not compress a font");
        out.resize(size);
        return out;
    }

    // The font program of a FontFile2 stream. Qt deflates it and says how long
    // it is, so it is inflated here in one go; anything else goes through qpdf.
    std::string fontProgram(QPDFObjectHandle stream) const
    {
        QPDFObjectHandle dict = stream.getDict();
        QPDFObjectHandle length = dict.getKey("/Length1");
        if (dict.getKey("/Filter").isNameAndEquals("/FlateDecode") && !dict.hasKey("/DecodeParms") &&
            length.isInteger() && length.getIntValue() > 0 && length.getIntValue() <= kLargestFont) {
            const std::shared_ptr<Buffer> raw = stream.getRawStreamData();
            std::string out(static_cast<size_t>(length.getIntValue()), '\0');
            if (libdeflate_zlib_decompress(decompressor_.get(), raw->getBuffer(), raw->getSize(), out.data(),
                                           out.size(), nullptr) == LIBDEFLATE_SUCCESS)
                return out;
        }
        const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
        return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
    }

private:
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor_;
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor_;
};

// Noto CJK maps a Kangxi radical and the ideograph it looks like to one glyph,
// and Qt writes the first code point that maps to a glyph into the text
// layer: "身份证" would copy out of the PDF as "⾝份证". Such a radical (none
// of which a name or a ticket text uses) is written as its ideograph instead,
// the one NFKC gives.
std::string ideographsForRadicals(const std::string& cmap)
{
    static const QRegularExpression destination(
        QStringLiteral("(\\[[^\\]]*\\])|^(<[0-9A-Fa-f]+>\\s+)(<[0-9A-Fa-f]+>\\s+)?<(2[EeFf][0-9A-Fa-f]{2})>"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression hex(QStringLiteral("<(2[EeFf][0-9A-Fa-f]{2})>"));
    const auto ideograph = [](const QString& code) {
        const QChar radical(static_cast<char16_t>(code.toUInt(nullptr, 16)));
        const QString folded = QString(radical).normalized(QString::NormalizationForm_KC);
        return folded.size() == 1 && folded[0] != radical
                   ? QStringLiteral("<%1>").arg(folded[0].unicode(), 4, 16, QChar(u'0')).toUpper()
                   : u'<' + code + u'>';
    };
    const QString text = QString::fromLatin1(cmap.data(), static_cast<qsizetype>(cmap.size()));
    QString out;
    qsizetype last = 0;
    for (const QRegularExpressionMatch& match : destination.globalMatch(text)) {
        out += text.mid(last, match.capturedStart() - last);
        if (!match.captured(1).isEmpty()) {
            // An array of destinations: each is a code point of its own.
            const QString array = match.captured(1);
            QString mended;
            qsizetype at = 0;
            for (const QRegularExpressionMatch& code : hex.globalMatch(array)) {
                mended += array.mid(at, code.capturedStart() - at) + ideograph(code.captured(1));
                at = code.capturedEnd();
            }
            out += mended + array.mid(at);
        } else {
            out += match.captured(2) + match.captured(3) + ideograph(match.captured(4));
        }
        last = match.capturedEnd();
    }
    out += text.mid(last);
    const QByteArray bytes = out.toLatin1();
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

// The streams that change, in their new form: a font program without its name
// table, or a text layer with ideographs for radicals, each deflated.
struct NewStream {
    QPDFObjGen object;
    std::string data;
    std::optional<size_t> length1;  // a font program's own length
};

class Mender {
public:
    // Looks at one object of the PDF; a font's descriptor or the font itself
    // may give a stream that changes. Each stream is looked at once, however
    // many fonts refer to it.
    void consider(QPDFObjectHandle object)
    {
        if (!object.isDictionary())
            return;
        QPDFObjectHandle type = object.getKey("/Type");
        if (type.isNameAndEquals("/FontDescriptor")) {
            QPDFObjectHandle file = object.getKey("/FontFile2");
            if (!file.isStream() || !seen_.insert(file.getObjGen()).second)
                return;
            const std::optional<std::string> program = withoutNameTable(deflate_.fontProgram(file));
            if (program)
                streams_.push_back({file.getObjGen(), deflate_.compressed(*program), program->size()});
        } else if (type.isNameAndEquals("/Font")) {
            QPDFObjectHandle cmap = object.getKey("/ToUnicode");
            if (!cmap.isStream() || !seen_.insert(cmap.getObjGen()).second)
                return;
            const std::shared_ptr<Buffer> data = cmap.getStreamData(qpdf_dl_generalized);
            const std::string original(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
            const std::string mended = ideographsForRadicals(original);
            if (mended != original)
                streams_.push_back({cmap.getObjGen(), deflate_.compressed(mended), std::nullopt});
        }
    }

    // By object number, as the cross-reference section lists them.
    std::vector<NewStream> streams() &&
    {
        std::sort(streams_.begin(), streams_.end(),
                  [](const NewStream& a, const NewStream& b) { return a.object < b.object; });
        return std::move(streams_);
    }

private:
    const Deflate deflate_;
    std::set<QPDFObjGen> seen_;
    std::vector<NewStream> streams_;
};

// --- reading and writing ------------------------------------------------------

struct WriteFailed : std::runtime_error {
    WriteFailed() : std::runtime_error("write failed") {}
};

void writeAll(QIODevice& device, const char* data, size_t length)
{
    while (length > 0) {
        const qint64 written = device.write(data, static_cast<qint64>(length));
        if (written <= 0)
            throw WriteFailed();
        data += written;
        length -= static_cast<size_t>(written);
    }
}

// QPDFWriter's output into a Qt device.
class DevicePipeline final : public Pipeline {
public:
    explicit DevicePipeline(QIODevice& device) : Pipeline("mended PDF", nullptr), device_(device) {}
    void write(const unsigned char* data, size_t length) override
    {
        writeAll(device_, reinterpret_cast<const char*>(data), length);
    }
    void finish() override {}

private:
    QIODevice& device_;
};

// A PDF with cross-reference streams, or an encrypted one, is written anew
// as a whole, which costs the whole file in memory. Qt writes neither.
void rewrite(QPDF& pdf, QIODevice& out)
{
    Mender mender;
    for (QPDFObjectHandle object : pdf.getAllObjects())
        mender.consider(object);
    for (const NewStream& stream : std::move(mender).streams()) {
        QPDFObjectHandle object = pdf.getObject(stream.object);
        object.replaceStreamData(stream.data, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
        if (stream.length1)
            object.getDict().replaceKey("/Length1",
                                        QPDFObjectHandle::newInteger(static_cast<long long>(*stream.length1)));
    }
    DevicePipeline pipeline(out);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&pipeline);
    // What is not mended is copied as it is, not inflated and deflated again.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.write();
}

// Plain PDF text: white space, unsigned numbers and keywords.
struct Reader {
    std::string_view text;
    size_t at = 0;

    void skipSpace()
    {
        constexpr std::string_view kSpace(" \t\r\n\f\0", 6);
        while (at < text.size() && kSpace.find(text[at]) != std::string_view::npos)
            ++at;
    }
    std::optional<qpdf_offset_t> number()
    {
        skipSpace();
        qpdf_offset_t value = 0;
        size_t digits = 0;
        for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && digits < 15; ++at, ++digits)
            value = value * 10 + (text[at] - '0');
        return digits > 0 ? std::optional(value) : std::nullopt;
    }
    bool keyword(std::string_view word)
    {
        skipSpace();
        if (text.substr(at, word.size()) != word)
            return false;
        at += word.size();
        return true;
    }
};

// Where each object of the file starts, by the file's cross-reference tables,
// sorted; and where the last table is, which an update points back to.
// Nothing when the file has no classic tables, or one that is not laid out as
// the format says: such a file is written anew instead.
struct Layout {
    qpdf_offset_t lastTable = 0;
    std::vector<std::pair<qpdf_offset_t, QPDFObjGen>> starts;
};

std::optional<Layout> classicLayout(std::string_view file, QPDF& pdf)
{
    if (pdf.isEncrypted() || pdf.getTrailer().hasKey("/XRefStm"))
        return std::nullopt;
    const size_t tail = file.size() - std::min<size_t>(file.size(), 1024);
    const size_t keyword = file.substr(tail).rfind("startxref");
    if (keyword == std::string_view::npos)
        return std::nullopt;
    Reader startxref{file, tail + keyword + 9};
    std::optional<qpdf_offset_t> table = startxref.number();
    if (!table)
        return std::nullopt;
    Layout layout;
    layout.lastTable = *table;
    // Each table once, from the last back to the first. The starts of objects
    // that an update replaced stay in the list: no object's text lies within
    // another's, so a name is still put down to the object whose text holds it.
    std::set<qpdf_offset_t> tables;
    while (table && tables.insert(*table).second) {
        if (static_cast<size_t>(*table) >= file.size())
            return std::nullopt;
        Reader reader{file, static_cast<size_t>(*table)};
        if (!reader.keyword("xref"))
            return std::nullopt;
        while (!reader.keyword("trailer")) {
            const std::optional<qpdf_offset_t> first = reader.number();
            const std::optional<qpdf_offset_t> count = reader.number();
            reader.skipSpace();
            if (!first || !count || *first > INT32_MAX || *count > INT32_MAX - *first ||
                static_cast<size_t>(*count) > (file.size() - reader.at) / 20)
                return std::nullopt;
            for (qpdf_offset_t i = 0; i < *count; ++i, reader.at += 20) {
                const std::string_view entry = file.substr(reader.at, 20);
                Reader fields{entry.substr(0, 17)};
                const std::optional<qpdf_offset_t> offset = fields.number();
                const std::optional<qpdf_offset_t> generation = fields.number();
                if (!offset || !generation || fields.at != 16 || *generation > 65535 ||
                    (entry[17] != 'n' && entry[17] != 'f'))
                    return std::nullopt;
                if (entry[17] == 'n')
                    layout.starts.emplace_back(*offset, QPDFObjGen(static_cast<int>(*first + i),
                                                                   static_cast<int>(*generation)));
            }
        }
        const size_t end = file.find("startxref", reader.at);
        const std::string_view trailer = file.substr(reader.at, end == std::string_view::npos ? 0 : end - reader.at);
        const size_t previous = trailer.find("/Prev");
        table = std::nullopt;
        if (previous != std::string_view::npos) {
            Reader prev{trailer, previous + 5};
            table = prev.number();
        }
    }
    std::sort(layout.starts.begin(), layout.starts.end());
    return layout;
}

// The file in blocks read into one buffer, not through the map: the pages of
// a map that are read in count as the program's memory, and the whole file
// is read.
class Blocks {
public:
    explicit Blocks(QFile& file) : file_(file), buffer_(kBlock, '\0') {}

    // Calls `use` with each block of the file, the block's offset, and the
    // block; `overlap` bytes of each block come again at the start of the next.
    template <typename Use>
    void each(size_t overlap, Use use)
    {
        if (!file_.seek(0))
            throw std::runtime_error(file_.errorString().toStdString());
        qint64 offset = 0;
        size_t kept = 0;
        for (;;) {
            const qint64 got = file_.read(buffer_.data() + kept, static_cast<qint64>(buffer_.size() - kept));
            if (got < 0)
                throw std::runtime_error(file_.errorString().toStdString());
            if (got == 0)
                return;
            const size_t size = kept + static_cast<size_t>(got);
            use(offset, std::string_view(buffer_.data(), size));
            kept = std::min(overlap, size);
            std::copy(buffer_.data() + size - kept, buffer_.data() + size, buffer_.data());
            offset += static_cast<qint64>(size - kept);
        }
    }

private:
    static constexpr size_t kBlock = 256 << 10;
    QFile& file_;
    std::string buffer_;
};

// The objects whose text names a font's program or text layer: only these
// are parsed, so that a document of many pages costs no more than a short one.
// A name in a stream's data may pick an object that is no font; the mender
// looks at what each one is.
std::vector<QPDFObjGen> objectsNaming(Blocks& file, const Layout& layout)
{
    const auto& starts = layout.starts;
    std::set<QPDFObjGen> objects;
    constexpr std::string_view kNames[] = {"/FontFile2", "/ToUnicode"};
    file.each(kNames[0].size() - 1, [&](qint64 offset, std::string_view block) {
        for (const std::string_view name : kNames) {
            for (size_t at = block.find(name); at != std::string_view::npos; at = block.find(name, at + name.size())) {
                const auto after = std::upper_bound(
                    starts.begin(), starts.end(), offset + static_cast<qpdf_offset_t>(at),
                    [](qpdf_offset_t hit, const auto& start) { return hit < start.first; });
                if (after != starts.begin())
                    objects.insert(std::prev(after)->second);
            }
        }
    });
    return {objects.begin(), objects.end()};
}

std::string objectHeader(const NewStream& stream)
{
    std::string header = joined(stream.object.getObj(), ' ', stream.object.getGen(), " obj\n<< /Length ",
                                stream.data.size(), " /Filter /FlateDecode");
    if (stream.length1)
        header += joined(" /Length1 ", *stream.length1);
    return header + " >>\nstream\n";
}

// The PDF as it was, byte for byte, followed by an update that holds the new
// streams, a cross-reference section for just those, and a trailer that
// points back to the original one.
void update(QFile& input, std::string_view file, const Layout& layout, QPDF& pdf, QIODevice& out)
{
    Blocks blocks(input);
    Mender mender;
    for (const QPDFObjGen& object : objectsNaming(blocks, layout))
        mender.consider(pdf.getObject(object));
    const std::vector<NewStream> streams = std::move(mender).streams();

    qpdf_offset_t written = 0;
    blocks.each(0, [&](qint64, std::string_view block) {
        writeAll(out, block.data(), block.size());
        written += static_cast<qpdf_offset_t>(block.size());
    });
    // The offsets of the update count from the file's first byte.
    if (written != static_cast<qpdf_offset_t>(file.size()))
        throw std::runtime_error("the file changed while it was copied");
    if (streams.empty())
        return;
    const auto put = [&](std::string_view text) {
        writeAll(out, text.data(), text.size());
        written += static_cast<qpdf_offset_t>(text.size());
    };
    if (file.back() != '\n' && file.back() != '\r')
        put("\n");
    std::vector<qpdf_offset_t> offsets;
    for (const NewStream& stream : streams) {
        offsets.push_back(written);
        put(objectHeader(stream));
        put(stream.data);
        put("\nendstream\nendobj\n");
    }

    const qpdf_offset_t table = written;
    std::string section = "xref\n";
    for (size_t first = 0; first < streams.size();) {
        size_t end = first + 1;
        while (end < streams.size() && streams[end].object.getObj() == streams[end - 1].object.getObj() + 1)
            ++end;
        section += joined(streams[first].object.getObj(), ' ', end - first, '\n');
        for (size_t i = first; i < end; ++i) {
            char entry[21];
            std::snprintf(entry, sizeof entry, "%010lld %05d n\r\n", static_cast<long long>(offsets[i]),
                          streams[i].object.getGen());
            section += entry;
        }
        first = end;
    }
    QPDFObjectHandle trailer = pdf.getTrailer();
    long long size = trailer.getKey("/Size").isInteger() ? trailer.getKey("/Size").getIntValue() : 0;
    for (const NewStream& stream : streams)
        size = std::max(size, static_cast<long long>(stream.object.getObj()) + 1);
    section += joined("trailer\n<< /Size ", size);
    for (const char* key : {"/Root", "/Info", "/ID"})
        if (trailer.hasKey(key))
            section += joined(' ', key, ' ', trailer.getKey(key).unparse());
    section += joined(" /Prev ", layout.lastTable, " >>\nstartxref\n", table, "\n%%EOF\n");
    put(section);
}

constexpr size_t kSmallestUpdated = size_t{256} << 10;

bool failed(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

}  // namespace

bool mendPdf(const QString& in, QIODevice& out, QString* error)
{
    QFile input(in);
    if (!input.open(QIODevice::ReadOnly))
        return failed(error, QStringLiteral(u"读取 %1 失败：%2").arg(in, input.errorString()));
    if (input.size() == 0)
        return failed(error, QStringLiteral(u"%1 是空的，不是 PDF").arg(in));
    // From memory: qpdf reads only the objects it is asked for, and only the
    // pages that hold them are read in.
    const uchar* bytes = input.map(0, input.size());
    if (!bytes)
        return failed(error, QStringLiteral(u"读取 %1 失败：%2").arg(in, input.errorString()));
    const std::string_view file(reinterpret_cast<const char*>(bytes), static_cast<size_t>(input.size()));
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // A file whose structure needs repair did not come whole from Qt.
        pdf.setAttemptRecovery(false);
        pdf.processMemoryFile(QFile::encodeName(in).constData(), file.data(), file.size());
        // A small PDF (a ticket, a room's sheets) is written anew, without
        // the fonts it replaces; a large one gets an update after Qt's own
        // bytes, which reads only the objects it changes and so holds little
        // in memory, at the cost of the old fonts staying in the file.
        const std::optional<Layout> layout =
            file.size() >= kSmallestUpdated ? classicLayout(file, pdf) : std::nullopt;
        if (layout)
            update(input, file, *layout, pdf, out);
        else
            rewrite(pdf, out);
    } catch (const WriteFailed&) {
        return failed(error, QStringLiteral(u"无法写入字体处理后的 PDF：%1").arg(out.errorString()));
    } catch (const std::exception& failure) {
        return failed(error, QStringLiteral(u"无法处理 %1 中的字体：%2").arg(in, QString::fromLocal8Bit(failure.what())));
    }
    return true;
}

bool mendPdfFile(const QString& in, const QString& out, QString* error)
{
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly))
        return failed(error, QStringLiteral(u"无法写入 %1：%2").arg(out, file.errorString()));
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return failed(error, QStringLiteral(u"无法把 %1 设为只有自己可读写：%2").arg(out, file.errorString()));
    if (!mendPdf(in, file, error))
        return false;
    if (!file.commit())
        return failed(error, QStringLiteral(u"无法写入 %1：%2").arg(out, file.errorString()));
    return true;
}

}  // namespace pdffontmend

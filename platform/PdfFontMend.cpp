#include "platform/PdfFontMend.h"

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
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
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

// Every FontFile2 the document holds, each once, whichever font refers to it.
void dropNameTables(QPDF& pdf)
{
    const Deflate deflate;
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isDictionary() || !object.getKey("/Type").isNameAndEquals("/FontDescriptor"))
            continue;
        QPDFObjectHandle file = object.getKey("/FontFile2");
        if (!file.isStream() || !seen.insert(file.getObjGen()).second)
            continue;
        const std::optional<std::string> program = withoutNameTable(deflate.fontProgram(file));
        if (!program)
            continue;
        file.replaceStreamData(deflate.compressed(*program), QPDFObjectHandle::newName("/FlateDecode"),
                               QPDFObjectHandle::newNull());
        file.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(static_cast<long long>(program->size())));
    }
}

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

void mendTextLayers(QPDF& pdf)
{
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isDictionary() || !object.getKey("/Type").isNameAndEquals("/Font"))
            continue;
        QPDFObjectHandle cmap = object.getKey("/ToUnicode");
        if (!cmap.isStream() || !seen.insert(cmap.getObjGen()).second)
            continue;
        const std::shared_ptr<Buffer> data = cmap.getStreamData(qpdf_dl_generalized);
        const std::string original(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        const std::string mended = ideographsForRadicals(original);
        if (mended != original)
            cmap.replaceStreamData(mended, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    }
}

// --- reading and writing ------------------------------------------------------

// QPDFWriter's output into a Qt device.
class DevicePipeline final : public Pipeline {
public:
    explicit DevicePipeline(QIODevice& device) : Pipeline("mended PDF", nullptr), device_(device) {}
    void write(const unsigned char* data, size_t length) override
    {
        while (ok_ && length > 0) {
            const qint64 written = device_.write(reinterpret_cast<const char*>(data), static_cast<qint64>(length));
            ok_ = written > 0;
            if (ok_) {
                data += written;
                length -= static_cast<size_t>(written);
            }
        }
    }
    void finish() override {}
    bool ok() const { return ok_; }

private:
    QIODevice& device_;
    bool ok_ = true;
};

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
        return failed(error, QStringLiteral("cannot read %1: %2").arg(in, input.errorString()));
    if (input.size() == 0)
        return failed(error, QStringLiteral("%1 is empty, not a PDF").arg(in));
    // From memory: reading the file, qpdf would seek for every object it parses.
    const uchar* bytes = input.map(0, input.size());
    if (!bytes)
        return failed(error, QStringLiteral("cannot read %1: %2").arg(in, input.errorString()));
    DevicePipeline pipeline(out);
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // A file whose structure needs repair did not come whole from Qt.
        pdf.setAttemptRecovery(false);
        pdf.processMemoryFile(QFile::encodeName(in).constData(), reinterpret_cast<const char*>(bytes),
                              static_cast<size_t>(input.size()));
        dropNameTables(pdf);
        mendTextLayers(pdf);
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&pipeline);
        // What is not mended is copied as it is, not inflated and deflated again.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.write();
    } catch (const std::exception& failure) {
        return failed(error, QStringLiteral("cannot mend %1: %2").arg(in, QString::fromLocal8Bit(failure.what())));
    }
    if (!pipeline.ok())
        return failed(error, QStringLiteral("cannot write the mended PDF: %1").arg(out.errorString()));
    return true;
}

bool mendPdfFile(const QString& in, const QString& out, QString* error)
{
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly))
        return failed(error, QStringLiteral("cannot write %1: %2").arg(out, file.errorString()));
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return failed(error, QStringLiteral("cannot make %1 private: %2").arg(out, file.errorString()));
    if (!mendPdf(in, file, error))
        return false;
    if (!file.commit())
        return failed(error, QStringLiteral("cannot write %1: %2").arg(out, file.errorString()));
    return true;
}

}  // namespace pdffontmend

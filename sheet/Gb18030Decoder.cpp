/*
 * Decodes GB18030 to UTF-16 in pieces with one iconv handle. decode() keeps an incomplete last
 * character in carry_ for the next call, and finish() turns one that is still there into an error.
 * Once error_ is set it stays set for the decoder's life.
 */
#include "sheet/Gb18030Decoder.h"

#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace sheet::detail {
namespace {

iconv_t handleOf(void* handle)
{
    return static_cast<iconv_t>(handle);
}

const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

}  // namespace

// The byte order is spelled out because plain "UTF-16" makes glibc's iconv begin its output with a
// byte order mark.
Gb18030Decoder::Gb18030Decoder()
    : handle_(iconv_open(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE",
                         "GB18030"))
{
}

Gb18030Decoder::~Gb18030Decoder()
{
    if (isValid())
        iconv_close(handleOf(handle_));
}

bool Gb18030Decoder::isValid() const
{
    return handleOf(handle_) != kInvalid;
}

QString Gb18030Decoder::decode(QByteArrayView bytes)
{
    // Declared out here because `bytes` may end up pointing into it until the loop is done.
    QByteArray input;
    if (!carry_.isEmpty()) {
        input = carry_ + bytes.toByteArray();
        carry_.clear();
        bytes = input;
    }
    // Every byte gives at most one UTF-16 code unit, four bytes at most two.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char* out = reinterpret_cast<char*>(text.data());
    size_t outLeft = size_t(text.size()) * sizeof(char16_t);
    while (inLeft > 0) {
        if (iconv(handleOf(handle_), &in, &inLeft, &out, &outLeft) != size_t(-1))
            break;
        if (errno == EINVAL) {
            carry_ = QByteArray(in, qsizetype(inLeft));
            break;
        }
        if (errno != EILSEQ || outLeft < sizeof(char16_t))
            break;  // E2BIG cannot happen with the room above
        error_ = true;
        const char16_t replacement = QChar::ReplacementCharacter;
        std::memcpy(out, &replacement, sizeof replacement);
        out += sizeof replacement;
        outLeft -= sizeof replacement;
        // Skipping a single byte lets a valid character that starts right after the bad byte still
        // be decoded.
        ++in;
        --inLeft;
    }
    text.resize((out - reinterpret_cast<char*>(text.data())) / qsizetype(sizeof(char16_t)));
    return text;
}

bool Gb18030Decoder::finish()
{
    if (!carry_.isEmpty())
        error_ = true;
    carry_.clear();
    return !error_;
}

}  // namespace sheet::detail

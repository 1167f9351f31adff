#include "platform/TextCodec.h"

#include <QtGlobal>

#include <algorithm>
#include <string>
#include <cerrno>
#include <iconv.h>

namespace textcodec {
namespace {

// One iconv descriptor, reset before every use: opening one costs more than
// most of the conversions it serves.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from))
    {
        if (handle_ == invalidHandle())
            qFatal("iconv cannot convert from %s to %s", from, to);
    }
    ~Converter() { iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `input`; a byte sequence that cannot be converted is
    // handed to `onInvalid`, which returns how many input bytes to skip and
    // appends a stand-in to the output.
    template <typename OnInvalid>
    std::string convert(const char* input, size_t inputSize, OnInvalid onInvalid)
    {
        std::string output;
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        char buffer[1024];
        auto* in = const_cast<char*>(input);
        size_t inLeft = inputSize;
        while (inLeft > 0) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            const size_t result = iconv(handle_, &in, &inLeft, &out, &outLeft);
            output.append(buffer, static_cast<size_t>(out - buffer));
            if (result != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ, or EINVAL for a sequence cut off at the end.
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
            const size_t skip = std::min(inLeft, onInvalid(output));
            in += skip;
            inLeft -= skip;
        }
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        iconv(handle_, nullptr, nullptr, &out, &outLeft);
        output.append(buffer, static_cast<size_t>(out - buffer));
        return output;
    }

private:
    static iconv_t invalidHandle() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t handle_;
};

Converter& toGb18030()
{
    static Converter converter("GB18030", "UTF-16LE");
    return converter;
}

Converter& fromGb18030()
{
    static Converter converter("UTF-16LE", "GB18030");
    return converter;
}

}  // namespace

Text toText(std::u16string_view unicode)
{
    // ASCII has the same bytes in GB18030; most values of a register are ASCII.
    if (std::all_of(unicode.begin(), unicode.end(), [](char16_t c) { return c > 0 && c < 0x80; })) {
        // Narrowed on the stack when short, as register values are, so that
        // the text's own string is the only allocation.
        const auto narrow = [](char16_t c) { return static_cast<char>(c); };
        char shortValue[128];
        if (unicode.size() <= sizeof shortValue) {
            std::transform(unicode.begin(), unicode.end(), shortValue, narrow);
            return Text::fromBytes(std::string_view(shortValue, unicode.size()));
        }
        std::string ascii(unicode.size(), '\0');
        std::transform(unicode.begin(), unicode.end(), ascii.begin(), narrow);
        return Text::fromBytes(ascii);
    }
    std::u16string clean(unicode);
    std::erase(clean, u'\0');
    return Text::fromBytes(toGb18030().convert(
        reinterpret_cast<const char*>(clean.data()), clean.size() * 2, [](std::string& output) {
            // A lone surrogate, or one of the 24 private-use code points that
            // glibc's GB18030 table has no bytes for.
            output += '?';
            return size_t{2};
        }));
}

Text toText(const QString& unicode)
{
    return toText(std::u16string_view(reinterpret_cast<const char16_t*>(unicode.utf16()),
                                      static_cast<size_t>(unicode.size())));
}

bool encodable(const QString& unicode)
{
    if (unicode.contains(QChar(u'\0')))
        return false;
    bool ok = true;
    toGb18030().convert(reinterpret_cast<const char*>(unicode.utf16()),
                        static_cast<size_t>(unicode.size()) * 2, [&ok](std::string&) {
                            ok = false;
                            return size_t{2};
                        });
    return ok;
}

QString fromText(TextView text)
{
    const std::string utf16 =
        fromGb18030().convert(text.data(), text.size(), [](std::string& output) {
            output += "\xFD\xFF";  // U+FFFD in UTF-16LE, not run through the charset
            return size_t{1};
        });
    // Not QString::fromUtf16, which takes a leading U+FEFF or U+FFFE for a
    // byte order mark and drops or byte-swaps the text after it.
    return QString(reinterpret_cast<const QChar*>(utf16.data()),
                   static_cast<qsizetype>(utf16.size() / 2));
}

bool decodable(TextView text)
{
    const std::string_view bytes = text.bytes();
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return true;
    bool ok = true;
    fromGb18030().convert(text.data(), text.size(), [&ok](std::string&) {
        ok = false;
        return size_t{1};
    });
    return ok;
}

}  // namespace textcodec

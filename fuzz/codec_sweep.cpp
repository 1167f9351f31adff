// codec_sweep: every input a fuzzer would only ever sample, tried one by one.
//
//  1. Every Unicode scalar value U+0001..U+10FFFF (surrogates excluded) must
//     come back from textcodec::toText then fromText as itself.
//  2. Every two-byte GBK sequence (lead 81-FE, trail 40-7E or 80-FE) that
//     fromText reads as a character must come back from toText as the same
//     two bytes: a GBK text keeps its exact bytes through the window.
//
// Prints each failing run of neighbouring values once, with an example, and
// exits 1 if anything failed.

#include "FuzzSupport.h"

#include "platform/TextCodec.h"

#include <QString>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Collects failing values into runs of neighbours, so a gap in a table shows
// up as one line instead of thousands.
class Runs {
public:
    explicit Runs(const char* what) : what_(what) {}
    void add(unsigned value, const std::string& example)
    {
        if (!runs_.empty() && runs_.back().last + 1 == value) {
            runs_.back().last = value;
        } else {
            runs_.push_back({value, value, example});
        }
        ++count_;
    }
    unsigned print(const char* format) const
    {
        for (const Run& run : runs_) {
            std::printf("  %s: ", what_);
            std::printf(format, run.first);
            if (run.last != run.first) {
                std::printf("..");
                std::printf(format, run.last);
            }
            std::printf(" (%u)  e.g. %s\n", run.last - run.first + 1, run.example.c_str());
        }
        return count_;
    }

private:
    struct Run {
        unsigned first, last;
        std::string example;
    };
    const char* what_;
    std::vector<Run> runs_;
    unsigned count_ = 0;
};

std::string hexUnits(const QString& s)
{
    std::string out;
    char buf[8];
    for (const QChar c : s) {
        std::snprintf(buf, sizeof buf, "%s%04X", out.empty() ? "" : " ", c.unicode());
        out += buf;
    }
    return out.empty() ? "(nothing)" : out;
}

std::string hexBytes(std::string_view s)
{
    std::string out;
    char buf[8];
    for (const char byte : s) {
        std::snprintf(buf, sizeof buf, "%s%02X", out.empty() ? "" : " ",
                      static_cast<unsigned char>(byte));
        out += buf;
    }
    return out.empty() ? "(nothing)" : out;
}

}  // namespace

int main()
{
    fuzzsupport::quietQtMessages();
    unsigned failed = 0;

    Runs scalar("U+ not kept by toText/fromText");
    for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        // From code units: fromUcs4 would take U+FEFF for a byte order mark.
        QString one;
        if (QChar::requiresSurrogates(cp)) {
            one += QChar(QChar::highSurrogate(cp));
            one += QChar(QChar::lowSurrogate(cp));
        } else {
            one += QChar(static_cast<char16_t>(cp));
        }
        const Text bytes = textcodec::toText(one);
        const QString back = textcodec::fromText(bytes);
        const QString expected = fuzzsupport::lacksGb18030Bytes(cp) ? QStringLiteral(u"?") : one;
        if (back != expected)
            scalar.add(cp, "toText gives " + hexBytes(bytes.bytes()) + ", fromText of it " + hexUnits(back));
    }
    failed += scalar.print("%04X");

    Runs gbk("GBK bytes not kept by fromText/toText");
    unsigned characters = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::string_view bytes(pair, sizeof pair);
            const QString unicode = textcodec::fromText(TextView::fromBytes(bytes));
            if (unicode.contains(QChar(0xFFFD)))
                continue;  // no character there
            ++characters;
            const Text back = textcodec::toText(unicode);
            if (back.bytes() != bytes)
                gbk.add(lead << 8 | trail, "fromText gives " + hexUnits(unicode) + ", toText of it " +
                                               hexBytes(back.bytes()));
        }
    }
    failed += gbk.print("%04X");

    std::printf("codec sweep: %u scalar values and %u GBK characters tried, %u failed\n",
                0x10FFFFu - 0x800u, characters, failed);
    return failed == 0 ? 0 : 1;
}

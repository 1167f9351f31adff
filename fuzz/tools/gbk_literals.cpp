// gbk_literals IN OUT
//
// Writes a copy of the C++ source IN to OUT in which every plain narrow string
// literal holds its GB18030 bytes as octal escapes. The program is built with
// g++ -fexec-charset=GB18030, which clang does not offer (it only knows UTF-8),
// but libFuzzer needs clang's coverage. Rewriting the literals gives clang the
// very bytes g++ would have emitted, without touching the program's sources.
//
// What g++ converts, and so what this converts: characters outside ASCII and
// universal character names (\uXXXX, \UXXXXXXXX) in literals with no encoding
// prefix. Numeric escapes stay as written, as g++ keeps them. Literals with a
// prefix (u8, u, U, L) keep their own encoding, and comments, identifiers and
// #include lines are copied as they are. Anything this cannot rewrite exactly
// (a non-ASCII character in a narrow character literal or a narrow raw string)
// stops it with an error instead of giving a silently different build.
//
// fuzz.sh checks the result: each rewritten file compiled by g++ without the
// charset option must give the same object file as the original compiled with
// it.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string gInput;
size_t gLine = 1;

[[noreturn]] void fail(const std::string& why)
{
    std::cerr << "gbk_literals: " << gInput << ":" << gLine << ": " << why << "\n";
    std::exit(1);
}

std::string toGb18030(const std::string& utf8)
{
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        fail("iconv cannot convert UTF-8 to GB18030");
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    const int error = errno;
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || inLeft != 0)
        fail(std::string("text in a literal is not convertible to GB18030: ") +
             std::strerror(error));
    out.resize(out.size() - outLeft);
    return out;
}

std::string utf8Of(unsigned long cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        fail("universal character name out of range");
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// Octal, because an octal escape ends after three digits: a hex escape would
// swallow a hex digit that follows it in the literal.
std::string octalEscapes(const std::string& bytes)
{
    std::string out;
    char buf[8];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "\\%03o", b);
        out += buf;
    }
    return out;
}

bool isIdentByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c >= 0x80;
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

class Rewriter {
public:
    explicit Rewriter(const std::string& src) : s_(src) {}

    std::string run()
    {
        bool lineStart = true;  // only blanks so far on this line
        while (i_ < s_.size()) {
            const unsigned char c = s_[i_];
            if (c == '\n') {
                copy(1);
                lineStart = true;
                continue;
            }
            if (lineStart && c == '#') {
                directive();
                lineStart = true;
                continue;
            }
            if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v')
                lineStart = false;
            if (c == '/' && peek(1) == '/') {
                lineComment();
            } else if (c == '/' && peek(1) == '*') {
                blockComment();
            } else if (c == '"' || c == '\'') {
                literal("");
            } else if (isDigit(c) || (c == '.' && isDigit(peek(1)))) {
                ppNumber();
            } else if (isIdentByte(c)) {
                identifier();
            } else {
                copy(1);
            }
        }
        return out_;
    }

private:
    unsigned char peek(size_t ahead) const
    {
        return i_ + ahead < s_.size() ? static_cast<unsigned char>(s_[i_ + ahead]) : 0;
    }

    void copy(size_t n)
    {
        for (size_t k = 0; k < n && i_ < s_.size(); ++k) {
            if (s_[i_] == '\n')
                ++gLine;
            out_ += s_[i_++];
        }
    }

    // A preprocessor line. #include names are header names, not literals, so
    // such a line is copied whole; any other directive is rewritten like code.
    void directive()
    {
        size_t j = i_ + 1;
        while (j < s_.size() && (s_[j] == ' ' || s_[j] == '\t'))
            ++j;
        if (s_.compare(j, 7, "include") == 0) {
            while (i_ < s_.size() && s_[i_] != '\n')
                copy(1);
            return;
        }
        copy(1);  // the '#'; the rest of the line goes through run()
    }

    void lineComment()
    {
        while (i_ < s_.size() && s_[i_] != '\n') {
            if (s_[i_] == '\\' && peek(1) == '\n') {
                copy(2);  // a spliced line still belongs to the comment
                continue;
            }
            copy(1);
        }
    }

    void blockComment()
    {
        copy(2);
        while (i_ < s_.size() && !(s_[i_] == '*' && peek(1) == '/'))
            copy(1);
        if (i_ >= s_.size())
            fail("unterminated comment");
        copy(2);
    }

    void ppNumber()
    {
        copy(1);
        while (i_ < s_.size()) {
            const unsigned char c = s_[i_];
            const unsigned char prev = out_.empty() ? 0 : out_.back();
            if ((c == '+' || c == '-') &&
                (prev == 'e' || prev == 'E' || prev == 'p' || prev == 'P')) {
                copy(1);
            } else if (c == '\'' && isIdentByte(peek(1)) && peek(1) < 0x80) {
                copy(2);  // digit separator
            } else if (isIdentByte(c) || c == '.') {
                copy(1);
            } else {
                break;
            }
        }
    }

    void identifier()
    {
        const size_t start = i_;
        while (i_ < s_.size() && isIdentByte(static_cast<unsigned char>(s_[i_])))
            ++i_;
        const std::string word = s_.substr(start, i_ - start);
        out_ += word;
        if (i_ < s_.size() && (s_[i_] == '"' || s_[i_] == '\'')) {
            static const char* const prefixes[] = {"u8", "u", "U", "L", "R",
                                                   "u8R", "uR", "UR", "LR"};
            for (const char* p : prefixes)
                if (word == p)
                    return literal(word);
        }
    }

    void literal(const std::string& prefix)
    {
        const bool raw = !prefix.empty() && prefix.back() == 'R';
        const std::string encoding = raw ? prefix.substr(0, prefix.size() - 1) : prefix;
        const bool narrow = encoding.empty();
        const char quote = s_[i_];
        if (raw) {
            if (quote != '"')
                fail("raw character literal");
            return rawString(narrow);
        }
        copy(1);
        while (true) {
            if (i_ >= s_.size() || s_[i_] == '\n')
                fail("unterminated literal");
            const unsigned char c = s_[i_];
            if (c == static_cast<unsigned char>(quote)) {
                copy(1);
                return;
            }
            if (c == '\\') {
                const unsigned char e = peek(1);
                if (narrow && (e == 'u' || e == 'U')) {
                    const size_t digits = e == 'u' ? 4 : 8;
                    const std::string hex = s_.substr(i_ + 2, digits);
                    if (hex.size() != digits ||
                        hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                        fail("malformed universal character name");
                    if (quote == '\'')
                        fail("universal character name in a narrow character literal");
                    out_ += octalEscapes(toGb18030(utf8Of(std::strtoul(hex.c_str(), nullptr, 16))));
                    i_ += 2 + digits;
                    continue;
                }
                if (narrow && e >= 0x80)
                    fail("escaped non-ASCII byte in a narrow literal");
                copy(2);  // the escape as written, including a line splice
                continue;
            }
            if (c >= 0x80 && narrow) {
                if (quote == '\'')
                    fail("non-ASCII character in a narrow character literal");
                const size_t start = i_;
                while (i_ < s_.size() && static_cast<unsigned char>(s_[i_]) >= 0x80)
                    ++i_;
                out_ += octalEscapes(toGb18030(s_.substr(start, i_ - start)));
                continue;
            }
            copy(1);
        }
    }

    void rawString(bool narrow)
    {
        const size_t open = s_.find('(', i_);
        if (open == std::string::npos)
            fail("malformed raw string");
        const std::string close = ")" + s_.substr(i_ + 1, open - i_ - 1) + "\"";
        const size_t end = s_.find(close, open);
        if (end == std::string::npos)
            fail("unterminated raw string");
        const size_t stop = end + close.size();
        if (narrow)
            for (size_t k = i_; k < stop; ++k)
                if (static_cast<unsigned char>(s_[k]) >= 0x80)
                    fail("non-ASCII character in a narrow raw string");
        copy(stop - i_);
    }

    const std::string& s_;
    size_t i_ = 0;
    std::string out_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: gbk_literals IN OUT\n";
        return 2;
    }
    gInput = argv[1];
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
        fail("cannot read");
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string result = Rewriter(source).run();
    const std::string tmp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << result;
        if (!out)
            fail("cannot write the output");
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0)
        fail("cannot rename the output into place");
    return 0;
}

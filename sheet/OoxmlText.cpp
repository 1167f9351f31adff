/*
 * Escapes text for XML element content or for a double-quoted attribute, and turns _xHHHH_ escapes
 * back into characters. Reading and writing of element text share escapeAt, so an underscore is
 * protected on writing exactly where reading would take it for an escape. No state is kept between
 * calls: the writers append to the caller's string, the decoder replaces it.
 */
#include "sheet/OoxmlText.h"

namespace sheet::detail {
namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The code unit of an _xHHHH_ escape starting at `at`, or -1.
int escapeAt(QStringView text, qsizetype at)
{
    // The length test comes first and keeps the indexing in range: in "_x000D_" positions 0, 1 and
    // 6 are fixed and 2 to 5 are the digits.
    if (at + 7 > text.size() || text[at] != u'_' || text[at + 1] != u'x' || text[at + 6] != u'_')
        return -1;
    int value = 0;
    for (qsizetype k = at + 2; k < at + 6; ++k) {
        const int digit = hexValue(text[k]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// XML 1.0 has no way to hold these, not even as character references.
bool xmlCannotHold(char16_t u)
{
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF;
}

void appendHexEscape(QString& out, char16_t u)
{
    out += u"_x";
    out += QStringLiteral("%1").arg(uint(u), 4, 16, QChar(u'0')).toUpper();
    out += u'_';
}

}  // namespace

// Decoded characters are not scanned again: "_x005F_x000D_" gives "_" for its first seven
// characters, then copies "x000D_" as it stands, so the result is the literal text "_x000D_".
void decodeOoxmlEscapes(QString& text, qsizetype from)
{
    qsizetype at = text.indexOf(u"_x", from);
    if (at < 0)
        return;
    QString decoded = text.left(at);
    // The view points into text itself, so text may only be assigned after the loop.
    const QStringView view(text);
    while (at < view.size()) {
        const int value = escapeAt(view, at);
        if (value >= 0) {
            decoded += QChar(char16_t(value));
            at += 7;
        } else {
            decoded += view[at];
            ++at;
        }
    }
    text = decoded;
}

void appendOoxmlText(QString& out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'&') {
            out += u"&amp;";
        } else if (u == u'<') {
            out += u"&lt;";
        } else if (u == u'>') {
            out += u"&gt;";
        } else if (u == u'\r') {
            out += u"&#13;";  // a literal CR would be read as LF
        } else if (xmlCannotHold(u)) {
            appendHexEscape(out, u);
        } else if (u == u'_' && escapeAt(text, i) >= 0) {
            out += u"_x005F_";
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            // The increment consumes the low half, which would otherwise be seen as a lone
            // surrogate on the next pass.
            out += text[++i];
        } else if (QChar::isSurrogate(u)) {
            out += QChar::ReplacementCharacter;
        } else {
            out += text[i];
        }
    }
}

// Tabs and line breaks become references such as &#9; because an XML parser turns literal ones in
// an attribute into spaces.
void appendXmlAttribute(QString& out, QStringView text)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'"': out += u"&quot;"; break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("&#%1;").arg(c.unicode());
            else
                out += c;
        }
    }
}

}  // namespace sheet::detail

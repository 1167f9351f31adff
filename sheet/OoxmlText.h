#pragma once

// Text in OOXML string elements: characters XML cannot hold (most control
// characters) are written as _xHHHH_, and an underscore that would read as
// such an escape as _x005F_. Excel writes a CR as _x000D_ too.

#include <QString>

namespace sheet::detail {

// Replaces the _xHHHH_ escapes in text[from..] by their characters.
void decodeOoxmlEscapes(QString& text, qsizetype from = 0);

// Appends text for an XML element's content: entities for & < >, a
// character reference for CR (which XML would read as LF), _xHHHH_ for what
// XML cannot hold. A lone surrogate becomes U+FFFD.
void appendOoxmlText(QString& out, QStringView text);

// An attribute of type xsd:boolean: "1" or "true".
inline bool isOoxmlTrue(QStringView value)
{
    return value == u"1" || value == u"true";
}

// Appends text for a double-quoted XML attribute value.
void appendXmlAttribute(QString& out, QStringView text);

}  // namespace sheet::detail

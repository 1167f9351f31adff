#pragma once

// Watches the raw bytes of an XML part, as they are inflated, for what a
// streaming XML reader would hold whole before handing it over: one text or
// run of blanks, one tag with all its attributes, one comment. Each is held
// in memory as a token, however long; a few kilobytes of zip inflate to
// gigabytes of one text. No cell or tag of a real workbook comes near the
// limit (Excel keeps at most 32,767 characters in a cell, at most 10 bytes
// each in XML), so a longer stretch is refused as soon as it is seen.
// Nesting is bounded too: the reader keeps every open element.

#include <QString>
#include <QtGlobal>

namespace sheet::detail {

class XmlRunScanner {
public:
    XmlRunScanner(qint64 longestRun, int deepestNesting);

    // False once the bytes so far hold a stretch or a nesting beyond the
    // limits; failure() then says which.
    bool scan(const char* data, qint64 size);
    const QString& failure() const { return failure_; }

private:
    enum class State {
        Text,         // between tags
        Opened,       // just after '<', not yet known what follows
        Bang,         // after "<!": a comment, CDATA or a declaration
        Tag,          // a start or end tag, outside quotes
        Quoted,       // an attribute value
        Comment,      // <!-- ... -->
        CData,        // <![CDATA[ ... ]]>
        Instruction,  // <? ... ?>
        Declaration,  // <!DOCTYPE ...> and the like, with [ ] inside
    };

    bool step(char16_t c);
    void startTag(char16_t c);
    bool endsDeclaration(char16_t c);
    // How many of the bytes may pass without a change of state (UTF-8 only).
    qint64 plainBytes(const char* data, qint64 size) const;
    // Says which stretch is too long; false.
    bool tooLong();

    const qint64 longestRun_;
    const int deepestNesting_;
    State state_ = State::Text;
    qint64 run_ = 0;    // code units since the current token began
    int depth_ = 0;     // open elements
    int bracketDepth_ = 0;
    char16_t quote_ = 0;
    char16_t previous_ = 0;
    char16_t beforePrevious_ = 0;
    bool endTag_ = false;
    QString bangSeen_;  // what followed "<!" so far, while it may still be "--" or "[CDATA["

    // UTF-16 parts (allowed by the format, if never written by Excel) are
    // scanned by code unit: their '<' is two bytes.
    enum class Width { Unknown, Bytes, Utf16Le, Utf16Be };
    Width width_ = Width::Unknown;
    QByteArray head_;  // the first bytes, until the width is known
    int pendingByte_ = -1;
    int bytesPerUnit_ = 1;
    QString failure_;
};

}  // namespace sheet::detail

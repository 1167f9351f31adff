/*
 * Follows the markup of an XML part just far enough to measure its tokens and nesting, without
 * building a document. scan() takes the part chunk by chunk, settles the character width from the
 * first two bytes, and passes code units to step(), the state machine; for single-byte input
 * plainBytes() finds stretches that cannot change the state and need no step. Progress lives in
 * members, so a chunk may end anywhere, even inside a UTF-16 unit. The first limit exceeded sets
 * failure_, and scan() then refuses every further call.
 */
#include "sheet/XmlRunScanner.h"

#include <cstring>

namespace sheet::detail {

XmlRunScanner::XmlRunScanner(qint64 longestRun, int deepestNesting)
    : longestRun_(longestRun), deepestNesting_(deepestNesting)
{
}

bool XmlRunScanner::scan(const char* data, qint64 size)
{
    if (!failure_.isEmpty())
        return false;
    qint64 k = 0;
    if (width_ == Width::Unknown) {
        // Two bytes tell UTF-16 (a BOM, or '<' with a zero byte) from UTF-8.
        while (head_.size() < 2 && k < size)
            head_.append(data[k++]);
        if (head_.size() < 2)
            return true;
        const auto first = static_cast<unsigned char>(head_[0]);
        const auto second = static_cast<unsigned char>(head_[1]);
        // FF FE or 3C 00 means little-endian, FE FF or 00 3C big-endian. Anything else, a UTF-8
        // BOM included, is scanned by byte.
        if ((first == 0xFF && second == 0xFE) || (first == '<' && second == 0))
            width_ = Width::Utf16Le;
        else if ((first == 0xFE && second == 0xFF) || (first == 0 && second == '<'))
            width_ = Width::Utf16Be;
        else
            width_ = Width::Bytes;
        bytesPerUnit_ = width_ == Width::Bytes ? 1 : 2;
        // The two bytes belong to the document and must be scanned too. With the width now known,
        // the inner call goes straight to the loop below.
        const QByteArray head = head_;
        head_.clear();
        if (!scan(head.constData(), head.size()))
            return false;
    }
    for (; k < size; ++k) {
        if (width_ == Width::Bytes) {
            // Most bytes are text, attribute values or tag names: they are
            // passed over a stretch at a time, up to a byte that matters.
            const qint64 plain = plainBytes(data + k, size - k);
            if (plain > 0) {
                run_ += plain;
                // step() must find the last two characters as if it had seen each one: after the
                // stretch br/ the next > has to see the slash and not count an open element. A
                // stretch of one byte shifts the old previous_ back, so this line comes before
                // previous_ is overwritten.
                beforePrevious_ = plain > 1 ? static_cast<unsigned char>(data[k + plain - 2]) : previous_;
                previous_ = static_cast<unsigned char>(data[k + plain - 1]);
                if (run_ > longestRun_)
                    return tooLong();
                k += plain;
                if (k == size)
                    break;
            }
            if (!step(static_cast<unsigned char>(data[k])))
                return false;
            continue;
        }
        const auto byte = static_cast<unsigned char>(data[k]);
        // The first half of a unit waits here, across calls if need be. Little-endian 3C 00 then
        // gives 0x3C | 0x00 << 8, which is '<'.
        if (pendingByte_ < 0) {
            pendingByte_ = byte;
            continue;
        }
        const auto unit = width_ == Width::Utf16Le ? char16_t(pendingByte_ | byte << 8)
                                                   : char16_t(pendingByte_ << 8 | byte);
        pendingByte_ = -1;
        if (!step(unit))
            return false;
    }
    return true;
}

void XmlRunScanner::startTag(char16_t c)
{
    state_ = State::Tag;
    endTag_ = c == u'/';
}

bool XmlRunScanner::endsDeclaration(char16_t c)
{
    // A document type declaration holds its own declarations in brackets.
    if (c == u'[')
        ++bracketDepth_;
    else if (c == u']')
        --bracketDepth_;
    // In <!DOCTYPE a [<!ELEMENT b ANY>]> the first > comes at depth 1 and is passed over; the last
    // one, at depth 0, ends the declaration.
    return c == u'>' && bracketDepth_ <= 0;
}

bool XmlRunScanner::step(char16_t c)
{
    ++run_;
    bool ended = false;  // the markup that began with '<' is over
    switch (state_) {
    case State::Text:
        if (c == u'<') {
            run_ = 1;
            state_ = State::Opened;
        }
        break;
    case State::Opened:
        if (c == u'!') {
            state_ = State::Bang;
            bangSeen_.clear();
        } else if (c == u'?') {
            state_ = State::Instruction;
        } else {
            startTag(c);
        }
        break;
    case State::Bang: {
        bangSeen_ += QChar(c);
        static constexpr QStringView comment = u"--";
        static constexpr QStringView cdata = u"[CDATA[";
        if (bangSeen_ == comment) {
            state_ = State::Comment;
        } else if (bangSeen_ == cdata) {
            state_ = State::CData;
        } else if (!comment.startsWith(bangSeen_) && !cdata.startsWith(bangSeen_)) {
            state_ = State::Declaration;
            bracketDepth_ = 0;
            // Units that looked like the start of [CDATA[ may have held a bracket, so all of them
            // are counted again: <![X leaves the depth at 1. Only the last can be '>', so its
            // result is the one that counts.
            for (const QChar seen : bangSeen_)
                ended = endsDeclaration(seen.unicode());
        }
        break;
    }
    case State::Tag:
        if (c == u'"' || c == u'\'') {
            quote_ = c;
            state_ = State::Quoted;
        } else if (c == u'>') {
            ended = true;
            // For <a><b/></a> the depth goes 1, 1, 0: a slash just before > opens nothing. A stray
            // end tag cannot take it below zero, and a depth equal to the limit passes.
            if (endTag_) {
                depth_ = qMax(0, depth_ - 1);
            } else if (previous_ != u'/' && ++depth_ > deepestNesting_) {
                failure_ = QStringLiteral(u"元素嵌套超过 %1 层：文件已损坏，或是有意做成这样的").arg(deepestNesting_);
                return false;
            }
        } else if (c == u'<') {
            // Not well-formed: the XML reader says so at this point.
            run_ = 1;
            state_ = State::Opened;
        }
        break;
    case State::Quoted:
        if (c == quote_)
            state_ = State::Tag;
        break;
    case State::Comment:
        ended = c == u'>' && previous_ == u'-' && beforePrevious_ == u'-';
        break;
    case State::CData:
        ended = c == u'>' && previous_ == u']' && beforePrevious_ == u']';
        break;
    case State::Instruction:
        ended = c == u'>' && previous_ == u'?';
        break;
    case State::Declaration:
        ended = endsDeclaration(c);
        break;
    }
    beforePrevious_ = previous_;
    previous_ = c;
    if (ended) {
        state_ = State::Text;
        run_ = 0;
        return true;
    }
    // The limit is in bytes: with 1024, a UTF-16 token passes at 512 units and fails at 513.
    if (run_ * bytesPerUnit_ > longestRun_)
        return tooLong();
    return true;
}

qint64 XmlRunScanner::plainBytes(const char* data, qint64 size) const
{
    const auto upTo = [&](char stop) {
        const void* found = std::memchr(data, stop, static_cast<size_t>(size));
        return found ? static_cast<const char*>(found) - data : size;
    };
    switch (state_) {
    case State::Text:
        // A byte search is enough in UTF-8, since the bytes of a multi-byte character are never
        // ASCII.
        return upTo('<');
    case State::Quoted:
        return upTo(static_cast<char>(quote_));
    case State::Tag: {
        qint64 k = 0;
        while (k < size && data[k] != '>' && data[k] != '"' && data[k] != '\'' && data[k] != '<')
            ++k;
        return k;
    }
    default:
        return 0;
    }
}

bool XmlRunScanner::tooLong()
{
    const QString what = state_ == State::Text                              ? QStringLiteral(u"文字或空白")
                         : state_ == State::Tag || state_ == State::Quoted ? QStringLiteral(u"标签（连同其属性）")
                                                                            : QStringLiteral(u"注释或声明");
    // Picks the largest unit that divides evenly: 1572864 is shown as 1536 KiB, 1000 as bytes.
    const QString limit = longestRun_ % (1 << 20) == 0   ? QStringLiteral("%1 MiB").arg(longestRun_ >> 20)
                          : longestRun_ % (1 << 10) == 0 ? QStringLiteral("%1 KiB").arg(longestRun_ >> 10)
                                                         : QStringLiteral(u"%1 字节").arg(longestRun_);
    failure_ = QStringLiteral(u"有一段%1超过 %2，任何单元格都用不了这么长：文件已损坏，或是有意做大的").arg(what, limit);
    return false;
}

}  // namespace sheet::detail

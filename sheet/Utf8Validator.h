#pragma once

#include <QByteArrayView>

namespace sheet::detail {

// Tells whether bytes, given in pieces, are well-formed UTF-8 (no overlong
// forms, no surrogates, nothing above U+10FFFF). A sequence may be split
// between pieces.
class Utf8Validator {
public:
    // False once anything invalid was seen.
    bool feed(QByteArrayView bytes);
    // True when everything fed was valid and no sequence is left open.
    bool complete() const { return valid_ && pending_ == 0; }
    // Three- and four-byte sequences (CJK characters, among others) seen
    // before the first invalid byte. GBK text almost never forms one by
    // chance, so many of them mean UTF-8 text that is damaged further on.
    qint64 longSequences() const { return longSequences_; }

private:
    bool valid_ = true;
    int pending_ = 0;  // continuation bytes still expected
    bool long_ = false;  // the open sequence has three or four bytes
    qint64 longSequences_ = 0;
    unsigned char low_ = 0x80, high_ = 0xBF;  // range of the next continuation byte
};

}  // namespace sheet::detail

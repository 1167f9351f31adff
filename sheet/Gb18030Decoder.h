#pragma once

// GB18030 (and so GBK) bytes to text, piece by piece, through glibc's iconv:
// the same table as the codec that writes the register's texts, so that a
// sheet's GB18030 bytes come back as the same bytes in the register. (Qt's
// ICU decoder maps about two dozen GB18030 characters, such as FE51, to
// private-use code points where glibc has the Unicode characters.)

#include <QByteArray>
#include <QString>

namespace sheet::detail {

class Gb18030Decoder {
public:
    Gb18030Decoder();
    ~Gb18030Decoder();
    Gb18030Decoder(const Gb18030Decoder&) = delete;
    Gb18030Decoder& operator=(const Gb18030Decoder&) = delete;

    bool isValid() const;
    // A character split between two pieces is decoded with the second.
    // Bytes that are no GB18030 character become U+FFFD and set hasError().
    QString decode(QByteArrayView bytes);
    // Bytes left over at the end of the input are an incomplete character.
    bool finish();
    bool hasError() const { return error_; }

private:
    void* handle_;
    QByteArray carry_;
    bool error_ = false;
};

}  // namespace sheet::detail

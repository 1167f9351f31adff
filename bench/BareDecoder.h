#pragma once

#include <QString>

#include <iconv.h>

#include <string_view>

// GB18030 bytes to a QString through one iconv descriptor opened once: the
// least a stored value needs before a widget can show it. The floors' own,
// written against iconv alone.
class BareDecoder {
public:
    BareDecoder() : handle_(iconv_open("UTF-16LE", "GB18030")) {}
    ~BareDecoder() { iconv_close(handle_); }
    BareDecoder(const BareDecoder&) = delete;
    BareDecoder& operator=(const BareDecoder&) = delete;

    QString decode(std::string_view bytes)
    {
        // No GB18030 character gives more UTF-16 units than it has bytes.
        QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
        auto* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        auto* out = reinterpret_cast<char*>(text.data());
        size_t outLeft = bytes.size() * 2;
        iconv(handle_, &in, &inLeft, &out, &outLeft);
        text.resize(static_cast<qsizetype>(bytes.size() - outLeft / 2));
        return text;
    }

private:
    iconv_t handle_;
};

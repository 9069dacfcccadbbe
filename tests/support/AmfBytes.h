#pragma once

#include "platform/rtmp/AmfLimits.h"
#include "platform/rtmp/AmfReadResult.h"

#include <QByteArray>

// Builds AMF wire bytes for test cases that are not published vectors.
class AmfBytes
{
public:
    AmfBytes& raw(const char* hexText)
    {
        _bytes += QByteArray::fromHex(hexText);
        return *this;
    }
    AmfBytes& u8(quint32 v)
    {
        _bytes.append(char(v & 0xFF));
        return *this;
    }
    AmfBytes& u16(quint32 v) { return u8(v >> 8).u8(v); }
    AmfBytes& u32(quint32 v) { return u16(v >> 16).u16(v); }
    // AMF3's variable-length 29-bit integer.
    AmfBytes& u29(quint32 v)
    {
        if (v >= 0x200000) {
            u8(0x80 | (v >> 22)).u8(0x80 | ((v >> 15) & 0x7F)).u8(0x80 | ((v >> 8) & 0x7F));
            return u8(v & 0xFF);
        }
        if (v >= 0x4000)
            u8(0x80 | (v >> 14));
        if (v >= 0x80)
            u8(0x80 | ((v >> 7) & 0x7F));
        return u8(v & 0x7F);
    }
    // AMF0 name: U16 length and UTF-8, no marker.
    AmfBytes& name(const QByteArray& utf8) { return u16(quint32(utf8.size())).add(utf8); }
    // AMF3 UTF-8-vr literal, no marker.
    AmfBytes& text(const QByteArray& utf8) { return u29(quint32(utf8.size()) << 1 | 1).add(utf8); }
    AmfBytes& add(const QByteArray& bytes)
    {
        _bytes += bytes;
        return *this;
    }
    AmfBytes& repeat(const QByteArray& bytes, int times)
    {
        _bytes += bytes.repeated(times);
        return *this;
    }
    operator QByteArray() const { return _bytes; }

private:
    QByteArray _bytes;
};

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Decodes one whole value: bytes left after it are an error.
template <typename Reader>
AmfReadResult decodeWhole(const QByteArray& bytes, const AmfLimits& limits = {})
{
    Reader reader(bytes, limits);
    AmfReadResult result = reader.read();
    if (result.ok() && !reader.atEnd()) {
        result.error = {AmfDecodeError::Kind::Malformed, reader.position(),
                        QStringLiteral("bytes left after the value")};
    }
    return result;
}

/*
 * Reads and appends fixed-width integers one byte at a time, so host byte order and alignment do
 * not matter; wider fields are built from narrower ones. The readers check no bounds: the caller
 * must know that the whole field lies inside the view.
 */
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// Big-endian (and the one little-endian) integer fields of RTMP headers and bodies.
namespace WireBytes {

inline quint8 u8(QByteArrayView in, qsizetype at)
{
    // Without the cast, a signed char of 0xFF would widen to -1 and set all the higher bits.
    return static_cast<quint8>(in[at]);
}
inline quint16 u16(QByteArrayView in, qsizetype at)
{
    return static_cast<quint16>((u8(in, at) << 8) | u8(in, at + 1));
}
inline quint32 u24(QByteArrayView in, qsizetype at)
{
    return (quint32(u8(in, at)) << 16) | (quint32(u8(in, at + 1)) << 8) | u8(in, at + 2);
}
inline quint32 u32(QByteArrayView in, qsizetype at)
{
    return (quint32(u8(in, at)) << 24) | u24(in, at + 1);
}
inline quint32 u32le(QByteArrayView in, qsizetype at)
{
    return u8(in, at) | (quint32(u8(in, at + 1)) << 8) | (quint32(u8(in, at + 2)) << 16) |
           (quint32(u8(in, at + 3)) << 24);
}

inline void appendU8(QByteArray& out, quint32 v)
{
    out.append(static_cast<char>(v & 0xFF));
}
inline void appendU16(QByteArray& out, quint32 v)
{
    appendU8(out, v >> 8);
    appendU8(out, v);
}
inline void appendU24(QByteArray& out, quint32 v)
{
    // Bits above the field are dropped: 0x01020304 is written as 02 03 04.
    appendU8(out, v >> 16);
    appendU16(out, v);
}
inline void appendU32(QByteArray& out, quint32 v)
{
    appendU8(out, v >> 24);
    appendU24(out, v);
}
inline void appendU32le(QByteArray& out, quint32 v)
{
    appendU8(out, v);
    appendU8(out, v >> 8);
    appendU8(out, v >> 16);
    appendU8(out, v >> 24);
}

} // namespace WireBytes

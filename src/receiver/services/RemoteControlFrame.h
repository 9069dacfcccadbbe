#pragma once

#include <QByteArray>

#include <optional>

// The framing of every message the receiver sends on the remote-control socket:
// a 2-byte unsigned length, big-endian, then that many bytes of UTF-8 text.
class RemoteControlFrame
{
public:
    static constexpr qsizetype HEADER_BYTES = 2;
    static constexpr qsizetype MAX_TEXT_BYTES = 65535;

    // The framed bytes, or none when the text is too long for the length field.
    static std::optional<QByteArray> encode(const QByteArray& text);
};

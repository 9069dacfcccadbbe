/*
 * Builds a frame by putting the text's byte count in front of it.
 */
#include "RemoteControlFrame.h"

std::optional<QByteArray> RemoteControlFrame::encode(const QByteArray& text)
{
    if (text.size() > MAX_TEXT_BYTES)
        return std::nullopt;
    QByteArray frame;
    frame.reserve(HEADER_BYTES + text.size());
    // A 300-byte text gets the header bytes 1 and 44.
    frame.append(static_cast<char>((text.size() >> 8) & 0xff));
    frame.append(static_cast<char>(text.size() & 0xff));
    frame.append(text);
    return frame;
}

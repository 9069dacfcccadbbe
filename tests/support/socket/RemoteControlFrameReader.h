#pragma once

#include "receiver/services/RemoteControlFrame.h"

#include <QByteArray>
#include <QByteArrayView>

// Reads the receiver's framed messages back, for socket clients. Feed it bytes as they arrive
// and take messages while it gives Ok; Incomplete asks for more bytes. A length above the
// reader's limit is Bad, and the reader stays Bad: the stream has lost its framing.
class RemoteControlFrameReader
{
public:
    enum class Status
    {
        Ok,
        Incomplete,
        Bad
    };

    explicit RemoteControlFrameReader(qsizetype maxTextBytes = RemoteControlFrame::MAX_TEXT_BYTES);

    void feed(QByteArrayView bytes);
    // On Ok, text holds the next message's text and its bytes are consumed.
    Status next(QByteArray* text);

    // Bytes fed and not yet taken as part of a message.
    qsizetype pendingBytes() const { return _buffer.size() - _position; }
    qsizetype declaredLength() const { return _declaredLength; }

private:
    qsizetype _maxTextBytes;
    QByteArray _buffer;
    qsizetype _position = 0;
    qsizetype _declaredLength = -1; // known once the header is in
    bool _bad = false;
};

/*
 * Cuts a byte stream into messages, each a length in two bytes, high byte first, then that many
 * bytes of text. feed() appends and next() takes one message from _position; a header already read
 * stays in _declaredLength until its text is complete.
 */
#include "RemoteControlFrameReader.h"

RemoteControlFrameReader::RemoteControlFrameReader(qsizetype maxTextBytes)
    : _maxTextBytes(maxTextBytes)
{
}

void RemoteControlFrameReader::feed(QByteArrayView bytes)
{
    if (_bad)
        return;
    if (_position > 0 && _position == _buffer.size()) {
        _buffer.clear();
        _position = 0;
    }
    _buffer.append(bytes.data(), bytes.size());
}

RemoteControlFrameReader::Status RemoteControlFrameReader::next(QByteArray* text)
{
    if (_bad)
        return Status::Bad;
    // Below 0 no header is read yet; 0 is an empty message.
    if (_declaredLength < 0) {
        if (pendingBytes() < RemoteControlFrame::HEADER_BYTES)
            return Status::Incomplete;
        const auto high = static_cast<unsigned char>(_buffer.at(_position));
        const auto low = static_cast<unsigned char>(_buffer.at(_position + 1));
        // Bytes 0x01 0x2C give 256 + 44 = 300.
        _declaredLength = (qsizetype(high) << 8) | low;
        if (_declaredLength > _maxTextBytes) {
            _bad = true;
            return Status::Bad;
        }
        _position += RemoteControlFrame::HEADER_BYTES;
    }
    if (pendingBytes() < _declaredLength)
        return Status::Incomplete;
    // A null text still consumes the message.
    if (text)
        *text = _buffer.mid(_position, _declaredLength);
    _position += _declaredLength;
    _declaredLength = -1;
    if (_position == _buffer.size()) {
        _buffer.clear();
        _position = 0;
    }
    return Status::Ok;
}

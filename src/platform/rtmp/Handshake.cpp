#include "Handshake.h"

#include "WireBytes.h"

#include <QRandomGenerator>

Handshake::Handshake(Role role, quint32 epoch) : _role(role), _epoch(epoch)
{
    if (_role == Role::Server)
        _state = State::WaitingVersionAndPacket;
}

void Handshake::start()
{
    if (_role != Role::Client || _state != State::Idle)
        return;
    _ownPacket = makePacket();
    WireBytes::appendU8(_output, VERSION);
    _output.append(_ownPacket);
    _state = State::WaitingVersionAndPacket;
}

QByteArray Handshake::takeOutput()
{
    return std::exchange(_output, QByteArray());
}

// time, four zero bytes (no digest scheme), then random filler.
QByteArray Handshake::makePacket() const
{
    QByteArray packet;
    packet.reserve(PACKET_SIZE);
    WireBytes::appendU32(packet, _epoch);
    WireBytes::appendU32(packet, 0);
    packet.resize(PACKET_SIZE);
    auto* words = reinterpret_cast<quint32*>(packet.data() + 8);
    QRandomGenerator::global()->fillRange(words, (PACKET_SIZE - 8) / 4);
    return packet;
}

ParseResult Handshake::feed(QByteArrayView input)
{
    qsizetype pos = 0;
    while (_state != State::Done) {
        ParseResult step;
        switch (_state) {
        case State::Idle:
            return ParseResult::bad(0, QStringLiteral("handshake data before the handshake began"));
        case State::WaitingVersionAndPacket:
            step = readVersionAndPacket(input.sliced(pos));
            break;
        case State::WaitingEcho:
            step = readEcho(input.sliced(pos));
            break;
        case State::Failed:
            return ParseResult::bad(pos, QStringLiteral("handshake failed before"));
        case State::Done:
            break;
        }
        pos += step.consumed;
        if (step.status != ParseStatus::Ok) {
            if (step.status == ParseStatus::Bad)
                _state = State::Failed;
            return {step.status, pos, step.error};
        }
    }
    return ParseResult::ok(pos);
}

ParseResult Handshake::readVersionAndPacket(QByteArrayView input)
{
    if (input.isEmpty())
        return ParseResult::incomplete(0);
    const quint8 version = WireBytes::u8(input, 0);
    // 32 and above are forbidden so that text protocols stand out; 6 and 8 ask for encryption,
    // which we do not offer. Other old or reserved versions get the answer 3.
    if (version >= 32 || version == 6 || version == 8)
        return ParseResult::bad(0, QStringLiteral("unsupported RTMP version %1").arg(version));
    if (_role == Role::Client && version != VERSION)
        return ParseResult::bad(0, QStringLiteral("server answered RTMP version %1").arg(version));
    if (input.size() < 1 + PACKET_SIZE)
        return ParseResult::incomplete(0);
    const QByteArrayView peerPacket = input.sliced(1, PACKET_SIZE);
    _peerEpoch = WireBytes::u32(peerPacket, 0);
    if (_role == Role::Server) {
        _ownPacket = makePacket();
        WireBytes::appendU8(_output, VERSION);
        _output.append(_ownPacket);
    }
    // The echo: an exact copy of the peer's packet, which is what common peers check.
    _output.append(peerPacket.data(), peerPacket.size());
    _state = State::WaitingEcho;
    return ParseResult::ok(1 + PACKET_SIZE);
}

ParseResult Handshake::readEcho(QByteArrayView input)
{
    if (input.size() < PACKET_SIZE)
        return ParseResult::incomplete(0);
    // Peers differ in what they echo (some put their own time in bytes 4..7); never fail on it.
    _echoMatched = input.first(PACKET_SIZE) == QByteArrayView(_ownPacket);
    _state = State::Done;
    return ParseResult::ok(PACKET_SIZE);
}

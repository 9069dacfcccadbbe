#pragma once

#include "ParseStatus.h"

#include <QByteArray>
#include <QByteArrayView>

// The simple RTMP handshake (RTMP specification, section 5.2) for either end of a connection.
// C1 and S1 carry zero version bytes, which every common server answers with the simple form.
// The caller sends what takeOutput() gives and feeds what arrives until the handshake is done;
// bytes after the handshake are left unconsumed for the chunk stream.
class Handshake
{
public:
    enum class Role
    {
        Client,
        Server
    };

    static constexpr quint8 VERSION = 3;
    static constexpr qsizetype PACKET_SIZE = 1536;

    // epoch: the sender's time field of C1/S1 (milliseconds, may be 0).
    explicit Handshake(Role role, quint32 epoch = 0);

    // Client: queues C0+C1. Server: nothing to do.
    void start();
    // Ok once the handshake is complete; consumed says how many of the bytes were its own.
    ParseResult feed(QByteArrayView input);
    QByteArray takeOutput();

    bool isDone() const { return _state == State::Done; }
    Role role() const { return _role; }
    // The time field of the peer's C1/S1.
    quint32 peerEpoch() const { return _peerEpoch; }
    // Whether the peer's echo (S2 for a client, C2 for a server) matched our packet.
    bool peerEchoMatched() const { return _echoMatched; }

private:
    enum class State
    {
        Idle,
        WaitingVersionAndPacket,
        WaitingEcho,
        Done,
        Failed
    };

    QByteArray makePacket() const;
    ParseResult readVersionAndPacket(QByteArrayView input);
    ParseResult readEcho(QByteArrayView input);

    Role _role;
    quint32 _epoch;
    State _state = State::Idle;
    QByteArray _ownPacket;
    QByteArray _output;
    quint32 _peerEpoch = 0;
    bool _echoMatched = false;
};

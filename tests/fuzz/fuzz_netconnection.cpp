// The client connection as a server talks to it: a connection joined to a shared object and
// playing a stream gets the input as what the server sends after the handshake. The first
// byte chooses the piece size (0 = all at once); virtual time moves between pieces, so that
// the client's timers run too.
#include "platform/rtmp/Handshake.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"
#include "platform/rtmp/SharedObject.h"
#include "tests/support/FakeClock.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstdint>

namespace {

// A pipe whose server end is the harness: it answers the handshake, then hands over what it
// is given.
class FedTransport final : public IRtmpTransport
{
public:
    void open(const QString&, quint16) override
    {
        QMetaObject::invokeMethod(
            this, [this] { emit opened(); }, Qt::QueuedConnection);
    }
    void send(const QByteArray& bytes) override
    {
        if (_server.isDone())
            return;
        _fromClient += bytes;
        const ParseResult result = _server.feed(_fromClient);
        _fromClient.remove(0, result.consumed);
        const QByteArray answer = _server.takeOutput();
        if (!answer.isEmpty())
            emit received(answer);
    }
    void close() override {}
    QString scheme() const override { return QStringLiteral("rtmp"); }

    void serve(const QByteArray& bytes) { emit received(bytes); }

private:
    Handshake _server{Handshake::Role::Server};
    QByteArray _fromClient;
};

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "fuzz_netconnection";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    application();
    FakeClock clock;
    QPointer<FedTransport> transport;
    NetConnection connection(clock);
    connection.setTransportFactory([&transport](bool) {
        auto made = std::make_unique<FedTransport>();
        transport = made.get();
        return made;
    });
    SharedObject channel(QStringLiteral("ChannelControl"),
                         QStringLiteral("rtmp://127.0.0.1/Pendrake"), false);
    channel.connect(&connection);
    NetStream stream(&connection);
    QObject::connect(&connection, &NetConnection::sessionStarted, &stream,
                     [&stream] { stream.play(QStringLiteral("Tessavo-Live-31-58")); });
    connection.connect(QStringLiteral("rtmp://127.0.0.1/Pendrake"));
    QCoreApplication::processEvents();

    const qsizetype piece = data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    for (qsizetype at = 0; at < input.size() && transport;) {
        const qsizetype take = piece == 0 ? input.size() - at : qMin(piece, input.size() - at);
        transport->serve(input.mid(at, take));
        at += take;
        QCoreApplication::processEvents();
        clock.advance(250);
    }
    connection.close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

#pragma once

#include "RtmpApplication.h"

#include "sandbox/media/LiveStreamRegistry.h"
#include "sandbox/media/SharedObjectRegistry.h"

#include <functional>

// The control application: remote shared objects kept while it runs, live streams relayed by
// name from one publisher to any number of players.
class PendrakeApplication final : public RtmpApplication
{
public:
    using Log = std::function<void(const QString& line)>;

    explicit PendrakeApplication(Log log = {});

    QString name() const override;
    bool accept(ServerSession& session) override;
    void sessionEnded(ServerSession& session) override;
    void play(ServerStream& stream, const QString& name) override;
    void publish(ServerStream& stream, const QString& name, const QString& type) override;
    void stop(ServerStream& stream) override;
    void audio(ServerStream& stream, quint32 timestamp, const QByteArray& body) override;
    void metaData(ServerStream& stream, const QByteArray& amf0Body) override;
    void sharedObject(ServerSession& session, const SharedObjectMessage& message) override;

    SharedObjectRegistry& sharedObjects() { return _sharedObjects; }
    LiveStreamRegistry& streams() { return _streams; }
    // One line per shared property and per stream, for the console's "status".
    QStringList statusLines() const;

    // Writes the empty command to the organisation's "strChannelControl", the sign to remotes
    // that no receiver runs; this application does it when the organisation's last receiver
    // leaves. False when nobody has used that object yet.
    bool announceNoReceiver(const QString& clientId);

private:
    // The organisations whose receiver the party is: only a receiver joins both their
    // channel-control and remote-control objects.
    QStringList receiverOrganisations(ISharedObjectParty* party) const;
    // After the party left: announces every organisation left without a receiver.
    void receiverLeft(const QStringList& organisations);

    SharedObjectRegistry _sharedObjects;
    LiveStreamRegistry _streams;
    Log _log;
};

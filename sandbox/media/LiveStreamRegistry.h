#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class ILiveStreamPlayer;

// Live streams of one application, relayed by name from one publisher to any number of
// players. A player may wait for a name before anybody publishes it.
class LiveStreamRegistry
{
public:
    enum class PublishResult
    {
        Started,
        BadName
    };

    static constexpr int MAX_NAME_LENGTH = 1024;

    LiveStreamRegistry() = default;
    LiveStreamRegistry(const LiveStreamRegistry&) = delete;
    LiveStreamRegistry& operator=(const LiveStreamRegistry&) = delete;

    // publisher: any token unique to the publishing stream. A name already being published,
    // empty, too long or refused gives BadName.
    PublishResult publish(const void* publisher, const QString& name);
    // Stops what the publisher publishes; its players are told and keep waiting.
    void unpublish(const void* publisher);

    // Gives whether a publisher is on; if so the player is sent the codec set-up and metadata
    // at once. Otherwise it waits and is told when one starts.
    bool play(ILiveStreamPlayer* player, const QString& name);
    void stopPlaying(ILiveStreamPlayer* player);

    void audio(const void* publisher, quint32 timestampMs, const QByteArray& body);
    void data(const void* publisher, quint32 timestampMs, const QByteArray& amf0Body);

    // Names refused on purpose, to rehearse a refused publish.
    void refuse(const QString& name) { _refused.insert(name); }
    void allow(const QString& name) { _refused.remove(name); }
    QStringList refusedNames() const;

    bool isPublished(const QString& name) const;
    QString publishedName(const void* publisher) const
    {
        return _namesByPublisher.value(publisher);
    }
    QStringList publishedNames() const;
    int playerCount(const QString& name) const;
    QStringList playedNames() const;

private:
    struct Stream
    {
        const void* publisher = nullptr;
        QList<ILiveStreamPlayer*> players;
        // Late players need the codec set-up and the metadata the publisher sent first.
        QByteArray aacSequenceHeader;
        QByteArray metaData;
        bool empty() const { return !publisher && players.isEmpty(); }
    };

    template <typename Fn> void forEachPlayer(const QString& name, Fn fn);

    QHash<QString, Stream> _streams;
    QHash<const void*, QString> _namesByPublisher;
    QHash<ILiveStreamPlayer*, QString> _namesByPlayer;
    QSet<QString> _refused;
};

/*
 * Connects publishers of named live streams with the players that ask for those names. publish
 * claims a name, audio and data are passed on to its players, and unpublish frees it; play may
 * come before or after publish. A stream entry stays while it has a publisher or a player, so
 * waiting players hear of the next publish. The name maps, by publisher and by player, must change
 * together with the entries.
 */
#include "LiveStreamRegistry.h"

#include "ILiveStreamPlayer.h"

namespace {

constexpr quint8 FLV_AUDIO_AAC = 10;

// In FLV audio the high four bits of the first byte name the codec, and for AAC a second byte of 0
// marks the decoder setup: AF 00 passes (0xAF >> 4 is 10), AF 01 is a sound frame.
bool isAacSequenceHeader(const QByteArray& body)
{
    return body.size() >= 2 && (quint8(body.at(0)) >> 4) == FLV_AUDIO_AAC && body.at(1) == 0;
}

} // namespace

LiveStreamRegistry::PublishResult LiveStreamRegistry::publish(const void* publisher,
                                                              const QString& name)
{
    // A publisher holds one name at a time; it must unpublish before it takes another.
    if (name.isEmpty() || name.size() > MAX_NAME_LENGTH || _refused.contains(name) ||
        _namesByPublisher.contains(publisher))
        return PublishResult::BadName;
    Stream& stream = _streams[name];
    if (stream.publisher)
        return PublishResult::BadName;
    stream.publisher = publisher;
    stream.aacSequenceHeader.clear();
    stream.metaData.clear();
    _namesByPublisher.insert(publisher, name);
    forEachPlayer(name, [&](ILiveStreamPlayer* player) { player->livePublishStarted(name); });
    return PublishResult::Started;
}

void LiveStreamRegistry::unpublish(const void* publisher)
{
    const QString name = _namesByPublisher.take(publisher);
    if (name.isEmpty())
        return;
    auto it = _streams.find(name);
    if (it == _streams.end())
        return;
    it->publisher = nullptr;
    it->aacSequenceHeader.clear();
    it->metaData.clear();
    if (it->empty()) {
        _streams.erase(it);
        return;
    }
    forEachPlayer(name, [&](ILiveStreamPlayer* player) { player->livePublishStopped(name); });
}

bool LiveStreamRegistry::play(ILiveStreamPlayer* player, const QString& name)
{
    // Must come before the reference below is taken, as it may erase the entry for this very name.
    stopPlaying(player);
    Stream& stream = _streams[name];
    stream.players << player;
    _namesByPlayer.insert(player, name);
    if (!stream.publisher)
        return false;
    // Copies, because a player may call back into the registry and the reference could then
    // dangle. A late player needs the AAC header to decode the sound that follows.
    const QByteArray metaData = stream.metaData;
    const QByteArray sequenceHeader = stream.aacSequenceHeader;
    if (!metaData.isEmpty())
        player->liveData(0, metaData);
    if (!sequenceHeader.isEmpty())
        player->liveAudio(0, sequenceHeader);
    return true;
}

void LiveStreamRegistry::stopPlaying(ILiveStreamPlayer* player)
{
    const QString name = _namesByPlayer.take(player);
    auto it = _streams.find(name);
    if (it == _streams.end())
        return;
    it->players.removeAll(player);
    if (it->empty())
        _streams.erase(it);
}

void LiveStreamRegistry::audio(const void* publisher, quint32 timestampMs, const QByteArray& body)
{
    // Sound from a publisher without a name, for example after unpublish, is dropped.
    const QString name = _namesByPublisher.value(publisher);
    auto it = _streams.find(name);
    if (name.isEmpty() || it == _streams.end())
        return;
    if (isAacSequenceHeader(body))
        it->aacSequenceHeader = body;
    forEachPlayer(name, [&](ILiveStreamPlayer* player) { player->liveAudio(timestampMs, body); });
}

void LiveStreamRegistry::data(const void* publisher, quint32 timestampMs,
                              const QByteArray& amf0Body)
{
    const QString name = _namesByPublisher.value(publisher);
    auto it = _streams.find(name);
    if (name.isEmpty() || it == _streams.end())
        return;
    it->metaData = amf0Body;
    forEachPlayer(name,
                  [&](ILiveStreamPlayer* player) { player->liveData(timestampMs, amf0Body); });
}

QStringList LiveStreamRegistry::refusedNames() const
{
    QStringList names(_refused.cbegin(), _refused.cend());
    names.sort();
    return names;
}

bool LiveStreamRegistry::isPublished(const QString& name) const
{
    auto it = _streams.constFind(name);
    return it != _streams.cend() && it->publisher;
}

QStringList LiveStreamRegistry::publishedNames() const
{
    QStringList names = _namesByPublisher.values();
    names.sort();
    return names;
}

int LiveStreamRegistry::playerCount(const QString& name) const
{
    // An unknown name gives an empty Stream and so 0, without adding an entry as [] would.
    return _streams.value(name).players.size();
}

// Names with waiting players count, even when nobody publishes them.
QStringList LiveStreamRegistry::playedNames() const
{
    QStringList names;
    for (auto it = _streams.cbegin(); it != _streams.cend(); ++it)
        if (!it->players.isEmpty())
            names << it.key();
    names.sort();
    return names;
}

template <typename Fn> void LiveStreamRegistry::forEachPlayer(const QString& name, Fn fn)
{
    // A player may stop playing while being told; walk a copy and skip those that left.
    const QList<ILiveStreamPlayer*> players = _streams.value(name).players;
    // Only the pointer is compared, so a player deleted after it left is not touched; one that
    // moved to another name is skipped too.
    for (ILiveStreamPlayer* player : players)
        if (_namesByPlayer.value(player) == name)
            fn(player);
}

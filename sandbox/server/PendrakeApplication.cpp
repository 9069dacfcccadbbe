/*
 * Relays live streams and shared objects by turning each client request into calls on two
 * registries and sending the status events that go with it. A stream's mode records what it is
 * doing, and stop uses it to choose what to undo. Whether a party is a receiver is not stored but
 * worked out from the objects it has joined. Code that makes a party leave must therefore take
 * that list first and hand it to receiverLeft afterwards.
 */
#include "PendrakeApplication.h"

#include "ServerSession.h"
#include "ServerStream.h"

#include "platform/rtmp/SharedObjectMessage.h"
#include "platform/rtmp/UserControl.h"
#include "shared/net/ChannelProtocol.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

PendrakeApplication::PendrakeApplication(Log log) : _log(std::move(log)) {}

QString PendrakeApplication::name() const
{
    return ChannelProtocol::CONTROL_APPLICATION;
}

bool PendrakeApplication::accept(ServerSession&)
{
    return true;
}

void PendrakeApplication::sessionEnded(ServerSession& session)
{
    // Its shared objects stay; it just stops being told of them. Its streams stop.
    const QStringList receiverOf = receiverOrganisations(&session);
    // Leaving erases the joins that the list above is worked out from, so the list is taken
    // before. receiverLeft runs after, when the registry holds only the parties that remain.
    _sharedObjects.leaveAll(&session);
    receiverLeft(receiverOf);
    for (ServerStream* stream : session.streams())
        stop(*stream);
}

void PendrakeApplication::play(ServerStream& stream, const QString& name)
{
    ServerSession& session = stream.session();
    stream.setMode(ServerStream::Mode::Playing, name);
    session.sendUserControl(UserControl::streamBegin(stream.id()));
    session.sendStatus(stream.id(), u"NetStream.Play.Reset"_s, u"status"_s,
                       u"Playing and resetting "_s + name + u'.');
    session.sendStatus(stream.id(), u"NetStream.Play.Start"_s, u"status"_s,
                       u"Started playing "_s + name + u'.');
    // Tells a Flash player that scripts may read the raw audio and video samples of this stream.
    session.sendData(stream.id(), u"|RtmpSampleAccess"_s,
                     {AmfValue::boolean(true), AmfValue::boolean(true)});
    // Registering comes last, so nothing the registry relays can reach the player ahead of the
    // begin and start events.
    _streams.play(&stream, name);
}

void PendrakeApplication::publish(ServerStream& stream, const QString& name, const QString& type)
{
    ServerSession& session = stream.session();
    // The registry decides before anything changes. A refused stream does not enter Publishing
    // mode, so its audio is not passed on and a later stop has nothing to unpublish.
    if (_streams.publish(&stream, name) == LiveStreamRegistry::PublishResult::BadName) {
        session.sendStatus(stream.id(), u"NetStream.Publish.BadName"_s, u"error"_s,
                           name.left(256) + u" is not available."_s);
        if (_log)
            _log(u"media server: refused to publish \"%1\""_s.arg(name.left(256)));
        return;
    }
    stream.setMode(ServerStream::Mode::Publishing, name);
    session.sendUserControl(UserControl::streamBegin(stream.id()));
    session.sendStatus(stream.id(), u"NetStream.Publish.Start"_s, u"status"_s,
                       name + u" is now published."_s);
    if (_log)
        _log(u"media server: \"%1\" published (%2)"_s.arg(name, type));
}

void PendrakeApplication::stop(ServerStream& stream)
{
    // An idle stream matches neither branch, so stopping it again sends no status and leaves the
    // registry alone.
    if (stream.mode() == ServerStream::Mode::Publishing) {
        const QString name = stream.name();
        _streams.unpublish(&stream);
        stream.session().sendStatus(stream.id(), u"NetStream.Unpublish.Success"_s, u"status"_s,
                                    name + u" is now unpublished."_s);
        if (_log)
            _log(u"media server: \"%1\" unpublished"_s.arg(name));
    } else if (stream.mode() == ServerStream::Mode::Playing) {
        _streams.stopPlaying(&stream);
    }
    stream.setMode(ServerStream::Mode::Idle);
}

void PendrakeApplication::audio(ServerStream& stream, quint32 timestamp, const QByteArray& body)
{
    _streams.audio(&stream, timestamp, body);
}

void PendrakeApplication::metaData(ServerStream& stream, const QByteArray& amf0Body)
{
    _streams.data(&stream, 0, amf0Body);
}

// Handles the events in order but joins neighbouring changes into one request. Use, Release and
// SendMessage first flush what has gathered, so they act on the state the client meant. For
// example, change a, change b, send c becomes one requestChange with a and b, then sendMessage for
// c.
void PendrakeApplication::sharedObject(ServerSession& session, const SharedObjectMessage& message)
{
    QList<std::pair<QString, SharedValue>> changes;
    auto flushChanges = [&] {
        if (!changes.isEmpty())
            _sharedObjects.requestChange(&session, message.name, changes);
        changes.clear();
    };
    for (const SharedObjectEvent& event : message.events) {
        switch (event.type) {
        case SharedObjectEvent::Use:
            flushChanges();
            _sharedObjects.use(&session, message.name);
            break;
        case SharedObjectEvent::Release: {
            flushChanges();
            // As in sessionEnded, the receiver list must be read before the release and used after
            // it.
            const QStringList receiverOf = receiverOrganisations(&session);
            _sharedObjects.release(&session, message.name);
            receiverLeft(receiverOf);
            break;
        }
        case SharedObjectEvent::RequestChange:
            changes.append({event.key, event.value});
            break;
        // A removal travels as a change to null, so it keeps its place among the changes of the
        // same batch.
        case SharedObjectEvent::RequestRemove:
            changes.append({event.key, AmfValue::null()});
            break;
        case SharedObjectEvent::SendMessage:
            flushChanges();
            _sharedObjects.sendMessage(&session, message.name, event.key, event.arguments);
            break;
        default:
            // Server-to-client events and unknown ones mean nothing here.
            break;
        }
    }
    // Changes at the end of the message have no later event to flush them.
    flushChanges();
}

QStringList PendrakeApplication::statusLines() const
{
    QStringList lines;
    for (const QString& object : _sharedObjects.objectNames()) {
        const auto properties = _sharedObjects.properties(object);
        lines << u"shared object %1 (version %2, %3 joined, %4 properties)"_s.arg(object)
                     .arg(_sharedObjects.version(object))
                     .arg(_sharedObjects.parties(object).size())
                     .arg(properties.size());
        // Values are cut to 200 characters to keep a long property from flooding the status
        // output.
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            lines << u"  %1 = %2"_s.arg(it.key(), it.value().toString().left(200));
    }
    for (const QString& name : _streams.publishedNames())
        lines << u"stream %1: published, %2 playing"_s.arg(name).arg(_streams.playerCount(name));
    // A published name already has its line with its player count, so only names still waiting for
    // a publisher are added.
    for (const QString& name : _streams.playedNames())
        if (!_streams.isPublished(name))
            lines << u"stream %1: not published, %2 waiting"_s.arg(name).arg(
                _streams.playerCount(name));
    for (const QString& name : _streams.refusedNames())
        lines << u"stream %1: refused on purpose"_s.arg(name);
    if (lines.isEmpty())
        lines << u"no shared objects and no streams yet"_s;
    return lines;
}

QStringList PendrakeApplication::receiverOrganisations(ISharedObjectParty* party) const
{
    QStringList organisations;
    for (const QString& object : _sharedObjects.objectNames()) {
        if (!object.startsWith(ChannelProtocol::REMOTE_CONTROL_PREFIX) ||
            !_sharedObjects.isJoined(party, object))
            continue;
        // What follows the prefix is the organisation's id: the prefix followed by "42" gives
        // "42", which then names the channel-control object to check.
        const QString clientId = object.mid(ChannelProtocol::REMOTE_CONTROL_PREFIX.size());
        if (_sharedObjects.isJoined(party, ChannelProtocol::channelControlName(clientId)))
            organisations << clientId;
    }
    return organisations;
}

void PendrakeApplication::receiverLeft(const QStringList& organisations)
{
    for (const QString& clientId : organisations) {
        const QString control = ChannelProtocol::channelControlName(clientId);
        const auto parties = _sharedObjects.parties(control);
        // Being joined to the control object is not enough to count: each party left there is
        // tested for both objects. If two receivers of one organisation run, the first to leave
        // announces nothing.
        const bool receiverLeftOver = std::any_of(
            parties.cbegin(), parties.cend(), [this, &clientId](ISharedObjectParty* party) {
                return receiverOrganisations(party).contains(clientId);
            });
        if (!receiverLeftOver && announceNoReceiver(clientId) && _log)
            _log(
                u"media server: the last receiver of %1 left; \"strChannelControl\" is empty"_s.arg(
                    clientId));
    }
}

bool PendrakeApplication::announceNoReceiver(const QString& clientId)
{
    const QString control = ChannelProtocol::channelControlName(clientId);
    // Without this check the change would be addressed to an object that the registry does not
    // list. The caller learns from false that nothing was announced.
    if (!_sharedObjects.objectNames().contains(control))
        return false;
    _sharedObjects.serverChange(
        control, {{ChannelProtocol::PROPERTY_CHANNEL_CONTROL, AmfValue::string(QString())}});
    return true;
}

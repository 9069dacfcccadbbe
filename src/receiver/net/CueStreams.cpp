/*
 * Places each cue stream on a connection with room and keeps track of the names that have none.
 * publish() makes a stream on a carrier or queues the name until another connection can take it.
 * The server's answers come back through onStatus(), which leads to the name being marked as
 * heard, moved to another connection, or given up until the retry timer publishes it again.
 * publish() skips a name that is waiting or given up, so those lists must be emptied before their
 * names are published. The streams themselves sit in a vector owned elsewhere, and close() takes
 * them out through a link.
 */
#include "CueStreams.h"

#include "platform/audio/IMicrophone.h"
#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/INetStream.h"
#include "platform/rtmp/NetStatus.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/net/CueConnections.h"
#include "receiver/net/NamedStream.h"
#include "receiver/net/ReceiverConnectionBase.h"
#include "shared/interfaces/IAlertPresenter.h"
#include "shared/net/ChannelProtocol.h"

#include <algorithm>
#include <utility>

using namespace ChannelProtocol;

CueStreams::CueStreams(Clock& clock, IRtmpFactory& rtmp, IAlertPresenter& alerts,
                       const QObject& context, Streams& streams, Links links)
    : _clock(clock), _rtmp(rtmp), _alerts(alerts), _context(context), _streams(streams),
      _links(std::move(links)), _tmrCueRetry(clock.createTimer(CUE_RETRY_INTERVAL_MS))
{
    _cueConnections = std::make_unique<CueConnections>(
        rtmp,
        [this](const INetConnection* connection) {
            // Counted from _streams at each call, so the number follows every publish and close
            // without a counter to keep in step.
            return int(
                std::count_if(_streams.begin(), _streams.end(), [connection](const auto& stream) {
                    return stream->connection() == connection;
                }));
        },
        [this](INetConnection*) { publishWaiting(); },
        [this](INetConnection* connection) { onConnectionLost(connection); });
    _tmrCueRetry->setCallback([this] { onRetryTick(); });
}

// Defined here because the header only forward-declares CueConnections and Timer, and unique_ptr
// needs the complete types to delete them.
CueStreams::~CueStreams() = default;

void CueStreams::publish(const QString& name)
{
    // Without a control connection the name is neither queued nor given up, so the caller has to
    // publish it again later.
    INetConnection* control = _links.control();
    if (!control)
        return;
    // Already waiting for a connection, or for the next retry.
    if (_cueGivenUp.contains(name) || _cueWaiting.contains(name))
        return;
    INetConnection* carrier = _cueConnections->withRoom(control);
    if (!carrier) {
        queue(name);
        return;
    }
    auto stream = std::make_unique<NamedStream>(_rtmp, carrier);
    NamedStream* raw = stream.get();
    INetStream* net = stream->stream();
    QObject::connect(net, &INetStream::netStatus, &_context,
                     [this, raw](const QString& code, const QVariantMap&) { onStatus(raw, code); });
    net->setBufferTime(0);
    net->setReliableAudio(false);
    net->setUseHardwareDecoder(true);
    net->setUseJitterBuffer(true);
    net->attachAudio(_links.microphone());
    // Listed before it is published, so that a status arriving during publish() already finds the
    // stream where close() and the counting look for it.
    _streams.push_back(std::move(stream));
    raw->publish(name);
}

void CueStreams::onStatus(NamedStream* stream, const QString& code)
{
    if (code == QLatin1String("NetStream.Publish.Start")) {
        onStarted(stream);
    } else if (code == QLatin1String(NetStatus::STREAM_FAILED)) {
        // The server made no stream for it (one connection carries only so many).
        onRefused(stream);
    } else if (code == QLatin1String("NetStream.Publish.BadName")) {
        _links.badName(stream->strStreamName());
    }
}

void CueStreams::close(NamedStream* stream)
{
    // The taken pointer is the owner, so the stream is destroyed at the end of this statement.
    // Callers must copy the name or connection they still need before closing.
    if (auto taken = _links.take(stream))
        taken->close();
}

void CueStreams::closeAll()
{
    // Closing takes streams out of _streams, which would upset a loop running over it, so the
    // pointers are gathered first. stop() and onConnectionLost() do the same.
    std::vector<NamedStream*> all;
    for (const auto& stream : _streams)
        all.push_back(stream.get());
    for (NamedStream* stream : all)
        close(stream);
    // An empty list keeps no name, so the waiting, given-up and unheard names all go and the retry
    // timer stops.
    forgetUnlisted({});
    _cueConnections->closeAll();
}

void CueStreams::stop()
{
    _tmrCueRetry->stop();
    _tmrCueRetry->setCallback({});
    // Our own connections go with their streams.
    std::vector<NamedStream*> ownCarried;
    for (const auto& stream : _streams) {
        // Streams on the control connection are not closed here.
        if (_cueConnections->isOwn(stream->connection()))
            ownCarried.push_back(stream.get());
    }
    for (NamedStream* stream : ownCarried)
        close(stream);
    _cueConnections->closeAll();
}

void CueStreams::forgetUnlisted(const QSet<QString>& listed)
{
    _cueWaiting.removeIf([&listed](const QString& name) { return !listed.contains(name); });
    _cueGivenUp.removeIf([&listed](const QString& name) { return !listed.contains(name); });
    const auto notHeard = _cueNotHeard.size();
    _cueNotHeard.removeIf([&listed](const QString& name) { return !listed.contains(name); });
    if (_cueNotHeard.isEmpty()) {
        // With nobody left unheard the reported number returns to 0, so the next refusal counts as
        // a rise and makes an alert again.
        _numNotHeardReported = 0;
        _tmrCueRetry->stop();
    }
    if (_cueNotHeard.size() != notHeard)
        showReach();
}

void CueStreams::closeIdleConnections()
{
    // A connection opened for a waiting name carries nothing yet and would look idle.
    if (!_cueWaiting.isEmpty() || _cueConnections->ownCount() == 0)
        return;
    QSet<const INetConnection*> carrying;
    for (const auto& stream : _streams)
        carrying.insert(stream->connection());
    _cueConnections->closeUnused(carrying);
}

void CueStreams::queue(const QString& name)
{
    _cueWaiting.append(name);
    // If no connection can be opened, the name moves straight on from waiting to given up.
    openConnectionIfNeeded();
}

void CueStreams::openConnectionIfNeeded()
{
    // One new connection at a time: the next opens once this one has carried a stream, so a
    // server that refuses every stream is not asked on ever more connections.
    if (_cueWaiting.isEmpty() || _cueConnections->isUnproven())
        return;
    if (_cueConnections->open(_links.controlUrl())) {
        qCDebug(lcReceiverConnection).noquote()
            << QStringLiteral("Opening cue connection %1 for %2 cue streams")
                   .arg(_cueConnections->ownCount())
                   .arg(_cueWaiting.size());
        return;
    }
    // No connection could be opened, so everything that waits goes to the retry timer, not just
    // the name queued last.
    const QStringList waiting = std::exchange(_cueWaiting, {});
    for (const QString& name : waiting)
        giveUp(name);
}

void CueStreams::publishWaiting()
{
    // Emptied first because publish() skips a waiting name. One that still finds no room puts
    // itself back in the list.
    const QStringList waiting = std::exchange(_cueWaiting, {});
    for (const QString& name : waiting)
        publish(name);
}

void CueStreams::onConnectionLost(INetConnection* connection)
{
    qCDebug(lcReceiverConnection).noquote() << QStringLiteral("Cue connection lost");
    std::vector<NamedStream*> carried;
    for (const auto& stream : _streams) {
        if (stream->connection() == connection)
            carried.push_back(stream.get());
    }
    // Nothing is published again at once: the names still waiting and those the lost connection
    // carried all go to the next retry.
    QStringList names = std::exchange(_cueWaiting, {});
    for (NamedStream* stream : carried) {
        names.append(stream->strStreamName());
        close(stream);
    }
    for (const QString& name : std::as_const(names))
        giveUp(name);
}

void CueStreams::onStarted(NamedStream* stream)
{
    _cueConnections->markCarrying(stream->connection());
    // True only for a name refused earlier, so an ordinary first start leaves the rows alone.
    if (_cueNotHeard.remove(stream->strStreamName())) {
        if (_cueNotHeard.isEmpty()) {
            _numNotHeardReported = 0;
            _tmrCueRetry->stop();
        }
        showReach();
    }
    // A proven connection may take what waits, or let the next one open.
    if (!_cueWaiting.isEmpty()) {
        publishWaiting();
        openConnectionIfNeeded();
    }
}

void CueStreams::onRefused(NamedStream* stream)
{
    // Both are read before close() destroys the stream. Closing must also come before the test for
    // a full connection, or any_of would find the refused stream itself and take every connection
    // for full.
    INetConnection* on = stream->connection();
    const QString name = stream->strStreamName();
    close(stream);
    qCDebug(lcReceiverConnection).noquote() << QStringLiteral("Cue stream refused: ") + name;
    const bool stillOn = _links.listed().contains(name);
    // Refused beside streams it carries, or will: the connection is full. Refused alone, on a
    // connection that never carried one: the server refuses the stream itself.
    const bool full = on == _links.control() || _cueConnections->isCarrying(on) ||
                      std::any_of(_streams.begin(), _streams.end(),
                                  [on](const auto& other) { return other->connection() == on; });
    if (full) {
        // For example, the control connection carries five streams and refuses a sixth: it is
        // marked full, and the sixth is published again, to find another connection or wait for
        // one.
        _cueConnections->markFull(on);
        if (stillOn)
            publish(name);
        return;
    }
    if (stillOn)
        giveUp(name);
    // The refusal was not for lack of room, so another connection would not help the waiting names
    // either; they are given up together with this one.
    const QStringList waiting = std::exchange(_cueWaiting, {});
    for (const QString& other : waiting)
        giveUp(other);
    if (_cueConnections->isOwn(on))
        _cueConnections->forget(on);
}

void CueStreams::giveUp(const QString& name)
{
    // The two sets part at the next retry: the name leaves _cueGivenUp so that publish() accepts
    // it, but stays in _cueNotHeard until its stream starts.
    _cueGivenUp.insert(name);
    _cueNotHeard.insert(name);
    _tmrCueRetry->start();
    // Three names given up within the delay share one report, which then counts all three.
    if (_blnReportDue)
        return;
    _blnReportDue = true;
    _clock.callLater(CUE_REPORT_DELAY_MS, &_context, [this] { report(); });
}

void CueStreams::onRetryTick()
{
    // Unheard names may still be awaiting the answer to their last try. If one is refused again,
    // giveUp() starts the timer anew.
    if (_cueGivenUp.isEmpty()) {
        _tmrCueRetry->stop();
        return;
    }
    // Without the control connection nothing can be asked; what a server carries may
    // have changed since it refused.
    INetConnection* control = _links.control();
    // The given-up names stay in their set and the timer runs on, so a later tick tries them.
    if (!control || !control->isConnected())
        return;
    _cueConnections->forgetLimits();
    const QSet<QString> names = std::exchange(_cueGivenUp, {});
    // Given-up names that are no longer listed are dropped here.
    const QStringList listed = _links.listed();
    for (const QString& name : listed) {
        if (names.contains(name))
            publish(name);
    }
}

void CueStreams::report()
{
    _blnReportDue = false;
    // The rows are brought up to date even when no alert follows.
    showReach();
    const int count = notHeardCount();
    // Once for each rise: a refusal that stays is not told again at every retry.
    if (count <= _numNotHeardReported) {
        // A lower count is remembered too: after an alert for 3, a report that finds 1 stays
        // silent, and a later one that finds 2 alerts again.
        _numNotHeardReported = count;
        return;
    }
    _numNotHeardReported = count;
    AlertRequest alert;
    alert.title = CUE_NOT_HEARD_TITLE;
    alert.text = (count == 1 ? QStringLiteral("1 reporter does not hear the cue")
                             : QStringLiteral("%1 reporters do not hear the cue").arg(count)) +
                 QStringLiteral(": the media server refused the cue stream. It is tried again "
                                "every %1 seconds.")
                     .arg(CUE_RETRY_INTERVAL_MS / 1000);
    _alerts.showAlert(alert);
}

void CueStreams::showReach()
{
    const QString clientId = _links.clientId();
    const auto slotList = _links.channelSlots();
    for (const auto& slot : slotList) {
        if (!slot->usrUser())
            continue;
        // A slot that is not transmitting is marked false even if its name is among the unheard.
        slot->setBlnCueUnheard(slot->blnTxActive() && _cueNotHeard.contains(cueStreamName(
                                                          clientId, slot->usrUser()->Id())));
    }
}

// Cue streams that the media server refuses: carried by other connections, retried, reported.
#include "ReceiverConnection.h"

#include "platform/rtmp/INetConnection.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/net/CueConnections.h"
#include "receiver/net/NamedStream.h"
#include "shared/interfaces/IAlertPresenter.h"
#include "shared/net/ChannelProtocol.h"

using namespace ChannelProtocol;

// Destroys the stream on return, so the caller's pointer must not be used afterwards. A stream no
// longer in the list is left alone.
void ReceiverConnection::closeCueStream(NamedStream* stream)
{
    if (auto taken = removeOutgoingStream(stream))
        taken->close();
}

// Drops the records of cues that are no longer in the given list, so that they are neither retried
// nor counted as unheard.
void ReceiverConnection::forgetUnlistedCue(const QSet<QString>& listed)
{
    _cueWaiting.removeIf([&listed](const QString& name) { return !listed.contains(name); });
    _cueGivenUp.removeIf([&listed](const QString& name) { return !listed.contains(name); });
    const auto notHeard = _cueNotHeard.size();
    _cueNotHeard.removeIf([&listed](const QString& name) { return !listed.contains(name); });
    if (_cueNotHeard.isEmpty()) {
        // With the count back at 0, the next refusal is a rise again and is reported.
        _numCueNotHeardReported = 0;
        _tmrCueRetry->stop();
    }
    if (_cueNotHeard.size() != notHeard)
        showCueReach();
}

void ReceiverConnection::closeIdleCueConnections()
{
    // While names wait, an idle connection may still be needed for them, so none is closed.
    if (!_cueWaiting.isEmpty() || _cueConnections->ownCount() == 0)
        return;
    QSet<const INetConnection*> carrying;
    for (const auto& stream : _vOutgoingStreams)
        carrying.insert(stream->connection());
    _cueConnections->closeUnused(carrying);
}

void ReceiverConnection::queueCueStream(const QString& name)
{
    _cueWaiting.append(name);
    openCueConnectionIfNeeded();
}

void ReceiverConnection::openCueConnectionIfNeeded()
{
    // One new connection at a time: the next opens once this one has carried a stream, so a
    // server that refuses every stream is not asked on ever more connections.
    if (_cueWaiting.isEmpty() || _cueConnections->isUnproven())
        return;
    if (_cueConnections->open(_strControlUrl)) {
        qCDebug(lcReceiverConnection).noquote()
            << QStringLiteral("Opening cue connection %1 for %2 cue streams")
                   .arg(_cueConnections->ownCount())
                   .arg(_cueWaiting.size());
        return;
    }
    // No connection could be opened, so nothing would ever call for the waiting names; they go to
    // the timed retry.
    const QStringList waiting = std::exchange(_cueWaiting, {});
    for (const QString& name : waiting)
        giveUpCue(name);
}

void ReceiverConnection::publishWaitingCueStreams()
{
    // The list is emptied before the loop, so a name queued again while publishing lands in the
    // new list and not in the one being walked.
    const QStringList waiting = std::exchange(_cueWaiting, {});
    for (const QString& name : waiting)
        publishCueStream(name);
}

void ReceiverConnection::onCueConnectionReady(INetConnection*)
{
    publishWaitingCueStreams();
}

void ReceiverConnection::onCueConnectionLost(INetConnection* connection)
{
    qCDebug(lcReceiverConnection).noquote() << QStringLiteral("Cue connection lost");
    // Collected first, because closeCueStream() erases from the list this loop walks.
    std::vector<NamedStream*> carried;
    for (const auto& stream : _vOutgoingStreams) {
        if (stream->connection() == connection)
            carried.push_back(stream.get());
    }
    QStringList names = std::exchange(_cueWaiting, {});
    for (NamedStream* stream : carried) {
        // The name is copied before the close, which destroys the stream.
        names.append(stream->strStreamName());
        closeCueStream(stream);
    }
    for (const QString& name : std::as_const(names))
        giveUpCue(name);
}

void ReceiverConnection::onCueStreamStarted(NamedStream* stream)
{
    _cueConnections->markCarrying(stream->connection());
    if (_cueNotHeard.remove(stream->strStreamName())) {
        if (_cueNotHeard.isEmpty()) {
            _numCueNotHeardReported = 0;
            _tmrCueRetry->stop();
        }
        showCueReach();
    }
    // A proven connection may take what waits, or let the next one open.
    if (!_cueWaiting.isEmpty()) {
        publishWaitingCueStreams();
        openCueConnectionIfNeeded();
    }
}

// Decides whether the connection or the stream was the reason for the refusal. A full connection
// is marked and the cue published again at once; otherwise the cue is given up until the retry
// timer fires.
void ReceiverConnection::onCueStreamRefused(NamedStream* stream)
{
    // Both are read before closeCueStream() destroys the stream. With it gone from the list, the
    // search below finds only other streams on the same connection.
    INetConnection* on = stream->connection();
    const QString name = stream->strStreamName();
    closeCueStream(stream);
    qCDebug(lcReceiverConnection).noquote() << QStringLiteral("Cue stream refused: ") + name;
    // A cue switched off in the meantime is neither published again nor reported.
    const bool stillOn = _colActiveOutgoing.contains(name);
    // Refused beside streams it carries, or will: the connection is full. Refused alone, on a
    // connection that never carried one: the server refuses the stream itself.
    const bool full = on == _ntcConnection.get() || _cueConnections->isCarrying(on) ||
                      std::any_of(_vOutgoingStreams.begin(), _vOutgoingStreams.end(),
                                  [on](const auto& other) { return other->connection() == on; });
    if (full) {
        // Marked before publishing, so that the new attempt already finds this connection full.
        _cueConnections->markFull(on);
        if (stillOn)
            publishCueStream(name);
        return;
    }
    if (stillOn)
        giveUpCue(name);
    // These names were waiting for this connection to prove itself. As it carried nothing, they
    // are given up too.
    const QStringList waiting = std::exchange(_cueWaiting, {});
    for (const QString& other : waiting)
        giveUpCue(other);
    if (_cueConnections->isOwn(on))
        _cueConnections->forget(on);
}

void ReceiverConnection::giveUpCue(const QString& name)
{
    // Two sets, because they end differently: _cueGivenUp is emptied at each retry, while
    // _cueNotHeard keeps the name until its stream starts or the cue is unlisted. The slot's mark
    // therefore stays on during a retry.
    _cueGivenUp.insert(name);
    _cueNotHeard.insert(name);
    _tmrCueRetry->start();
    // One report is pending at a time, so several refusals within the delay share one alert.
    if (_blnCueReportDue)
        return;
    _blnCueReportDue = true;
    _clock.callLater(CUE_REPORT_DELAY_MS, this, [this] { reportCueReach(); });
}

void ReceiverConnection::onCueRetryTick()
{
    if (_cueGivenUp.isEmpty()) {
        _tmrCueRetry->stop();
        return;
    }
    // Without the control connection nothing can be asked; what a server carries may
    // have changed since it refused.
    if (!_ntcConnection || !_ntcConnection->isConnected())
        return;
    _cueConnections->forgetLimits();
    const QSet<QString> names = std::exchange(_cueGivenUp, {});
    // Going through the active list drops names whose cue has been switched off since. A name
    // refused again comes back through giveUpCue().
    for (const QString& name : _colActiveOutgoing) {
        if (names.contains(name))
            publishCueStream(name);
    }
}

void ReceiverConnection::reportCueReach()
{
    _blnCueReportDue = false;
    showCueReach();
    const int count = cueUnheardCount();
    // Once for each rise: a refusal that stays is not told again at every retry.
    if (count <= _numCueNotHeardReported) {
        // The lower count is remembered as well: after a report of 3, a fall to 1 shows no alert,
        // but a later rise to 2 does.
        _numCueNotHeardReported = count;
        return;
    }
    _numCueNotHeardReported = count;
    AlertRequest alert;
    alert.title = CUE_NOT_HEARD_TITLE;
    alert.text = (count == 1 ? QStringLiteral("1 reporter does not hear the cue")
                             : QStringLiteral("%1 reporters do not hear the cue").arg(count)) +
                 QStringLiteral(": the media server refused the cue stream. It is tried again "
                                "every %1 seconds.")
                     .arg(CUE_RETRY_INTERVAL_MS / 1000);
    _alerts.showAlert(alert);
}

void ReceiverConnection::showCueReach()
{
    const auto slotList = _vChannelSlots;
    for (const auto& slot : slotList) {
        if (!slot->usrUser())
            continue;
        // The mark needs both an active cue and a refused stream, so a slot whose cue is off shows
        // none.
        slot->setBlnCueUnheard(slot->blnTxActive() && _cueNotHeard.contains(cueStreamName(
                                                          clientId(), slot->usrUser()->Id())));
    }
}

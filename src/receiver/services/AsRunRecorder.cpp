/*
 * Turns what a connection shows into as-run entries. Events and a poll both lead to look, which
 * compares the user in the active slot with the open period and closes or opens periods to match.
 * sample adds delay, silence and the recording's name to the open period, and keepOpen copies it
 * to the store's side file. closeOpen completes the figures and writes the entry; endSession calls
 * it for a period still open before letting go of the connection. All of them work on the one
 * optional _open, so at most one period runs at a time.
 */
#include "AsRunRecorder.h"

#include "AsRunLogStore.h"
#include "OnAirLoudness.h"
#include "OnAirRecorder.h"

#include "platform/time/Clock.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/net/ReceiverConnection.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcAsRun, "tessavo.asrun")

AsRunRecorder::AsRunRecorder(Clock& clock, AsRunLogStore& store, OnAirLoudness* loudness,
                             OnAirRecorder* recorder, QObject* parent)
    : QObject(parent), _clock(clock), _store(store), _loudness(loudness), _recorder(recorder)
{
}

AsRunRecorder::~AsRunRecorder()
{
    // A session still followed ends as an exit, which may write to the store and read the loudness
    // and the recorder, so these must still exist here.
    if (_connection)
        endSession(AsRunEntry::EXIT);
}

QDateTime AsRunRecorder::now() const
{
    return QDateTime::fromMSecsSinceEpoch(_clock.currentMSecsSinceEpoch(), Qt::UTC);
}

void AsRunRecorder::attach(IReceiverConnection& connection)
{
    if (_connection)
        endSession(AsRunEntry::LOGOUT);
    _connection = &connection;
    // Cleared only after the old session is closed, because mapped reads _resetting while its last
    // entry is written.
    _resetting = false;
    _ending = false;
    _following = std::make_unique<QObject>();
    QObject* context = _following.get();
    connection.addEventListener(ConnectionEvent::NEW_CONNECTION, context, [this](const Event& e) {
        const auto* event = e.as<ConnectionEvent>();
        if (!event || !event->user())
            return;
        AsRunEntry entry;
        entry.kind = AsRunEntry::ADMITTED;
        entry.userId = event->user()->Id();
        entry.userName = event->user()->Name();
        entry.slot = slotOf(entry.userId);
        entry.start = entry.end = now();
        write(entry);
        look();
    });
    connection.addEventListener(ConnectionEvent::DISCONNECTED, context, [this](const Event& e) {
        const auto* event = e.as<ConnectionEvent>();
        if (!event || !event->user())
            return;
        const QString userId = event->user()->Id();
        const QString cause = causeOfRemoval(userId);
        // Everybody goes at the end of a session: who is put on air meanwhile is not on air.
        if (cause == AsRunEntry::LOGOUT || cause == AsRunEntry::EXIT)
            _ending = true;
        // The period on air is closed first, so its entry is written before the one for the
        // removal.
        if (_open && _open->userId == userId)
            closeOpen(cause);
        AsRunEntry entry;
        entry.kind = AsRunEntry::REMOVED;
        entry.userId = userId;
        entry.userName = event->user()->Name();
        entry.start = entry.end = now();
        entry.ended = cause;
        write(entry);
        look();
    });
    for (const QString& type : {ConnectionEvent::CHANGE, ConnectionEvent::LIVE_DELAY_UPDATED})
        connection.addEventListener(type, context, [this](const Event&) { look(); });
    // The shell logs out after a reset: the removals and the end that follow are the reset's.
    connection.addEventListener(ConnectionEvent::RESET_NOW, context,
                                [this](const Event&) { _resetting = true; });
    connection.addEventListener(ConnectionEvent::LOGGED_OUT, context, [this](const Event&) {
        endSession(_resetting ? AsRunEntry::RESET : AsRunEntry::LOGOUT);
    });
    connection.addEventListener(ConnectionEvent::SHUT_DOWN, context,
                                [this](const Event&) { endSession(AsRunEntry::EXIT); });
    _poll = _clock.createTimer(POLL_MS, true);
    _poll->setCallback([this] {
        // look comes first, so sample measures the user now on air and not the one before.
        look();
        sample();
    });
    _poll->start();
    look();
}

void AsRunRecorder::detach(const IReceiverConnection& connection)
{
    if (_connection == &connection)
        endSession(_resetting ? AsRunEntry::RESET : AsRunEntry::LOGOUT);
}

void AsRunRecorder::endSession(const QString& ended)
{
    if (_open)
        closeOpen(ended);
    _poll.reset();
    _following.reset();
    _connection = nullptr;
}

void AsRunRecorder::look()
{
    if (!_connection)
        return;
    const std::shared_ptr<ChannelSlot> slot = _connection->activeChannelSlot();
    const QString onAir = slot && slot->usrUser() ? slot->usrUser()->Id() : QString();
    // openFor never gets an empty id, so an empty onAir (nobody on air) cannot match an open
    // period and leads to its closing below.
    if (_open && _open->userId == onAir)
        return;
    if (_open) {
        // Still connected: somebody else went on air, or nobody.
        const QList<ORVUserPtr> users = _connection->vConnectedUsers();
        const bool connected =
            std::any_of(users.cbegin(), users.cend(), [this](const ORVUserPtr& user) {
                return user && user->Id() == _open->userId;
            });
        closeOpen(connected ? AsRunEntry::TAKEN_OFF : causeOfRemoval(_open->userId));
    }
    if (!onAir.isEmpty() && !_ending)
        openFor(onAir);
}

void AsRunRecorder::openFor(const QString& userId)
{
    AsRunEntry entry;
    entry.userId = userId;
    entry.userName = nameOf(userId);
    entry.slot = slotOf(userId);
    entry.start = now();
    _open = entry;
    _delaysMs.clear();
    _silentSeconds = 0;
    _warningUp = false;
    _lastSampleMs = _clock.currentMSecsSinceEpoch();
    _lastKeptMs = _lastSampleMs;
    // Kept at once, so a crash before the first KEEP_MS has passed still leaves the period to
    // recover.
    keepOpen();
}

void AsRunRecorder::sample()
{
    if (!_open || !_connection)
        return;
    const qint64 nowMs = _clock.currentMSecsSinceEpoch();
    // The time really passed since the last sample counts, not POLL_MS, so a late timer loses
    // nothing.
    const double seconds = double(nowMs - _lastSampleMs) / 1000;
    // Moved on before the slot is checked, so time without a slot is not added to the next sample.
    _lastSampleMs = nowMs;
    const std::shared_ptr<ChannelSlot> slot = _connection->activeChannelSlot();
    if (!slot)
        return;
    // Given in seconds: 1.25 is stored as 1250 ms. Zero is left out, so it does not pull down the
    // minimum and the median.
    const double delay = slot->numDelay();
    if (delay > 0)
        _delaysMs.push_back(delay * 1000);
    // NaN, no level from the field client, never counts as silence.
    const double level = _connection->incomingStreamActivityLevel();
    // Silence builds up until it reaches five seconds; then one warning is counted and the whole
    // stretch added, and later samples add only their own time. Silence of 7 seconds gives one
    // warning and about 5 + 2 = 7 lost seconds, while 4 seconds give nothing. Mute, a level, a NaN
    // level or a delay starts the count again, and the next warning needs five new seconds.
    if (!slot->blnMute() && level <= 0 && delay <= 0) {
        _silentSeconds += seconds;
        if (_silentSeconds >= LOST_AUDIO_AFTER_SECONDS) {
            if (!_warningUp) {
                _warningUp = true;
                ++_open->lostAudioWarnings;
                _open->lostAudioSeconds += _silentSeconds;
            } else {
                _open->lostAudioSeconds += seconds;
            }
        }
    } else {
        _silentSeconds = 0;
        _warningUp = false;
    }
    bool keep = nowMs - _lastKeptMs >= KEEP_MS;
    if (_recorder) {
        const QString path = _recorder->openFiles().value(_open->userId);
        const QString name = path.isEmpty() ? QString() : QFileInfo(path).fileName();
        // The file a crash would leave is worth keeping at once.
        if (!name.isEmpty() && name != _open->recordingFile) {
            _open->recordingFile = name;
            keep = true;
        }
    }
    if (keep) {
        _lastKeptMs = nowMs;
        keepOpen();
    }
}

void AsRunRecorder::keepOpen()
{
    // Needs an open period. Only the copy gets the present time as its end, so a recovered entry
    // ends when it was last kept.
    AsRunEntry kept = *_open;
    kept.end = now();
    QString error;
    if (!_store.writeOpen(kept, &error))
        qCWarning(lcAsRun).noquote() << "Cannot keep the open as-run entry:" << error;
}

void AsRunRecorder::closeOpen(const QString& ended)
{
    AsRunEntry entry = *_open;
    _open.reset();
    entry.end = now();
    entry.ended = mapped(ended);
    if (!_delaysMs.empty()) {
        std::sort(_delaysMs.begin(), _delaysMs.end());
        entry.delayMinMs = _delaysMs.front();
        entry.delayMaxMs = _delaysMs.back();
        // With 100, 200 and 400 ms middle is 1 and the median 200; with 500 added middle is 2 and
        // the median (200 + 400) / 2 = 300.
        const size_t middle = _delaysMs.size() / 2;
        entry.delayMedianMs = _delaysMs.size() % 2
                                  ? _delaysMs[middle]
                                  : (_delaysMs[middle - 1] + _delaysMs[middle]) / 2;
    }
    // The figures are of the user's own stream only.
    if (_loudness) {
        // The next user's stream may already be the one measured; readingsOfUser then gives the
        // figures saved for the stream before it.
        const LoudnessReadings readings = _loudness->readingsOfUser(entry.userId);
        entry.integratedLufs = readings.integrated;
        entry.truePeakMaxDbtp = readings.truePeakMax;
    }
    if (_recorder) {
        const QString path = _recorder->openFiles().value(entry.userId);
        // When the recorder has already let go of the user's file there is no path, and the name
        // that sample noted stays.
        if (!path.isEmpty())
            entry.recordingFile = QFileInfo(path).fileName();
    }
    // Written to its day before the side file is cleared, so a crash in between still leaves the
    // period to recover.
    write(entry);
    _store.clearOpen();
}

QString AsRunRecorder::causeOfRemoval(const QString& userId) const
{
    // The cause comes from a ReceiverConnection only. Another kind of connection, none at all or
    // an empty cause counts as removed by the desk.
    const auto* receiver = dynamic_cast<const ReceiverConnection*>(_connection);
    const QString cause = receiver ? receiver->removalCause(userId) : QString();
    return cause.isEmpty() ? AsRunEntry::REMOVED_BY_DESK : cause;
}

QString AsRunRecorder::mapped(const QString& cause) const
{
    // Only a logout turns into a reset; a reset or another cause passes unchanged, so closeOpen
    // and write can both map the same entry.
    return _resetting && cause == AsRunEntry::LOGOUT ? AsRunEntry::RESET : cause;
}

int AsRunRecorder::slotOf(const QString& userId) const
{
    if (!_connection)
        return 0;
    for (const auto& slot : _connection->vChannelSlots()) {
        if (slot && slot->usrUser() && slot->usrUser()->Id() == userId)
            return slot->numSlotID();
    }
    // A user in no slot gets 0.
    return 0;
}

QString AsRunRecorder::nameOf(const QString& userId) const
{
    if (!_connection)
        return {};
    for (const ORVUserPtr& user : _connection->vConnectedUsers()) {
        if (user && user->Id() == userId)
            return user->Name();
    }
    return {};
}

void AsRunRecorder::write(const AsRunEntry& entry)
{
    AsRunEntry written = entry;
    written.ended = entry.kind == AsRunEntry::ADMITTED ? QString() : mapped(entry.ended);
    QString error;
    if (!_store.append(written, &error))
        qCWarning(lcAsRun).noquote() << "Cannot write the as-run log:" << error;
}

/*
 * Runs one simulated client's session as a state machine driven by connection status, shared
 * object syncs and timers. A successful connection opens two shared objects, publishes the tone
 * and plays the cue; the channel control object then carries the admission dialogue (AUTH,
 * ALLOWED, ACK, REMOVE), while the active channel object tells whether the client is on air. Every
 * session starts and ends in teardown(), which resets the per-session flags. _wanted outlives
 * sessions and decides whether a lost connection is retried, and _admittedBeforeLoss carries an
 * admission over to the next session.
 */
#include "SimulatedReporter.h"

#include "CueMeter.h"
#include "ToneSource.h"

#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/INetStream.h"
#include "platform/rtmp/IRtmpFactory.h"
#include "platform/rtmp/NetStream.h"
#include "platform/time/Clock.h"
#include "shared/net/ChannelProtocol.h"

using namespace Qt::Literals::StringLiterals;
namespace CP = ChannelProtocol;

namespace {

// Objects of the platform layer may be in the middle of a signal when we drop them.
template <typename T> void dropLater(std::unique_ptr<T>& object)
{
    // Signals are cut at once, but the deletion waits for the event loop. The unique_ptr is
    // already empty when this returns, so null checks elsewhere see the object as gone.
    if (object) {
        object->disconnect();
        object.release()->deleteLater();
    }
}

bool isChannelFree(const QVariant& value)
{
    // A property that was never set gives an invalid QVariant, whose text is empty, so it counts
    // as free too.
    const QString text = value.toString();
    return text.isEmpty() || text == CP::COMMAND_OPEN;
}

bool names(const QList<SharedObjectChange>& changes, const QString& key)
{
    return std::any_of(changes.cbegin(), changes.cend(),
                       [&](const SharedObjectChange& c) { return c.name == key; });
}

bool confirms(const QList<SharedObjectChange>& changes, const QString& key)
{
    return std::any_of(changes.cbegin(), changes.cend(), [&](const SharedObjectChange& c) {
        return c.name == key && c.code == u"success"_s;
    });
}

// Changed by another party or the server; the success of our own write brings nothing new.
bool changesFromOthers(const QList<SharedObjectChange>& changes, const QString& key)
{
    return std::any_of(changes.cbegin(), changes.cend(), [&](const SharedObjectChange& c) {
        return c.name == key && c.code != u"success"_s;
    });
}

} // namespace

SimulatedReporter::SimulatedReporter(ReporterProfile profile, QString serverUrl, Clock& clock,
                                     IRtmpFactory& factory, std::unique_ptr<ToneSource> tone,
                                     Output output)
    : _profile(std::move(profile)), _serverUrl(std::move(serverUrl)), _clock(clock),
      _factory(factory), _tone(std::move(tone)), _output(std::move(output)),
      _cueMeter(std::make_unique<CueMeter>(clock)),
      _reconnectTimer(clock.createTimer(RECONNECT_MS, false)),
      _authTimer(clock.createTimer(AUTH_RETRY_MS, false)),
      _keepAliveTimer(clock.createTimer(qint64(DEFAULT_KEEP_ALIVE_SECONDS) * 1000)),
      _activityTimer(clock.createTimer(ACTIVITY_INTERVAL_MS)),
      _cueTimer(clock.createTimer(ACTIVITY_INTERVAL_MS))
{
    _reconnectTimer->setCallback([this] { connectNow(); });
    // The channel may have been taken while the timer ran, so its state is read again here. If it
    // is no longer free nothing is sent, and a later sync that shows it free schedules the request
    // anew.
    _authTimer->setCallback([this] {
        if (_channelControl && !_admitted &&
            isChannelFree(_channelControl->data().value(CP::PROPERTY_CHANNEL_CONTROL)))
            askForAdmission();
    });
    _keepAliveTimer->setCallback([this] { writeKeepAlive(); });
    _activityTimer->setCallback([this] { writeActivity(); });
    _cueTimer->setCallback([this] { watchCue(); });
}

SimulatedReporter::~SimulatedReporter()
{
    _wanted = false;
    teardown();
}

void SimulatedReporter::join()
{
    // A second join() must not tear down a session that is running or being retried.
    if (_wanted)
        return;
    _wanted = true;
    connectNow();
}

void SimulatedReporter::leave()
{
    if (!_wanted && !_connection)
        return;
    _wanted = false;
    // teardown() leaves the reconnect timer alone, so it has to be stopped here or a pending retry
    // would stay armed.
    _reconnectTimer->stop();
    teardown();
    // A deliberate departure gives up the admission: the next join() has to ask again instead of
    // resuming.
    _admittedBeforeLoss = false;
    say(u"left"_s);
}

void SimulatedReporter::rejoin()
{
    // leave() clears _wanted, without which join() would return at once.
    leave();
    join();
}

void SimulatedReporter::setSilent(bool silent)
{
    _tone->setSilent(silent);
    say(silent ? u"goes silent (stream on, no audio)"_s : u"has audio again"_s);
}

void SimulatedReporter::setSteadyTone(double pitchHz, double dbfs)
{
    _tone->setSteady(pitchHz, dbfs);
    say(u"sends a steady tone of %1 Hz at %2 dBFS"_s.arg(pitchHz).arg(dbfs));
}

void SimulatedReporter::setSwellingTone()
{
    _tone->setSwell();
    say(u"sends its own tone again"_s);
}

void SimulatedReporter::setKeepAlivesEnabled(bool enabled)
{
    _keepAlivesEnabled = enabled;
    say(enabled ? u"keeps itself alive again"_s : u"stops its keep-alives"_s);
    // The timer keeps ticking while keep-alives are off and writeKeepAlive() just returns, so
    // switching them on again only needs one write now to end the gap.
    if (enabled && _admitted)
        writeKeepAlive();
}

void SimulatedReporter::writeGarbage()
{
    if (!_channelControl) {
        say(u"is not connected: no garbage written"_s);
        return;
    }
    const QList<std::pair<QString, QVariant>> garbage{
        {CP::PROPERTY_CHANNEL_CONTROL, CP::COMMAND_AUTH},
        {CP::PROPERTY_CHANNEL_CONTROL, u"FROBNICATE "_s + _profile.userId},
        {CP::PROPERTY_CHANNEL_CONTROL, CP::COMMAND_ALLOWED},
        {CP::PROPERTY_CHANNEL_CONTROL, 42},
        {CP::PROPERTY_CHANNEL_CONTROL, u"AUTH  "_s + _profile.userId},
        {CP::PROPERTY_CHANNEL_CONTROL, QString(20000, u'A')},
        {CP::PROPERTY_CHANNEL_CONTROL, u"REMOVE no-such-user"_s},
        {CP::keepAlivePropertyName(_profile.userId), u"not a time"_s},
        {CP::PROPERTY_CHANNEL_CONTROL, QString()},
    };
    say(u"writes %1 malformed values"_s.arg(garbage.size()));
    qint64 delay = 0;
    for (const auto& [key, value] : garbage) {
        // The writes are spread out, the first after 0 ms and the ninth after 2400 ms, with the
        // activity value below following at 2700 ms. The session can end in between, so each one
        // checks its object again when it runs.
        _clock.callLater(delay, _context.get(), [this, key = key, value = value] {
            if (_channelControl)
                _channelControl->setProperty(key, value);
        });
        delay += GARBAGE_SPACING_MS;
    }
    _clock.callLater(delay, _context.get(), [this] {
        if (_activeChannel)
            _activeChannel->setProperty(CP::PROPERTY_ACTIVITY_LEVEL, u"loud"_s);
    });
}

bool SimulatedReporter::isConnected() const
{
    return _connected;
}

bool SimulatedReporter::isSilent() const
{
    return _tone->isSilent();
}

qint64 SimulatedReporter::keepAliveIntervalMs() const
{
    return _keepAliveTimer->interval();
}

int SimulatedReporter::cueLevel() const
{
    return _cueMeter->level();
}

double SimulatedReporter::cueDelay() const
{
    if (!_cueStream)
        return 0;
    // A stream that feeds our meter knows the delay best; else ask the meter.
    const double delay = _cueStream->liveDelay();
    return delay > 0 ? delay : _cueMeter->liveDelay();
}

QString SimulatedReporter::liveStreamName() const
{
    return CP::liveStreamName(_profile.clientId, _profile.userId);
}

QString SimulatedReporter::cueStreamName() const
{
    return CP::cueStreamName(_profile.clientId, _profile.userId);
}

QString SimulatedReporter::statusText() const
{
    QStringList parts;
    // "connecting" also covers the wait between two attempts, because _wanted stays true then.
    parts << (_connected ? u"connected"_s : (_wanted ? u"connecting"_s : u"out"_s));
    if (_admitted)
        parts << u"admitted"_s;
    if (_onAir)
        parts << u"on air"_s;
    // In steady mode the pitch is the reference tone's; otherwise it is the one from the profile.
    const QString tone =
        _tone->isSteady()
            ? u"steady %1 Hz at %2 dBFS"_s.arg(_tone->pitchHz()).arg(_tone->steadyDbfs())
            : u"%1 Hz"_s.arg(_profile.pitchHz);
    parts << tone + (isSilent() ? u" (silent)"_s : QString());
    parts << (_keepAlivesEnabled ? u"keep-alive every %1 s"_s.arg(_keepAliveSeconds)
                                 : u"keep-alives off"_s);
    if (_cueMeter->hasAudio())
        parts << u"cue level %1, delay %2 s, %3 Hz"_s.arg(cueLevel())
                     .arg(cueDelay(), 0, 'f', 2)
                     .arg(_cueMeter->sampleRate());
    // teardown() does not clear the latency, so the last value received is still shown after a
    // disconnection.
    if (_latency.isValid())
        parts << u"latency %1 s"_s.arg(_latency.toDouble(), 0, 'f', 2);
    return u"reporter %1 %2 (%3): %4"_s.arg(_profile.number)
        .arg(_profile.name, _profile.userId, parts.join(u", "_s));
}

void SimulatedReporter::connectNow()
{
    // The old session goes first, so two never exist side by side and no member still points into
    // the previous one.
    teardown();
    if (!_wanted)
        return;
    // Each session gets its own context object. The signal connections made for the session are
    // bound to it, so destroying it ends them all together.
    _context = std::make_unique<QObject>();
    _connection = _factory.createConnection();
    _connection->setObjectEncoding(INetConnection::ObjectEncoding::Amf3);
    _connection->setCallHandler([](const QString&, const QVariantList&) {});
    QObject::connect(_connection.get(), &INetConnection::netStatus, _context.get(),
                     [this](const QString& code, const QVariantMap&) { onConnectionStatus(code); });
    _connection->connect(_serverUrl);
}

void SimulatedReporter::teardown()
{
    // Works on a session in any stage of construction, as each object is checked before use.
    // Timers and context go first: closing the streams and the connection may emit signals, and
    // these must no longer reach our handlers, which would act on a half-closed session.
    _authTimer->stop();
    _keepAliveTimer->stop();
    _activityTimer->stop();
    _cueTimer->stop();
    _context.reset();
    // _publishing pairs each addTagConsumer() with exactly one removeTagConsumer(), even when
    // teardown() runs twice or before anything was published.
    if (_publishing) {
        _tone->removeTagConsumer();
        _publishing = false;
    }
    // The tone outlives the stream and serves the next session, so it is detached before the
    // stream closes.
    if (_liveStream) {
        _liveStream->attachAudio(nullptr);
        _liveStream->close();
    }
    if (_cueStream)
        _cueStream->close();
    if (_channelControl)
        _channelControl->close();
    if (_activeChannel)
        _activeChannel->close();
    if (_connection)
        _connection->close();
    // Deletion is deferred because teardown() can run inside a signal of these very objects: a
    // failed status comes from the connection, a REMOVE from the channel control object's sync.
    dropLater(_liveStream);
    dropLater(_cueStream);
    dropLater(_channelControl);
    dropLater(_activeChannel);
    dropLater(_connection);
    // Without this the old cue would count as heard for up to a second into the next session.
    _cueMeter->stop();
    _connected = false;
    _channelControlSynced = false;
    _admitted = false;
    _onAir = false;
    _cueHeard = false;
    // Together with _lastAuthMs this marks that no request belongs to the new session yet; a
    // leftover value would let an old REMOVE end it.
    _authTaken = false;
    _lastAuthMs = -1;
}

void SimulatedReporter::onConnectionStatus(const QString& code)
{
    if (code == u"NetConnection.Connect.Success"_s) {
        _connected = true;
        say(u"connected to %1"_s.arg(_serverUrl));
        const QString uri = _connection->uri();
        _channelControl = _factory.getRemote(CP::channelControlName(_profile.clientId), uri, false);
        _activeChannel = _factory.getRemote(CP::activeChannelName(_profile.clientId), uri, false);
        // The sync handlers are attached before the objects connect, so the first sync, which
        // carries the values already standing, cannot be missed.
        QObject::connect(_channelControl.get(), &IRemoteSharedObject::sync, _context.get(),
                         [this](const QList<SharedObjectChange>& c) { onChannelControlSync(c); });
        QObject::connect(_activeChannel.get(), &IRemoteSharedObject::sync, _context.get(),
                         [this](const QList<SharedObjectChange>& c) { onActiveChannelSync(c); });
        _channelControl->connect(_connection.get());
        _activeChannel->connect(_connection.get());

        _liveStream = _factory.createStream(_connection.get());
        QObject::connect(
            _liveStream.get(), &INetStream::netStatus, _context.get(),
            [this](const QString& status, const QVariantMap&) {
                // A refused name is only reported; the connection, the admission dialogue and the
                // cue go on.
                if (status == u"NetStream.Publish.BadName"_s)
                    say(u"was refused its live stream name %1"_s.arg(liveStreamName()));
            });
        _liveStream->attachAudio(_tone.get());
        _liveStream->publish(liveStreamName());
        // From here the tone source counts this stream as a consumer, and _publishing records that
        // teardown() has to take it back.
        _tone->addTagConsumer();
        _publishing = true;

        // A factory may return some other INetStream, for which the cast below gives null. The
        // meter then receives nothing, and the cue is never reported as heard.
        _cueStream = _factory.createStream(_connection.get());
        // The real stream hands out what it receives: the meter hears it, nobody else.
        if (auto* real = qobject_cast<NetStream*>(_cueStream.get()))
            QObject::connect(real, &NetStream::audioMessage, _context.get(),
                             [this](quint32 timestamp, const QByteArray& body) {
                                 _cueMeter->pushAudio(timestamp, body);
                             });
        _cueStream->setBufferTime(0);
        _cueStream->setCallHandler([](const QString&, const QVariantList&) {});
        _cueStream->play(cueStreamName());
        _cueTimer->start();
        return;
    }
    // Every Connect status other than success ends the session, whether the attempt failed or a
    // running connection closed.
    if (code.startsWith(u"NetConnection.Connect."_s)) {
        // Read before teardown() clears it, to tell a lost connection from a failed attempt.
        const bool wasConnected = _connected;
        // The old value is kept because several attempts may fail in a row: after a loss while
        // admitted, the next failure finds _admitted false and would otherwise erase the memory.
        _admittedBeforeLoss = _admittedBeforeLoss || _admitted;
        teardown();
        say(wasConnected ? u"lost the connection (%1)"_s.arg(code)
                         : u"could not connect (%1)"_s.arg(code));
        if (_wanted)
            _reconnectTimer->start();
    }
}

void SimulatedReporter::onChannelControlSync(const QList<SharedObjectChange>& changes)
{
    const QVariantMap data = _channelControl->data();
    // On the first sync of a session all values are read whether or not they are listed as
    // changed, since they may have been standing before we connected.
    const bool first = !_channelControlSynced;
    _channelControlSynced = true;
    // The server answers writes in the order it takes them, so a success after our AUTH was
    // written says that the AUTH is in.
    if (_lastAuthMs >= 0 && confirms(changes, CP::PROPERTY_CHANNEL_CONTROL))
        _authTaken = true;
    if (first || names(changes, CP::PROPERTY_KEEP_ALIVE_RECEIVER))
        readReceiverKeepAlive(data.value(CP::PROPERTY_KEEP_ALIVE_RECEIVER).toString());
    if (first || names(changes, CP::PROPERTY_MESSAGE_FROM_RECEIVER)) {
        const QString message = data.value(CP::PROPERTY_MESSAGE_FROM_RECEIVER).toString();
        // _lastMessage survives reconnections, so a message still standing is not printed again.
        // An empty value resets it, and the same text sent afterwards counts as new.
        if (message != _lastMessage && !message.isEmpty())
            say(u"message from the receiver: %1"_s.arg(message));
        _lastMessage = message;
    }
    // Checked before the command, and returns without handling it: resuming writes its own ACK to
    // the same property, so an ALLOWED or a free channel found there needs no further answer.
    if (!_admitted && _admittedBeforeLoss &&
        CP::splitList(data.value(CP::PROPERTY_CONNECTED_USERS).toString())
            .contains(_profile.userId)) {
        resumeAdmission();
        return;
    }
    // Our own confirmed writes are left out, or the reporter would react to its own AUTH or ACK as
    // if it were a new command.
    if (first || changesFromOthers(changes, CP::PROPERTY_CHANNEL_CONTROL))
        handleCommand(data.value(CP::PROPERTY_CHANNEL_CONTROL).toString());
}

void SimulatedReporter::resumeAdmission()
{
    // The receiver keeps listed users across a lost connection and would not admit us again:
    // go on as admitted, and acknowledge so that an "AUTH" of ours left standing is answered.
    _admitted = true;
    _admittedBeforeLoss = false;
    _authTimer->stop();
    say(u"is still admitted after the reconnection"_s);
    // writeKeepAlive() does nothing unless _admitted is set, so the flag has to come first.
    writeKeepAlive();
    _keepAliveTimer->start();
    _channelControl->setProperty(CP::PROPERTY_CHANNEL_CONTROL,
                                 CP::command(CP::COMMAND_ACK, _profile.userId));
}

void SimulatedReporter::onActiveChannelSync(const QList<SharedObjectChange>& changes)
{
    const QVariantMap data = _activeChannel->data();
    // Judged from the current data on every sync rather than from the list of changes, so the
    // state is also right after the first sync.
    const bool onAir = data.value(CP::PROPERTY_ACTIVE_INCOMING).toString() == _profile.userId;
    if (onAir != _onAir) {
        _onAir = onAir;
        say(onAir ? u"is on air"_s : u"is off air"_s);
        if (onAir) {
            // Writes one level at once, so the receiver need not wait 200 ms for the first tick of
            // the timer.
            writeActivity();
            _activityTimer->start();
        } else {
            _activityTimer->stop();
        }
    }
    if (names(changes, CP::PROPERTY_LATENCY)) {
        const QVariant latency = data.value(CP::PROPERTY_LATENCY);
        // Small jitter is not printed: after 1.00 s, a value of 1.05 is silent and one of 1.20 is
        // reported. The comparison is with the last value received, not the last one printed, so a
        // slow drift in small steps stays quiet.
        if (latency.isValid() && _onAir &&
            (!_latency.isValid() || qAbs(latency.toDouble() - _latency.toDouble()) >= 0.1))
            say(u"latency from the receiver: %1 s"_s.arg(latency.toDouble(), 0, 'f', 2));
        if (latency.isValid())
            _latency = latency;
    }
}

void SimulatedReporter::handleCommand(const QString& value)
{
    // Commands naming another user match neither branch, and as they also leave the channel
    // occupied, nothing is scheduled until it is free again.
    const CP::Command command = CP::parseCommand(value);
    if (command.userId == _profile.userId && command.keyword == CP::COMMAND_ALLOWED) {
        _authTimer->stop();
        // A repeated ALLOWED is acknowledged each time, but the announcement and the start of the
        // keep-alives happen only once.
        if (!_admitted) {
            _admitted = true;
            say(u"was admitted"_s);
            writeKeepAlive();
            _keepAliveTimer->start();
        }
        _channelControl->setProperty(CP::PROPERTY_CHANNEL_CONTROL,
                                     CP::command(CP::COMMAND_ACK, _profile.userId));
        return;
    }
    if (command.userId == _profile.userId && command.keyword == CP::COMMAND_REMOVE) {
        // A field client obeys only a REMOVE written after its own AUTH: the receiver's
        // answer to the stream of an earlier session (a rejoin) must not end this one.
        if (!_admitted && !_authTaken) {
            say(u"ignores a REMOVE written before its request"_s);
            return;
        }
        say(u"was removed: stops its stream and leaves"_s);
        // leave() drops the session's shared objects, so neither this method nor its caller may
        // touch them afterwards; in onChannelControlSync() this call is the last step.
        leave();
        return;
    }
    if (!_admitted && isChannelFree(value))
        scheduleAdmission();
}

void SimulatedReporter::scheduleAdmission()
{
    const qint64 now = _clock.monotonicMs();
    // Reporter 1 waits 0 ms, 2 waits 250, 3 waits 500, 4 waits 750, and 5 shares the first slot
    // again.
    qint64 wait = ((_profile.number - 1) % AUTH_STAGGER_SLOTS) * AUTH_STAGGER_MS;
    // After our own request, give the receiver a moment before asking again.
    if (_lastAuthMs >= 0)
        wait = std::max(wait, AUTH_RETRY_MS - (now - _lastAuthMs));
    // A timer already running is left as it is; restarting it on every sync of a busy channel
    // could push the request back again and again.
    if (wait <= 0) {
        askForAdmission();
    } else if (!_authTimer->isActive()) {
        _authTimer->setInterval(wait);
        _authTimer->start();
    }
}

void SimulatedReporter::askForAdmission()
{
    // Set before the write, because onChannelControlSync() accepts a confirmation only once a
    // request time is known. The caller has to make sure that _channelControl exists.
    _lastAuthMs = _clock.monotonicMs();
    say(u"asks to be admitted"_s);
    _channelControl->setProperty(CP::PROPERTY_CHANNEL_CONTROL,
                                 CP::command(CP::COMMAND_AUTH, _profile.userId));
}

void SimulatedReporter::readReceiverKeepAlive(const QString& value)
{
    // "<time> <frequency> <timeout>"
    const QStringList fields = value.split(u' ', Qt::SkipEmptyParts);
    bool okFrequency = false;
    bool okTimeout = false;
    const int frequency = fields.value(1).toInt(&okFrequency);
    const int timeout = fields.value(2).toInt(&okTimeout);
    int seconds = okFrequency && frequency > 0 ? frequency : DEFAULT_KEEP_ALIVE_SECONDS;
    _keepAliveTimeoutSeconds = okTimeout ? timeout : 0;
    // Always more often than the receiver's time-out.
    if (_keepAliveTimeoutSeconds > 0 && seconds >= _keepAliveTimeoutSeconds)
        seconds = std::max(1, _keepAliveTimeoutSeconds / 2);
    // An unchanged interval must not restart the timer, or frequent syncs could keep delaying the
    // next keep-alive.
    if (seconds == _keepAliveSeconds)
        return;
    _keepAliveSeconds = seconds;
    // Before admission the timer is idle and has to stay so; it then starts with the new interval
    // once we are admitted.
    const bool running = _keepAliveTimer->isActive();
    _keepAliveTimer->setInterval(qint64(seconds) * 1000);
    if (running)
        _keepAliveTimer->start();
}

void SimulatedReporter::writeKeepAlive()
{
    // The guards live here so that timer ticks and direct calls need no checks of their own.
    if (!_keepAlivesEnabled || !_admitted || !_channelControl)
        return;
    // The value is wall-clock time, as another party reads it; the monotonic clock used for the
    // waits has no meaning outside this machine.
    _channelControl->setProperty(CP::keepAlivePropertyName(_profile.userId),
                                 QString::number(_clock.currentMSecsSinceEpoch()));
}

void SimulatedReporter::writeActivity()
{
    // A silent tone reports 0 here, so the receiver sees the level drop although the stream stays
    // on.
    if (_onAir && _activeChannel)
        _activeChannel->setProperty(CP::PROPERTY_ACTIVITY_LEVEL, _tone->activityLevel());
}

void SimulatedReporter::watchCue()
{
    const bool heard = _cueMeter->hasAudio();
    const qint64 now = _clock.monotonicMs();
    // Changes are announced at the next tick, at most 200 ms later. They also restart the report
    // interval, so the first level line follows 5 s after the cue is first heard.
    if (heard != _cueHeard) {
        _cueHeard = heard;
        say(heard ? u"hears the cue"_s : u"no longer hears the cue"_s);
        _cueLastReportMs = now;
    }
    if (heard && now - _cueLastReportMs >= CUE_REPORT_MS) {
        _cueLastReportMs = now;
        say(u"cue level %1, delay %2 s"_s.arg(cueLevel()).arg(cueDelay(), 0, 'f', 2));
    }
}

void SimulatedReporter::say(const QString& text) const
{
    // The output is optional, and calling an empty std::function would throw.
    if (_output)
        _output(u"reporter %1 (%2): %3"_s.arg(_profile.number).arg(_profile.userId, text));
}

/*
 * Sends play and stop commands by writing one property of a remote shared object, and counts the
 * receiver's answers from the same property. start opens the connection; on success the shared
 * object is fetched and joined, and from then on write sets the property and onSync watches it. A
 * lost or refused connection starts a timer that builds everything anew through connectNow. The
 * signal handlers hang on _context, so replacing that object silences the old connection.
 */
#include "PlaybackController.h"

#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/IRtmpFactory.h"
#include "platform/time/Clock.h"
#include "shared/net/ChannelProtocol.h"

using namespace Qt::Literals::StringLiterals;
namespace CP = ChannelProtocol;

namespace {

// Cuts the object's signals and leaves its deletion to the event loop, so it is not destroyed
// under one of its own handlers still on the stack.
template <typename T> void dropLater(std::unique_ptr<T>& object)
{
    if (object) {
        object->disconnect();
        object.release()->deleteLater();
    }
}

// "<name>.<ext>" with a name, no path and no spaces around it.
bool isFileName(const QString& file)
{
    // "interview.mp4" has its first dot at index 9 of 13 characters and passes; ".mp4" (dot at 0)
    // and "interview." (dot last) fail.
    const qsizetype dot = file.indexOf(u'.');
    return dot > 0 && dot < file.size() - 1 && !file.contains(u'/') && !file.contains(u'\\') &&
           file.trimmed() == file;
}

} // namespace

PlaybackController::PlaybackController(QString serverUrl, QString clientId, Clock& clock,
                                       IRtmpFactory& factory, Output output)
    : _serverUrl(std::move(serverUrl)), _clientId(std::move(clientId)), _clock(clock),
      _factory(factory), _output(std::move(output)),
      _reconnectTimer(clock.createTimer(RECONNECT_MS, false))
{
    _reconnectTimer->setCallback([this] { connectNow(); });
}

PlaybackController::~PlaybackController()
{
    // The handlers go first, so that closing below cannot call back into a controller being
    // destroyed.
    _context.reset();
    if (_remoteControl)
        _remoteControl->close();
    if (_connection)
        _connection->close();
}

void PlaybackController::start()
{
    if (!_connection)
        connectNow();
}

bool PlaybackController::play(const QString& file, QString* error)
{
    return write(CP::PLAYBACK_PLAY, file, error);
}

bool PlaybackController::stop(const QString& file, QString* error)
{
    return write(CP::PLAYBACK_STOP, file, error);
}

bool PlaybackController::isReady() const
{
    return _remoteControl && _remoteControl->isConnected();
}

// Empty while there is no shared object, which is the case from each connectNow until the
// connection succeeds.
QString PlaybackController::lastValue() const
{
    return _remoteControl ? _remoteControl->data().value(CP::PROPERTY_PLAYBACK_CONTROL).toString()
                          : QString();
}

bool PlaybackController::write(const QString& keyword, const QString& file, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!isFileName(file))
        return fail(u"give a file as <name>.<ext>, for example interview.mp4"_s);
    if (!isReady())
        return fail(u"the playback controller is not connected yet"_s);
    // While "PLAY: a.mp4" still stands, a second play of a.mp4 fails; once the receiver has
    // written COMPLETE over it, the same command works again.
    const QString value = keyword + CP::PLAYBACK_SEPARATOR + file;
    // A property holds one value: the same command again would reach nobody.
    if (lastValue() == value)
        return fail(u"\"%1\" is already the current command"_s.arg(value));
    _remoteControl->setProperty(CP::PROPERTY_PLAYBACK_CONTROL, value);
    _output(u"playback: wrote \"%1\""_s.arg(value));
    return true;
}

void PlaybackController::connectNow()
{
    _context.reset();
    dropLater(_remoteControl);
    dropLater(_connection);
    _context = std::make_unique<QObject>();
    _connection = _factory.createConnection();
    _connection->setObjectEncoding(INetConnection::ObjectEncoding::Amf3);
    _connection->setCallHandler([](const QString&, const QVariantList&) {});
    QObject::connect(_connection.get(), &INetConnection::netStatus, _context.get(),
                     [this](const QString& code, const QVariantMap&) {
                         if (code == u"NetConnection.Connect.Success"_s) {
                             _remoteControl = _factory.getRemote(CP::remoteControlName(_clientId),
                                                                 _connection->uri(), false);
                             QObject::connect(_remoteControl.get(), &IRemoteSharedObject::sync,
                                              _context.get(),
                                              [this](const QList<SharedObjectChange>& changes) {
                                                  onSync(changes);
                                              });
                             // Joined only after the sync handler is in place, so the first sync
                             // cannot be missed.
                             _remoteControl->connect(_connection.get());
                         } else if (code.startsWith(u"NetConnection.Connect."_s)) {
                             // Codes such as NetConnection.Connect.Closed and
                             // NetConnection.Connect.Failed land here; statuses outside that
                             // family are ignored.
                             _output(u"playback: connection lost (%1), retrying"_s.arg(code));
                             _reconnectTimer->start();
                         }
                     });
    _connection->connect(_serverUrl);
}

void PlaybackController::onSync(const QList<SharedObjectChange>& changes)
{
    // The first sync only tells what an earlier run left behind.
    const bool first =
        std::any_of(changes.cbegin(), changes.cend(),
                    [](const SharedObjectChange& c) { return c.code == u"clear"_s; });
    // The whole batch is skipped, so a COMPLETE that arrives in it is not counted.
    if (first)
        return;
    for (const SharedObjectChange& change : changes) {
        if (change.name != CP::PROPERTY_PLAYBACK_CONTROL)
            continue;
        // The value is read from the object, not from the change. Only the code "change" counts,
        // which marks an update by another client; the writer's own comes back as "success".
        if (lastValue() == CP::PLAYBACK_COMPLETE && change.code == u"change"_s) {
            ++_completions;
            _output(u"playback: the receiver reports COMPLETE"_s);
        }
    }
}

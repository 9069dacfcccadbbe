// Recorded files: the recordings connection, its file stream and the controller's commands.
#include "ReceiverConnection.h"

#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/INetStream.h"
#include "platform/rtmp/IRemoteSharedObject.h"
#include "platform/rtmp/IRtmpFactory.h"
#include "platform/time/Timer.h"
#include "shared/net/ChannelProtocol.h"

#include <algorithm>
#include <utility>

using namespace ChannelProtocol;

namespace {

// Plays recorded files over the user on air, through a connection of their own. Commands come in
// as changes of the remote-control shared object; onRemoteControlSync() turns each into a stream
// name and plays it at once or parks it in _strPendingRemoteFile. One status handler serves both
// the connection and its stream: it connects again after a loss, makes a fresh stream on success,
// starts a parked file, and writes PLAYBACK_COMPLETE when a file ends. The stream hangs on the
// connection, so it is closed first wherever both go.
constexpr double REMOTE_FILE_BUFFER_SECONDS = 1;

} // namespace

// Called at each switch of the user on air. A connection that is up is kept, with whatever it
// plays; one that is absent or not connected is replaced, which also drops a file still parked in
// _strPendingRemoteFile.
void ReceiverConnection::ensureRecordingsConnection()
{
    if (_ntcConnectionRemoteFile && _ntcConnectionRemoteFile->isConnected())
        return;
    closeRemoteFileStream();
    closeRecordingsConnection();
    _ntcConnectionRemoteFile = _rtmp.createConnection();
    _ntcConnectionRemoteFile->setObjectEncoding(INetConnection::ObjectEncoding::Amf3);
    _ntcConnectionRemoteFile->setCallHandler(
        [this](const QString& name, const QVariantList& args) { onServerCall(name, args); });
    // Both signals are hooked up before connect(), so that no status of the first attempt is
    // missed.
    QObject::connect(
        _ntcConnectionRemoteFile.get(), &INetConnection::netStatus, this,
        [this](const QString& code, const QVariantMap&) { onNetStatusRemoteFile(code); });
    QObject::connect(
        _ntcConnectionRemoteFile.get(), &INetConnection::ioError, this, [](const QString& text) {
            qCDebug(lcReceiverConnection).noquote() << QStringLiteral("IO Error: ") + text;
        });
    _ntcConnectionRemoteFile->connect(ENDPOINT_URL_REMOTE_FILES);
}

// The stream is unheard before it closes: a stop reported by our own close would otherwise reach
// onNetStatusRemoteFile() and be written as a finished file.
void ReceiverConnection::closeRemoteFileStream()
{
    if (_ntsStreamRemoteFile) {
        stopListening(_ntsStreamRemoteFile.get());
        _ntsStreamRemoteFile->close();
        _ntsStreamRemoteFile.reset();
    }
}

void ReceiverConnection::closeRecordingsConnection()
{
    // A tick left over from the old connection would call connect() on the new one while it is
    // being set up.
    _tmrRemoteFileReconnect->stop();
    _strPendingRemoteFile.clear();
    if (_ntcConnectionRemoteFile) {
        // Not heard first, so that the close starts no reconnection.
        stopListening(_ntcConnectionRemoteFile.get());
        // The call handler is not a signal, so stopListening() does not cover it; it holds this
        // object and is taken off separately.
        _ntcConnectionRemoteFile->setCallHandler({});
        _ntcConnectionRemoteFile->close();
        _ntcConnectionRemoteFile.reset();
    }
}

void ReceiverConnection::onNetStatusRemoteFile(const QString& code)
{
    if (code == QLatin1String("NetStream.Buffer.Empty") ||
        code == QLatin1String("NetStream.Play.Stop")) {
        writeRemoteControl(PROPERTY_PLAYBACK_CONTROL, PLAYBACK_COMPLETE);
    } else if (code == QLatin1String("NetConnection.Connect.IdleTimeOut")) {
        // An idle timeout connects again at once on the same object. A closed or failed connection
        // waits for the timer instead; if that attempt fails too, its status comes back here and
        // starts the timer again.
        if (_ntcConnectionRemoteFile)
            _ntcConnectionRemoteFile->connect(ENDPOINT_URL_REMOTE_FILES);
    } else if (code == QLatin1String("NetConnection.Connect.Closed") ||
               code == QLatin1String("NetConnection.Connect.Failed")) {
        _tmrRemoteFileReconnect->setCallback([this] { onRemoteFileReconnectTick(); });
        _tmrRemoteFileReconnect->start();
    } else if (code == QLatin1String("NetConnection.Connect.Success")) {
        _tmrRemoteFileReconnect->stop();
        // A stream left from before a reconnection belongs to the earlier session, so each success
        // makes a new one.
        closeRemoteFileStream();
        if (!_ntcConnectionRemoteFile)
            return;
        _ntsStreamRemoteFile = _rtmp.createStream(_ntcConnectionRemoteFile.get());
        _ntsStreamRemoteFile->setBufferTime(REMOTE_FILE_BUFFER_SECONDS);
        _ntsStreamRemoteFile->setReliableAudio(false);
        _ntsStreamRemoteFile->setUseHardwareDecoder(true);
        _ntsStreamRemoteFile->setUseJitterBuffer(false);
        _ntsStreamRemoteFile->setCallHandler(
            [this](const QString& name, const QVariantList& args) { onServerCall(name, args); });
        QObject::connect(
            _ntsStreamRemoteFile.get(), &INetStream::netStatus, this,
            [this](const QString& status, const QVariantMap&) { onNetStatusRemoteFile(status); });
        // The exchange empties the parked name as it is played, so a later reconnection does not
        // start the same file again.
        if (!_strPendingRemoteFile.isEmpty())
            _ntsStreamRemoteFile->play(std::exchange(_strPendingRemoteFile, {}));
    }
}

void ReceiverConnection::onRemoteFileReconnectTick()
{
    if (_ntcConnectionRemoteFile)
        _ntcConnectionRemoteFile->connect(ENDPOINT_URL_REMOTE_FILES);
}

void ReceiverConnection::onRemoteControlSync(const QList<SharedObjectChange>& changes)
{
    // Other properties change too (our own status among them): a command standing from
    // before must not play its file again.
    const bool playbackChanged =
        std::any_of(changes.begin(), changes.end(), [](const SharedObjectChange& change) {
            return change.name == PROPERTY_PLAYBACK_CONTROL;
        });
    if (!_rsoRemoteControl || !playbackChanged)
        return;
    const QString v = _rsoRemoteControl->value(PROPERTY_PLAYBACK_CONTROL).toString();
    if (v.isEmpty())
        return;
    // Nobody on air: nothing to play over.
    if (!_ntsStreamIncoming) {
        writeRemoteControl(PROPERTY_PLAYBACK_CONTROL, PLAYBACK_COMPLETE);
        return;
    }
    // "PLAY: interview.mp4" plays "mp4:<clientId>/interview".
    const QStringList parts = v.split(PLAYBACK_SEPARATOR);
    if (parts.size() < 2)
        return;
    const QStringList file = parts.at(1).split(u'.');
    const QString streamName = file.value(1) + u':' + clientId() + u'/' + file.value(0);
    if (parts.at(0).contains(PLAYBACK_PLAY)) {
        // The recordings connection may still be on its way (it is made when somebody goes on
        // air, and made again after a loss): the file plays once it is up.
        if (_ntsStreamRemoteFile && _ntcConnectionRemoteFile &&
            _ntcConnectionRemoteFile->isConnected())
            _ntsStreamRemoteFile->play(streamName);
        else
            _strPendingRemoteFile = streamName;
    } else if (parts.at(0).contains(PLAYBACK_STOP)) {
        _strPendingRemoteFile.clear();
        writeRemoteControl(PROPERTY_PLAYBACK_CONTROL, PLAYBACK_COMPLETE);
        if (_ntsStreamRemoteFile)
            _ntsStreamRemoteFile->close();
    }
}

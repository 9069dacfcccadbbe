// The preview: a user who is not on air, heard on a device of its own.
#include "ReceiverConnection.h"

#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/INetStream.h"
#include "platform/rtmp/IRtmpFactory.h"
#include "receiver/events/ConnectionEvent.h"
#include "shared/net/ChannelProtocol.h"

using namespace ChannelProtocol;

void ReceiverConnection::previewUser(const ORVUserPtr& user)
{
    if (!user) {
        endPreview();
        return;
    }
    if (!canPreview() || !_ntcConnection || !_client)
        return;
    const QString userId = user->Id();
    // The user on air is heard already; a departed one has nothing to hear.
    if (!connectedUserIds().contains(userId) || isActiveIncoming(user) ||
        _strIncomingStreamSuffix == suffixOf(user))
        return;
    if (_usrPreview && _usrPreview->Id() == userId)
        return;
    // One preview at a time.
    if (_ntsStreamPreview) {
        stopListening(_ntsStreamPreview.get());
        _ntsStreamPreview->close();
        _ntsStreamPreview.reset();
    }
    // As the stream on air is played, but never waiting: the operator listens live.
    _ntsStreamPreview = createLiveStream(*_previewRtmp, 0);
    QObject::connect(
        _ntsStreamPreview.get(), &INetStream::netStatus, this,
        [this](const QString& code, const QVariantMap&) { onNetStatusPreviewStream(code); });
    _ntsStreamPreview->play(liveStreamName(clientId(), userId));
    for (const ORVUserPtr& connected : std::as_const(_vConnectedUsers)) {
        if (connected->Id() == userId)
            _usrPreview = connected;
    }
    raise(ConnectionEvent::PREVIEW_CHANGED, _usrPreview);
}

void ReceiverConnection::setPreviewDeviceApart(bool apart)
{
    if (apart == _blnPreviewDeviceApart)
        return;
    _blnPreviewDeviceApart = apart;
    if (!apart && _usrPreview) {
        endPreview();
        return;
    }
    raise(ConnectionEvent::PREVIEW_CHANGED, _usrPreview);
}

void ReceiverConnection::endPreview()
{
    if (_ntsStreamPreview) {
        stopListening(_ntsStreamPreview.get());
        _ntsStreamPreview->close();
        _ntsStreamPreview.reset();
    }
    if (!_usrPreview)
        return;
    _usrPreview.reset();
    raise(ConnectionEvent::PREVIEW_CHANGED);
}

void ReceiverConnection::endPreviewOf(const QString& userId)
{
    if (_usrPreview && _usrPreview->Id() == userId)
        endPreview();
}

void ReceiverConnection::onNetStatusPreviewStream(const QString& code)
{
    // The previewed user stopped publishing: there is nothing more to hear. Whether the user
    // has left is the stream on air's and the keep-alive's to judge.
    if (code == QLatin1String("NetStream.Play.UnpublishNotify"))
        endPreview();
}

#pragma once

#include "platform/rtmp/IRemoteSharedObject.h"
#include "receiver/net/ReceiverConnectionBase.h"
#include "receiver/net/WebApiAnswers.h"

#include <QJsonValue>
#include <QLoggingCategory>
#include <QStringList>

#include <memory>

class IWebApi;

Q_DECLARE_LOGGING_CATEGORY(lcRemoteConnection)

// The remote mode's connection: joins the active-channel and channel-control objects of a
// running receiver, mirrors its users in its own list and slots, plays the user on air silently
// for the delay, and steers the receiver only by writing the shared properties that the
// receiver's own screen writes (on air, cue list, REMOVE). It admits nobody, answers no command,
// keeps nobody alive, keeps no session log and publishes nothing.
class RemoteConnection : public ReceiverConnectionBase
{
public:
    static constexpr qint64 RECONNECT_DELAY_MS = 10000;
    // Ids longer than this are the web API's own; shorter ones are legacy ids.
    static constexpr qsizetype LEGACY_ID_MAX_LENGTH = 8;

    // The web API gives the users' records and must outlive the connection.
    RemoteConnection(Clock& clock, IRtmpFactory& rtmp, IWebApi& webApi);
    ~RemoteConnection() override;

    void deactivateOutgoingStream(const ORVUserPtr& user) override;
    void logout() override;
    void shutDown() override;
    void dispose() override;

    // The running receiver's microphone level ("receiverActivityLevel"); 0 before the
    // channel-control object exists or while the receiver has written none.
    double outgoingSteamActivityLevel() const;
    // The user was listed by the receiver when the remote joined: no newcomer to this run.
    bool wasListedAtJoin(const QString& userId) const;

protected:
    void onNetStatusControl(const QString& code, const QVariantMap& info) override;

private:
    void joinSharedObjects();
    void leaveSharedObjects();
    void onChannelControlSync(const QList<SharedObjectChange>& changes);
    // written: the sync brought the command, rather than found it standing.
    void handleCommand(const QString& command, bool written);
    void loadConnectedUsers(const QString& list);
    void requestUser(const QString& id);
    void onUserLoaded(const QJsonValue& data);
    void placeInReceiverOrder(const ORVUserPtr& user);
    void removeRemoteUser(const ORVUserPtr& user);
    void onActiveChannelSync();
    void playSilently(const QString& userId);
    void closeIncomingStream();

    bool _blnConnectedUsersLoaded = false;
    int _numUsersLoaded = 0;
    int _numUsersToLoad = 0;
    QStringList _arrUsersLoading;
    // The receiver's users in its slot order, as it listed them last; and as it listed them
    // at the first sync after joining.
    QStringList _receiverOrder;
    QStringList _listedAtJoin;
    bool _joinSynced = false;

    WebApiAnswers _api;
    // Scheduled reconnections go with it.
    std::unique_ptr<QObject> _context;
};

#pragma once

#include "platform/rtmp/IRemoteSharedObject.h"
#include "receiver/interfaces/IReceiverStreamControl.h"
#include "receiver/net/ReceiverConnectionBase.h"
#include "receiver/net/WebApiAnswers.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class CueConnections;
class IAlertPresenter;
class IAvailabilityProbe;
class IMicrophone;
class INetStream;
class IWebApi;
class SessionLogWriter;

// The receiver mode's connection: admits field users through the channel-control object, plays
// the user on air, publishes the newsroom cue (primary receiver), plays recorded files, keeps
// users alive, reconnects, resets and keeps the receiver's session log.
//
// Its concerns live in separate files: ReceiverConnection.cpp (life, joining, control status),
// ReceiverConnectionAdmission.cpp (commands, lookups, admission, removal),
// ReceiverConnectionStreams.cpp (incoming and cue streams, levels),
// ReceiverConnectionCueReach.cpp (cue streams the server refuses: other connections, retries),
// ReceiverConnectionPreview.cpp (the preview of a user not on air),
// ReceiverConnectionRecordings.cpp (recorded files),
// ReceiverConnectionTimers.cpp (keep-alive, reconnection, probe, resets) and
// ReceiverConnectionSession.cpp (session log, logout, shutdown).
class ReceiverConnection : public ReceiverConnectionBase, public IReceiverStreamControl
{
public:
    static constexpr int KEEP_ALIVE_INTERVAL_SECONDS = 15;
    static constexpr qint64 RESEND_ALLOWED_INTERVAL_MS = 2000;
    // User lookups under way at once, one per user.
    static constexpr int LOOKUPS_AT_ONCE = 4;
    // A lookup not answered by then frees the channel, so the next reporter can ask meanwhile.
    static constexpr qint64 LOOKUP_HOLDS_CHANNEL_MS = 2000;
    static constexpr qint64 RECONNECT_INTERVAL_MS = 10000;
    static constexpr qint64 REMOTE_FILE_RECONNECT_INTERVAL_MS = 10000;
    static constexpr qint64 PROBE_INTERVAL_MS = 30000;
    static constexpr quint16 PROBE_PORT = 1935;
    static constexpr qint64 SESSION_INTERVAL_MS = 600000;
    static constexpr qint64 ALERT_AUTO_CLOSE_MS = 15000;
    // How often the slots' contact with their field clients is looked at.
    static constexpr qint64 CONTACT_INTERVAL_MS = 1000;
    // The longest a primary receiver's shutdown or logout waits for its removals and their
    // writes.
    static constexpr qint64 SHUT_DOWN_BOUND_MS = 10000;
    static inline const QString CONNECTION_FAILURE_TITLE = QStringLiteral("Connection failure");
    static inline const QString LOST_CONNECTION_TEXT = QStringLiteral("Lost connection to ");
    // A cue stream that no connection carries is published again this often.
    static constexpr qint64 CUE_RETRY_INTERVAL_MS = 10000;
    // Refusals that come together make one alert.
    static constexpr qint64 CUE_REPORT_DELAY_MS = 1000;
    static inline const QString CUE_NOT_HEARD_TITLE = QStringLiteral("Cue not heard");

    // Makes the connection's one availability probe, at its first start.
    using ProbeFactory = std::function<std::unique_ptr<IAvailabilityProbe>()>;

    // recordingsHost: the host of the recordings endpoint (a setting). The web API takes the
    // user lookups and the session logs; it must outlive the connection.
    ReceiverConnection(Clock& clock, IRtmpFactory& rtmp, IWebApi& webApi, IAlertPresenter& alerts,
                       ProbeFactory probes, const QString& recordingsHost);
    ~ReceiverConnection() override;

    // "rtmp://<recordings host>/cfx/st"
    const QString ENDPOINT_URL_REMOTE_FILES;

    // Set by the shell before connect.
    bool blnPrimaryReceiver = false;

    // The microphone of the cue streams published from now on; null for none.
    void setMicMicrophone(IMicrophone* microphone) override;
    IMicrophone* micMicrophone() const;
    int outgoingStreamCount() const override { return int(_vOutgoingStreams.size()); }
    double incomingStreamBufferTime() const override { return _incomingStreamBufferTime; }
    void setIncomingStreamBufferTime(double seconds) override;
    void sendLatencyToUser(const ORVUserPtr& user, double latency) override;
    bool canPreview() const override { return _previewRtmp && _blnPreviewDeviceApart; }
    void previewUser(const ORVUserPtr& user) override;
    ORVUserPtr previewedUser() const override { return _usrPreview; }
    // Where preview streams come from: a factory whose streams play on the preview device and
    // are not recorded. None: no preview. It must outlive the connection.
    void setPreviewRtmp(IRtmpFactory* factory) { _previewRtmp = factory; }
    // A preview on the device of the audio on air would put its user on air: while the two
    // are one device there is no preview. Raises PREVIEW_CHANGED when that changes.
    void setPreviewDeviceApart(bool apart);
    ORVSessionPtr session() const;
    // Users whose cue is on but whom no cue stream reaches (refused, tried again).
    int cueUnheardCount() const { return int(_cueNotHeard.size()); }
    // Why this receiver last took the user off by itself: REMOVAL_LEFT (stopped publishing),
    // REMOVAL_LOST (keep-alive timed out), REMOVAL_LOGOUT or REMOVAL_EXIT (everybody taken off
    // at the end); empty when the removal came from elsewhere (the desk, a remote, the socket).
    // Forgotten when the user is admitted again.
    QString removalCause(const QString& userId) const { return _removalCauses.value(userId); }
    static inline const QString REMOVAL_LEFT = QStringLiteral("left");
    static inline const QString REMOVAL_LOST = QStringLiteral("lost");
    static inline const QString REMOVAL_LOGOUT = QStringLiteral("logout");
    static inline const QString REMOVAL_EXIT = QStringLiteral("exit");

    void deactivateOutgoingStream(const ORVUserPtr& user) override;
    void logout() override;
    void shutDown() override;
    bool removesUsersOnLeaving() const override { return blnPrimaryReceiver; }
    void dispose() override;
    void updateSettings() override;

protected:
    void onNetStatusControl(const QString& code, const QVariantMap& info) override;
    void afterLiveDelayTick() override;
    IWebApi* slotWebApi() override { return &_webApi; }

    // Admission and removal.
    void onChannelControlSync();
    void onUserLoaded(const QJsonObject& record);
    void onUserExistingLoaded(const QJsonObject& record);
    void finishDisconnectingUser(const ORVUserPtr& user);
    void removeChannelSlot(qsizetype index);

    // Streams.
    void onActiveChannelSync(const QList<SharedObjectChange>& changes);
    void onRemoteControlSync(const QList<SharedObjectChange>& changes);
    void onNetStatusIncomingStream(const QString& code);
    void onNetStatusOutgoing(NamedStream* stream, const QString& code);
    void onNetStatusRemoteFile(const QString& code);
    void onNetStatusPreviewStream(const QString& code);

private:
    // disconnectUser, remembering why.
    void disconnectUserBecause(const ORVUserPtr& user, const QString& cause);

    enum class LookupKind
    {
        Admission,
        TakeOver
    };

    // Joining.
    void joinSharedObjects();
    void leaveSharedObject(std::unique_ptr<IRemoteSharedObject>& object);
    // A media server that comes back without our channels has restarted and forgotten them;
    // these write back what this receiver still holds. True when something was written.
    bool restoreLostActiveChannel(const QList<SharedObjectChange>& changes);
    void restoreLostChannelControl(const QList<SharedObjectChange>& changes);

    // Admission.
    void lookUpUser(const QString& id, LookupKind kind);
    void onLookupFailed(const QString& id);
    // Whether the user is still asked for: its AUTH stands, or it is still named on air.
    bool stillAsked(const QString& id, LookupKind kind) const;
    bool hasFailedLookups() const;
    int lookupsUnderWay() const;
    // A slow admission lookup whose AUTH still stands: OPEN, so others can ask meanwhile.
    void freeChannelFromSlowLookup(const QString& id);
    // An AUTH whose lookup found nobody who may stream holds the channel only a moment too.
    void holdChannelForRefusedUser(const QString& id);
    void retryFailedLookups();
    // A connected user asks again (its client lost our ALLOWED): it hears it again.
    void allowAgain(const QString& id);
    void startResendTimer();
    ORVUserPtr userFromRecord(const QJsonObject& record) const;
    // Adds the user found on the web API and its slot, the first on air; null when the user
    // is connected already.
    ORVUserPtr addLoadedUser(const QJsonObject& record);
    void onResendAllowedTick();
    QString writeConnectedUsers();

    // Streams.
    void switchIncomingStream(const QString& userId);
    // A live stream on the control connection, played as the stream on air is.
    std::unique_ptr<INetStream> createLiveStream(IRtmpFactory& factory, double bufferTime);
    void ensureRecordingsConnection();
    void closeIncomingStream();
    void closeRecordingsConnection();
    void closeRemoteFileStream();
    void updateCueStreams(const QString& list);
    void updateCueFlags(const QString& list);
    void publishCueStream(const QString& name);
    void closeAllOutgoingStreams();

    // Cue reach.
    void closeCueStream(NamedStream* stream);
    // Names that left the list are no longer waited for, retried or reported.
    void forgetUnlistedCue(const QSet<QString>& listed);
    // Our own cue connections that carry nothing go, unless a stream waits for one.
    void closeIdleCueConnections();
    void queueCueStream(const QString& name);
    void openCueConnectionIfNeeded();
    void publishWaitingCueStreams();
    void onCueConnectionReady(INetConnection* connection);
    void onCueConnectionLost(INetConnection* connection);
    void onCueStreamStarted(NamedStream* stream);
    void onCueStreamRefused(NamedStream* stream);
    void giveUpCue(const QString& name);
    void onCueRetryTick();
    void reportCueReach();
    void showCueReach();
    void onRemoteFileReconnectTick();
    void writeChannelControl(const QString& key, const QVariant& value);
    void writeActiveChannel(const QString& key, const QVariant& value);
    void writeRemoteControl(const QString& key, const QVariant& value);

    // Preview.
    void endPreview();
    // Ends the preview when it is of this user.
    void endPreviewOf(const QString& userId);

    // Timers.
    void startKeepAlive();
    // Marks the slots whose field clients have not kept themselves alive within the time-out.
    void onContactTick();
    // Milliseconds since the user's last keep-alive, counted from when the server answered
    // at the earliest; none when the user gives no time.
    std::optional<double> keepAliveAgeMs(const ORVUserPtr& user, qint64 now) const;
    // The server answers our keep-alives, so those of the field clients can be judged.
    bool keepAlivesCanBeJudged() const;
    void sendKeepAlive();
    void onKeepAliveTick();
    // Whether the server answers: the control connection is up and our last keep-alive came
    // back confirmed. Logs when that changes.
    bool serverAnswers();
    void onKeepAliveSync(const QList<SharedObjectChange>& changes);
    void startReconnecting();
    void startProbe();
    void stopProbe();
    void onProbeChanged(bool available);
    void onIdleResetTick();
    void onDailyResetTick();
    void scheduleDailyReset();

    // Shutdown: SHUT_DOWN only once the server has confirmed our last writes, or the bound
    // has passed.
    void awaitLastWrites();
    void checkShutDownReady();
    void onShutDownBound();
    void raiseShutDown();
    // Logout likewise: LOGGED_OUT once the removals' writes are confirmed (the next login
    // must not find a user on air who has gone), or the bound has passed.
    void awaitLogoutWrites();
    void checkLogoutReady();
    void onLogoutBound();
    void raiseLoggedOut();
    bool lastWritesConfirmed() const;
    // The session logs closed on the way out have had their answers (or were given up).
    bool sessionLogsClosed() const;
    // A closing log the end waits for.
    void awaitClosing(const std::shared_ptr<SessionLogWriter>& log);
    bool mediaServerConnected() const;
    // Ends a removal of everyone that can go no further.
    void onMediaServerGone();
    // Names the users who stay connected on the media server.
    void logLeftBehind(const QString& what, bool serverGone) const;

    // Session log.
    void createSessionLog();
    void onSessionTick();
    void endSessionLog();

    // For the events that end this connection's run (logout, reset, shutdown): the shell
    // hears them after the notification or tick that caused them has been handled.
    void raiseLater(const QString& type);

    IWebApi& _webApi;
    // The receiver's own session log, the latest one made.
    std::shared_ptr<SessionLogWriter> _receiverLog;
    std::vector<std::weak_ptr<SessionLogWriter>> _closingLogs;
    bool _blnMediaServerGone = false;
    bool _blnEnding = false; // logout or shutdown has begun
    IAlertPresenter& _alerts;
    ProbeFactory _probes;
    WebApiAnswers _api;

    QList<ORVUserPtr> _vWaitingForAck;
    struct Lookup
    {
        LookupKind kind;
        // Not under way (it failed, or waited for room): asked at the next re-send tick
        // while still asked for.
        bool failed = false;
        qint64 startedMs = 0;
    };
    // One lookup per user id at a time, at most LOOKUPS_AT_ONCE under way.
    QHash<QString, Lookup> _lookups;
    // Refused users whose standing AUTH is freed soon.
    QSet<QString> _refusedHoldingChannel;
    std::unique_ptr<Timer> _tmrResendAllowed;
    QHash<QString, QString> _removalCauses;
    bool _blnShouldDisconnectAll = false;
    bool _blnShouldClose = false;
    bool _blnAwaitingLastWrites = false;
    bool _blnShutDownRaised = false;
    bool _blnLoggedOutAfterShutDown = false;
    bool _blnAwaitingLogoutWrites = false;
    bool _blnLoggedOutRaised = false;

    QPointer<IMicrophone> _micMicrophone;

    std::unique_ptr<CueConnections> _cueConnections;
    QStringList _cueWaiting;    // for a connection to carry them
    QSet<QString> _cueGivenUp;  // published again at the next retry
    QSet<QString> _cueNotHeard; // refused and not carried since: their rows say so
    std::unique_ptr<Timer> _tmrCueRetry;
    bool _blnCueReportDue = false;
    int _numCueNotHeardReported = 0;

    IRtmpFactory* _previewRtmp = nullptr;
    bool _blnPreviewDeviceApart = true;
    std::unique_ptr<INetStream> _ntsStreamPreview;
    ORVUserPtr _usrPreview;

    bool sendActivityLevelThisFrame = true;
    bool _blnCueLevelWritten = false; // the last level written was a cue's

    std::unique_ptr<Timer> _tmrSendKeepAlive;
    std::unique_ptr<Timer> _tmrContact;
    std::unique_ptr<Timer> _tmrReconnect;
    std::unique_ptr<IAvailabilityProbe> _scmProbe;
    std::unique_ptr<Timer> _tmrIdleReset;
    std::unique_ptr<Timer> _tmrDailyReset;
    std::unique_ptr<Timer> _tmrSession;
    std::unique_ptr<Timer> _tmrRemoteFileReconnect;
    // A file the controller asked for while the recordings connection was not up yet.
    QString _strPendingRemoteFile;

    // Joins after the first: a server that comes back without our channels lost them.
    int _joinCount = 0;
    int _incomingStreamJoin = 0; // the join on which the incoming stream was played
    const INetConnection* _sharedObjectsOn = nullptr; // the connection the objects were made on
    bool _awaitingFirstActiveSync = false;
    bool _awaitingFirstControlSync = false;

    // Field keep-alives are judged only while the server answers, and their ages count from
    // _numKeepAliveAgesFrom at the earliest (the first notification after a rejoin, or the
    // server's answer after a stall): time without the server is nobody's silence.
    QString _strLastKeepAlive;
    int _numKeepAlivesUnconfirmed = 0;
    bool _blnServerAnswering = true;
    bool _blnRestartAgesAtNextSync = false;
    qint64 _numKeepAliveAgesFrom = 0;
};

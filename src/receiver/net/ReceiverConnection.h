#pragma once

#include "platform/rtmp/IRemoteSharedObject.h"
#include "receiver/interfaces/IReceiverStreamControl.h"
#include "receiver/net/Admission.h"
#include "receiver/net/CueStreams.h"
#include "receiver/net/EndSequence.h"
#include "receiver/net/KeepAliveWatch.h"
#include "receiver/net/ReceiverConnectionBase.h"
#include "receiver/net/WebApiAnswers.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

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
// What has a state of its own is a collaborator it owns: Admission (user lookups, ALLOWED until
// the ACK), CueStreams (the cue streams published and their reach), KeepAliveWatch (keep-alive
// and contact) and EndSequence (logout and shutdown). The rest lives in separate files:
// ReceiverConnection.cpp (life, joining, control status),
// ReceiverConnectionCommands.cpp (commands, users found, removal),
// ReceiverConnectionStreams.cpp (incoming stream, cue list, levels),
// ReceiverConnectionPreview.cpp (the preview of a user not on air),
// ReceiverConnectionRecordings.cpp (recorded files),
// ReceiverConnectionTimers.cpp (reconnection, probe, resets) and
// ReceiverConnectionSession.cpp (session log, logout, shutdown).
class ReceiverConnection : public ReceiverConnectionBase, public IReceiverStreamControl
{
public:
    static constexpr int KEEP_ALIVE_INTERVAL_SECONDS = KeepAliveWatch::INTERVAL_SECONDS;
    static constexpr qint64 RESEND_ALLOWED_INTERVAL_MS = Admission::RESEND_ALLOWED_INTERVAL_MS;
    static constexpr int LOOKUPS_AT_ONCE = Admission::LOOKUPS_AT_ONCE;
    static constexpr qint64 LOOKUP_HOLDS_CHANNEL_MS = Admission::LOOKUP_HOLDS_CHANNEL_MS;
    static constexpr qint64 RECONNECT_INTERVAL_MS = 10000;
    static constexpr qint64 REMOTE_FILE_RECONNECT_INTERVAL_MS = 10000;
    static constexpr qint64 PROBE_INTERVAL_MS = 30000;
    static constexpr quint16 PROBE_PORT = 1935;
    static constexpr qint64 SESSION_INTERVAL_MS = 600000;
    static constexpr qint64 ALERT_AUTO_CLOSE_MS = KeepAliveWatch::ALERT_AUTO_CLOSE_MS;
    static constexpr qint64 CONTACT_INTERVAL_MS = KeepAliveWatch::CONTACT_INTERVAL_MS;
    // The longest a primary receiver's shutdown or logout waits for its removals and their
    // writes.
    static constexpr qint64 SHUT_DOWN_BOUND_MS = EndSequence::BOUND_MS;
    static inline const QString& CONNECTION_FAILURE_TITLE =
        KeepAliveWatch::CONNECTION_FAILURE_TITLE;
    static inline const QString& LOST_CONNECTION_TEXT = KeepAliveWatch::LOST_CONNECTION_TEXT;
    static constexpr qint64 CUE_RETRY_INTERVAL_MS = CueStreams::CUE_RETRY_INTERVAL_MS;
    static constexpr qint64 CUE_REPORT_DELAY_MS = CueStreams::CUE_REPORT_DELAY_MS;
    static inline const QString& CUE_NOT_HEARD_TITLE = CueStreams::CUE_NOT_HEARD_TITLE;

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
    int cueUnheardCount() const { return _cue.notHeardCount(); }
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
    void onNetStatusRemoteFile(const QString& code);
    void onNetStatusPreviewStream(const QString& code);

private:
    // disconnectUser, remembering why.
    void disconnectUserBecause(const ORVUserPtr& user, const QString& cause);

    // Joining.
    void joinSharedObjects();
    void leaveSharedObject(std::unique_ptr<IRemoteSharedObject>& object);
    // A media server that comes back without our channels has restarted and forgotten them;
    // these write back what this receiver still holds. True when something was written.
    bool restoreLostActiveChannel(const QList<SharedObjectChange>& changes);
    void restoreLostChannelControl(const QList<SharedObjectChange>& changes);

    // Admission.
    ORVUserPtr userFromRecord(const QJsonObject& record) const;
    // Adds the user found on the web API and its slot, the first on air; null when the user
    // is connected already.
    ORVUserPtr addLoadedUser(const QJsonObject& record);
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

    void onRemoteFileReconnectTick();
    void writeChannelControl(const QString& key, const QVariant& value);
    void writeActiveChannel(const QString& key, const QVariant& value);
    void writeRemoteControl(const QString& key, const QVariant& value);

    // Preview.
    void endPreview();
    // Ends the preview when it is of this user.
    void endPreviewOf(const QString& userId);

    // Timers.
    void startReconnecting();
    void startProbe();
    void stopProbe();
    void onProbeChanged(bool available);
    void onIdleResetTick();
    void onDailyResetTick();
    void scheduleDailyReset();

    // Logout and shutdown: the shared steps, then the end's own sequence.
    void endRun(EndSequence::Goal goal);
    void stopRun();
    bool lastWritesConfirmed() const;
    bool mediaServerConnected() const;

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
    // Logout and shutdown.
    EndSequence _end;
    IAlertPresenter& _alerts;
    KeepAliveWatch _keepAlive;
    ProbeFactory _probes;
    WebApiAnswers _api;

    Admission _admission;
    QHash<QString, QString> _removalCauses;

    QPointer<IMicrophone> _micMicrophone;

    CueStreams _cue;

    IRtmpFactory* _previewRtmp = nullptr;
    bool _blnPreviewDeviceApart = true;
    std::unique_ptr<INetStream> _ntsStreamPreview;
    ORVUserPtr _usrPreview;

    bool sendActivityLevelThisFrame = true;
    bool _blnCueLevelWritten = false; // the last level written was a cue's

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
};

#pragma once

#include "LostAudioWatch.h"

#include "platform/audio/IMicrophone.h"
#include "receiver/controls/ConnectionListModel.h"
#include "receiver/controls/ReceiverVUMeterModel.h"
#include "receiver/models/MicrophonePickerModel.h"
#include "receiver/models/OutputPickersModel.h"
#include "receiver/views/HomeMenus.h"
#include "receiver/views/IScreen.h"
#include "receiver/views/ScreenContext.h"
#include "shared/controls/PermissionUtils.h"
#include "shared/interfaces/EventDispatcher.h"
#include "shared/net/ORVUser.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AdvancedSettingsModel;
class AsRunLogModel;
class Event;
class IMicrophoneList;
class NewsroomOutputs;
class IReceiverConnection;
class IReceiverStreamControl;
class ISystemTrayService;
class LostAudioNotifier;
class RemoteControlSocketService;
class UserPictures;

// The receiver's working screen: the microphone picker, the two meters, the connection list,
// the menus and the status line. It finds the connection, the socket service, the tray
// service (when there is one) and the microphones in the ServiceLocator when it is built,
// and raises the bubbling "doLogout" and "close" for the shell. Its lost-audio warning also
// goes to the LostAudioNotifier there, when the window has one.
class HomeViewModel : public QObject, public EventDispatcher, public IScreen
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the navigator")
    Q_PROPERTY(bool built READ built CONSTANT)
    Q_PROPERTY(MicrophonePickerModel* microphones READ microphones CONSTANT)
    Q_PROPERTY(ReceiverVUMeterModel* outgoingMeter READ outgoingMeter CONSTANT)
    Q_PROPERTY(ReceiverVUMeterModel* incomingMeter READ incomingMeter CONSTANT)
    Q_PROPERTY(ConnectionListModel* connections READ connections CONSTANT)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    // The line's two items, each shown on its own so that neither hides the other.
    Q_PROPERTY(QString connectionStatus READ connectionStatus NOTIFY statusChanged)
    Q_PROPERTY(QString socketStatus READ socketStatus NOTIFY statusChanged)
    Q_PROPERTY(bool noAudioWarning READ noAudioWarning NOTIFY noAudioWarningChanged)
    Q_PROPERTY(OutputPickersModel* outputs READ outputs CONSTANT)
    Q_MOC_INCLUDE("receiver/controls/AdvancedSettingsModel.h")
    Q_MOC_INCLUDE("receiver/controls/AsRunLogModel.h")

public:
    static inline const QString CLOSE = QStringLiteral("close");
    static inline const QString NO_MICROPHONE_TEXT =
        QStringLiteral("No microphone detected! Please connect a microphone and restart the app!");
    static inline const QString MICROPHONE_FAILURE_TEXT =
        QStringLiteral("Unable to initialize microphone");
    static inline const QString PERMISSION_TITLE = QStringLiteral("Permission error");
    static inline const QString PERMISSION_TEXT = QStringLiteral(
        "Microphone permission is required to use this app. Please check permissions for this "
        "application in your device settings");
    static inline const QString ERROR_TITLE = QStringLiteral("Error");
    static inline const QString LOST_AUDIO_MESSAGE =
        QStringLiteral("Stopped receiving incoming audio. Please disconnect and reconnect.");
    static inline const QString STATUS_SEPARATOR = QStringLiteral("  |  Remote control socket ");
    // After the connection's status while the sound server is away.
    static inline const QString SOUND_SERVER_LOST_STATUS =
        QStringLiteral("  |  Audio device lost, waiting for the sound server");
    static inline const QString SOCKET_STATUS_PREFIX = QStringLiteral("Remote control socket ");
    static inline const QString CONNECTED_TITLE = QStringLiteral("Tessavo Client Connected!");
    // Asked before what would take the programme's line away, with Cancel the default.
    static inline const QString REMOVE_TITLE = QStringLiteral("Remove reporter");
    static inline const QString REMOVE_ON_AIR_TEXT =
        QStringLiteral("%1 is on air. Remove them and take their audio off air?");
    static inline const QString REMOVE_BUTTON = QStringLiteral("Remove");
    static inline const QString LOG_OUT_TITLE = QStringLiteral("Log out");
    static inline const QString QUIT_TITLE = QStringLiteral("Quit");
    static inline const QString LEAVE_ONE_TEXT =
        QStringLiteral("1 reporter is connected and will be removed.");
    static inline const QString LEAVE_TEXT =
        QStringLiteral("%1 reporters are connected and will be removed.");
    static inline const QString LOG_OUT_BUTTON = QStringLiteral("Log Out");
    static inline const QString QUIT_BUTTON = QStringLiteral("Quit");
    static constexpr double BUFFER_TIME_MAXIMUM = 10;
    static constexpr double BUFFER_TIME_STEP = 0.1;

    // pictures: where the rows find the users' pictures; null shows the default picture.
    HomeViewModel(const ScreenContext& context, QObject* parent = nullptr,
                  UserPictures* pictures = nullptr);
    ~HomeViewModel() override;

    bool built() const { return _built; }
    // The microphone picker; its choice is the cue's source and the outgoing meter's.
    MicrophonePickerModel* microphones() const { return _picker; }
    IMicrophone* microphone() const { return _picker ? _picker->microphone() : nullptr; }
    ReceiverVUMeterModel* outgoingMeter() const { return _outgoingMeter; }
    ReceiverVUMeterModel* incomingMeter() const { return _incomingMeter; }
    ConnectionListModel* connections() const { return _connections; }
    QString status() const { return _status; }
    QString connectionStatus() const { return _connectionStatus; }
    QString socketStatus() const { return _socketStatus; }
    bool noAudioWarning() const { return _watch.warningUp(); }
    // The programme output's picker beside the microphone's; null when the program has no
    // outputs to choose.
    OutputPickersModel* outputs() const { return _outputs; }

    // The menus, built anew at each opening; choose() runs an entry by its text.
    QList<HomeMenuEntry> accountEntries() const;
    QList<HomeMenuEntry> moreEntries() const;
    void choose(const QString& entry);
    // The header's buttons: the menu in the drop-down bubble at the button.
    Q_INVOKABLE void openAccountMenu(QObject* source);
    Q_INVOKABLE void openMoreMenu(QObject* source);

    // The buffer-time dialog's starting value and its Ok.
    Q_INVOKABLE double bufferTime() const;
    Q_INVOKABLE void applyBufferTime(double seconds);
    // The socket dialog's "Start": an empty port text is 0.
    Q_INVOKABLE void startSocket(const QString& portText, const QString& address);

    void saveMicrophoneSelection();
    // Saves the microphone selection and stops following everything.
    void dispose() override;
    // Saves the microphone selection.
    void windowClosing() override { saveMicrophoneSelection(); }

signals:
    void statusChanged();
    void noAudioWarningChanged();
    // The screen shows its dialogs when asked.
    void bufferTimeDialogRequested(double value, double maximum, double step);
    void socketDialogRequested();
    // The window over the settings, loaded; its Ok or Cancel applies them to the connection.
    void advancedSettingsRequested(AdvancedSettingsModel* settings);
    // "As-run log...": the window of the as-run log.
    void asRunLogRequested(AsRunLogModel* log);
    void browserControlRequested();

private:
    void build();
    void followConnection();
    void followRows();
    void checkPermission();
    void handOverMicrophone();
    void rebuildRows();
    void rebuildStatus();
    void followSocket();
    void requestRemoval(const ORVUserPtr& user);
    void confirmLeaving(const QString& entry);
    int connectedReporters() const;
    void showPreview();
    void onNewConnection(const Event& event);
    void onFrame(const Event& event);
    void onLiveDelay(const Event& event);
    void onCueOn();
    void followCueStreams();
    void onSelectionChanged();
    void raiseBubbling(const QString& type);
    void onMicrophoneChosen();
    void openAdvancedSettings();
    void openAsRunLog();

    ScreenContext _context;
    PermissionUtils _permissions;
    bool _built = false;
    bool _disposed = false;
    bool _permitted = false;
    IReceiverConnection* _connection = nullptr;
    IReceiverStreamControl* _streams = nullptr;
    RemoteControlSocketService* _rcsService = nullptr;
    ISystemTrayService* _systrayService = nullptr;
    IMicrophoneList* _microphones = nullptr;
    std::unique_ptr<IMicrophoneList> _ownMicrophones;
    MicrophonePickerModel* _picker = nullptr;
    ReceiverVUMeterModel* _outgoingMeter;
    ReceiverVUMeterModel* _incomingMeter;
    ConnectionListModel* _connections;
    OutputPickersModel* _outputs = nullptr;
    NewsroomOutputs* _newsroomOutputs = nullptr;
    QString _status;
    QString _connectionStatus;
    QString _socketStatus;
    LostAudioWatch _watch;
    LostAudioNotifier* _lostAudioNotifier = nullptr;
    qint64 _lastLatencyUpdateTime = 0;
    bool _frameWatch = false;
    // The settings of the window last opened.
    QPointer<AdvancedSettingsModel> _settings;
    // The as-run log of the window last opened.
    QPointer<AsRunLogModel> _asRunLog;
    bool _followingSocket = false;
};

#pragma once

#include "receiver/controls/ConnectionListModel.h"
#include "receiver/controls/ReceiverVUMeterModel.h"
#include "receiver/views/HomeMenus.h"
#include "receiver/views/IScreen.h"
#include "receiver/views/ScreenContext.h"
#include "shared/interfaces/EventDispatcher.h"
#include "shared/net/ORVUser.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class Event;
class ISystemTrayService;
class RemoteConnection;
class UserPictures;

// The remote's home screen ("remotehome"): the running receiver's connection list in the
// receiver's own rows, the receiver's microphone level and the incoming level of the user on
// air on the receiver's needle meters, the status line, the More and account menus, and an
// alert at every "noReceiver". No microphone of its own, no lost-audio watch, no socket
// control, no preview; a row's mute press only marks its slot. With a tray service it notifies
// of every new user and logs the connection out when an update is about to be installed.
// "Log out" and "Quit" are handed to the shell as the bubbling "doLogout" and "close".
class RemoteHomeViewModel : public QObject, public EventDispatcher, public IScreen
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the program for its connection")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString connectionStatus READ connectionStatus NOTIFY statusChanged)
    Q_PROPERTY(QString socketStatus READ socketStatus CONSTANT)
    Q_PROPERTY(ConnectionListModel* connections READ connections CONSTANT)
    Q_PROPERTY(ReceiverVUMeterModel* outgoingMeter READ outgoingMeter CONSTANT)
    Q_PROPERTY(ReceiverVUMeterModel* incomingMeter READ incomingMeter CONSTANT)

public:
    static inline const QString TITLE = QStringLiteral("Tessavo Remote");
    static inline const QString SOCKET_DISABLED =
        QStringLiteral("  |  Remote control socket disabled");
    static inline const QString SOCKET_DISABLED_ALONE =
        QStringLiteral("Remote control socket disabled");
    static inline const QString NO_RECEIVER_TITLE = QStringLiteral("No Receiver Found!");
    static inline const QString NO_RECEIVER_TEXT =
        QStringLiteral("No running Tessavo Receiver instance was found for your account. "
                       "Please launch the Tessavo Receiver!");
    static inline const QString CLIENT_CONNECTED_TITLE =
        QStringLiteral("Tessavo Client Connected!");
    static inline const QString CLIENT_CONNECTED_TEXT =
        QStringLiteral(" has connected to this receiver instance in position ");
    static inline const QString CLOSE = QStringLiteral("close");

    // What the More menu does; each may be empty.
    struct Actions
    {
        std::function<void()> showApplicationVersion;
        std::function<void()> checkForUpdates;
        bool isDesktop = true;
        bool isIos = false;
    };

    // pictures: where the rows find the users' pictures; null shows the default picture.
    RemoteHomeViewModel(const ScreenContext& context, RemoteConnection& connection, Actions actions,
                        QObject* parent = nullptr, UserPictures* pictures = nullptr);
    ~RemoteHomeViewModel() override;

    QString title() const { return TITLE; }
    QString status() const { return _status; }
    QString connectionStatus() const { return _connectionStatus; }
    QString socketStatus() const { return SOCKET_DISABLED_ALONE; }
    ConnectionListModel* connections() const { return _connections; }
    ReceiverVUMeterModel* outgoingMeter() const { return _outgoingMeter; }
    ReceiverVUMeterModel* incomingMeter() const { return _incomingMeter; }

    // The menus, built anew at each opening; choose() runs an entry by its text.
    QList<HomeMenuEntry> accountEntries() const;
    QList<HomeMenuEntry> moreEntries() const;
    void choose(const QString& entry);
    // The header's buttons: the menu in the drop-down bubble at the button.
    Q_INVOKABLE void openAccountMenu(QObject* source);
    Q_INVOKABLE void openMoreMenu(QObject* source);

    // Stops following the connection, the rows and the frames, and empties the rows; nothing
    // is saved.
    void dispose() override;
    void windowClosing() override {}

signals:
    void statusChanged();

private:
    void followRows();
    // The connection's slots in the rows: a new list when they changed, else the rows' state.
    void showSlots();
    void onNewConnection(const Event& event);
    // The number of the user's slot, as its row shows it.
    int slotNumber(const ORVUserPtr& user) const;
    void onSelectionChanged();
    void onFrame();
    void updateStatus();

    ScreenContext _context;
    RemoteConnection* _connection;
    // The run's tray service, looked up once; none where there is no desktop.
    ISystemTrayService* _tray = nullptr;
    Actions _actions;
    ConnectionListModel* _connections;
    ReceiverVUMeterModel* _outgoingMeter;
    ReceiverVUMeterModel* _incomingMeter;
    QString _status;
    QString _connectionStatus;
    bool _frameWatch = false;
    // Everything the screen hears goes with it.
    std::unique_ptr<QObject> _listening;
};

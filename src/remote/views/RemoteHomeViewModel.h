#pragma once

#include "receiver/views/IScreen.h"
#include "receiver/views/ScreenContext.h"
#include "shared/interfaces/EventDispatcher.h"
#include "shared/net/ORVUser.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class Event;
class ISystemTrayService;
class RemoteConnection;
class RemoteConnectionRow;

// The remote's home screen ("remotehome"): the running receiver's connection list, the
// receiver's microphone level and the incoming level of the user on air, the status line, the
// More and account menus, and an alert at every "noReceiver". No microphone of its own, no
// lost-audio watch, no socket control. With a tray service it notifies of every new user and
// logs the connection out when an update is about to be installed. "Log out" and "Quit" are
// handed to the shell as the bubbling "doLogout" and "close".
class RemoteHomeViewModel : public QObject, public EventDispatcher, public IScreen
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the program for its connection")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QList<QObject*> rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY rowsChanged)
    Q_PROPERTY(double incomingLevel READ incomingLevel NOTIFY levelsChanged)
    Q_PROPERTY(double outgoingLevel READ outgoingLevel NOTIFY levelsChanged)
    Q_PROPERTY(QStringList accountMenuEntries READ accountMenuEntries CONSTANT)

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
    static inline const QString VERSION_INFORMATION = QStringLiteral("Version information");
    static inline const QString CHECK_FOR_UPDATES = QStringLiteral("Check for updates");
    static inline const QString LOG_OUT = QStringLiteral("Log out");
    static inline const QString QUIT = QStringLiteral("Quit");
    static inline const QString CLOSE = QStringLiteral("close");
    static constexpr int MINIMUM_ROWS = 2;

    // What the More menu does; each may be empty.
    struct Actions
    {
        std::function<void()> showApplicationVersion;
        std::function<void()> checkForUpdates;
        bool isDesktop = true;
        bool isIos = false;
    };

    RemoteHomeViewModel(const ScreenContext& context, RemoteConnection& connection, Actions actions,
                        QObject* parent = nullptr);
    ~RemoteHomeViewModel() override;

    QString title() const { return TITLE; }
    QString status() const { return _status; }
    QList<QObject*> rows() const;
    int selectedRow() const;
    double incomingLevel() const { return _incomingLevel; }
    double outgoingLevel() const { return _outgoingLevel; }
    QStringList accountMenuEntries() const;
    // The More menu, built anew at each opening.
    Q_INVOKABLE QStringList moreMenuEntries() const;

    // A tap on a row: its user goes on air at the running receiver.
    Q_INVOKABLE void selectRow(int index);
    Q_INVOKABLE void chooseMoreEntry(const QString& entry);
    Q_INVOKABLE void chooseAccountEntry(const QString& entry);

    // Stops following the connection, the rows and the frames; nothing is saved.
    void dispose() override;
    void windowClosing() override {}

signals:
    void statusChanged();
    void rowsChanged();
    void levelsChanged();

private:
    void rebuildRows();
    void onNewConnection(const Event& event);
    // The number of the user's slot, as its row shows it.
    int slotNumber(const ORVUserPtr& user) const;
    void onRowEvent(const Event& event);
    void onFrame();
    void updateStatus();

    ScreenContext _context;
    RemoteConnection* _connection;
    // The run's tray service, looked up once; none where there is no desktop.
    ISystemTrayService* _tray = nullptr;
    Actions _actions;
    QList<RemoteConnectionRow*> _rows;
    QString _status;
    double _incomingLevel = 0;
    double _outgoingLevel = 0;
    bool _frameWatch = false;
    // Everything the screen hears goes with it.
    std::unique_ptr<QObject> _listening;
};

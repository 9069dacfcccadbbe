#include "RemoteHomeViewModel.h"

#include "RemoteConnectionRow.h"

#include "receiver/events/ConnectionEvent.h"
#include "receiver/events/SystemTrayServiceEvent.h"
#include "receiver/interfaces/ISystemTrayService.h"
#include "receiver/models/ChannelSlot.h"
#include "remote/events/RemoteEvent.h"
#include "remote/net/RemoteConnection.h"
#include "shared/events/LoginEvent.h"
#include "shared/interfaces/IAlertPresenter.h"
#include "shared/interfaces/IFrameClock.h"
#include "shared/utils/ServiceLocator.h"

#include <cmath>

RemoteHomeViewModel::RemoteHomeViewModel(const ScreenContext& context, RemoteConnection& connection,
                                         Actions actions, QObject* parent)
    : QObject(parent), _context(context), _connection(&connection), _actions(std::move(actions)),
      _listening(std::make_unique<QObject>())
{
    QObject* listening = _listening.get();
    _tray = ServiceLocator::getService<ISystemTrayService>();
    // The update ends this copy: leave the media server first; the receiver keeps its users.
    if (_tray)
        _tray->addEventListener(SystemTrayServiceEvent::PREPARING_UPDATE, listening,
                                [this](const Event&) { _connection->logout(); });
    for (const QString& type : {ConnectionEvent::CHANGE, ConnectionEvent::DISCONNECTED})
        connection.addEventListener(type, listening, [this](const Event&) { rebuildRows(); });
    connection.addEventListener(ConnectionEvent::NEW_CONNECTION, listening,
                                [this](const Event& event) { onNewConnection(event); });
    connection.addEventListener(ConnectionEvent::STATUS_CHANGE, listening,
                                [this](const Event&) { updateStatus(); });
    connection.addEventListener(RemoteEvent::NO_RECEIVER, listening, [this](const Event&) {
        _context.alerts.showAlert({NO_RECEIVER_TITLE, NO_RECEIVER_TEXT, {AlertRequest::OK_BUTTON}});
    });
    _context.frameClock.addEventListener(IFrameClock::ENTER_FRAME, listening,
                                         [this](const Event&) { onFrame(); });
    rebuildRows();
    updateStatus();
}

RemoteHomeViewModel::~RemoteHomeViewModel()
{
    dispose();
}

void RemoteHomeViewModel::dispose()
{
    _listening.reset();
    _frameWatch = false;
    for (RemoteConnectionRow* row : std::as_const(_rows))
        row->setSlot({});
}

QList<QObject*> RemoteHomeViewModel::rows() const
{
    QList<QObject*> list;
    for (RemoteConnectionRow* row : _rows)
        list.append(row);
    return list;
}

int RemoteHomeViewModel::selectedRow() const
{
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        if (_rows.at(i)->active())
            return static_cast<int>(i);
    }
    return -1;
}

QStringList RemoteHomeViewModel::accountMenuEntries() const
{
    return _actions.isIos ? QStringList{LOG_OUT} : QStringList{LOG_OUT, QUIT};
}

QStringList RemoteHomeViewModel::moreMenuEntries() const
{
    return _actions.isDesktop ? QStringList{VERSION_INFORMATION, CHECK_FOR_UPDATES} : QStringList{};
}

void RemoteHomeViewModel::selectRow(int index)
{
    if (!_listening || index < 0 || index >= _rows.size())
        return;
    RemoteConnectionRow* row = _rows.at(index);
    if (row->selectable())
        _connection->activateIncomingStream(row->slot()->usrUser());
}

void RemoteHomeViewModel::chooseMoreEntry(const QString& entry)
{
    if (!moreMenuEntries().contains(entry))
        return;
    const auto& action =
        entry == VERSION_INFORMATION ? _actions.showApplicationVersion : _actions.checkForUpdates;
    if (action)
        action();
}

void RemoteHomeViewModel::chooseAccountEntry(const QString& entry)
{
    if (!accountMenuEntries().contains(entry))
        return;
    if (entry == LOG_OUT)
        dispatchEvent(LoginEvent(LoginEvent::DO_LOGOUT, true));
    else
        dispatchEvent(Event(CLOSE, true));
}

void RemoteHomeViewModel::rebuildRows()
{
    if (!_listening)
        return;
    const auto channelSlots = _connection->vChannelSlots();
    const qsizetype wanted = std::max<qsizetype>(MINIMUM_ROWS, channelSlots.size());
    const bool countChanges = wanted != _rows.size();
    while (_rows.size() < wanted) {
        auto* row = new RemoteConnectionRow(static_cast<int>(_rows.size()), this);
        for (const QString& type :
             {ConnectionEvent::ACTIVATE_OUTGOING_STREAM,
              ConnectionEvent::DEACTIVATE_OUTGOING_STREAM,
              ConnectionEvent::ACTIVATE_INCOMING_STREAM,
              ConnectionEvent::DEACTIVATE_INCOMING_STREAM, ConnectionEvent::DISCONNECT})
            row->addEventListener(type, _listening.get(),
                                  [this](const Event& event) { onRowEvent(event); });
        connect(row, &RemoteConnectionRow::changed, this, &RemoteHomeViewModel::rowsChanged);
        _rows.append(row);
    }
    while (_rows.size() > wanted)
        _rows.takeLast()->deleteLater();
    for (qsizetype i = 0; i < _rows.size(); ++i)
        _rows.at(i)->setSlot(channelSlots.value(i));
    if (countChanges)
        emit rowsChanged();
}

void RemoteHomeViewModel::onNewConnection(const Event& event)
{
    rebuildRows();
    const auto* connectionEvent = event.as<ConnectionEvent>();
    const ORVUserPtr user = connectionEvent ? connectionEvent->user() : ORVUserPtr();
    // Reporters the receiver had before this remote started are no news.
    if (_tray && user && !_connection->wasListedAtJoin(user->Id()))
        _tray->showNotification(CLIENT_CONNECTED_TITLE, user->Name() + CLIENT_CONNECTED_TEXT +
                                                            QString::number(slotNumber(user)));
    // The meters move from the first user on.
    _frameWatch = true;
}

int RemoteHomeViewModel::slotNumber(const ORVUserPtr& user) const
{
    for (const auto& slot : _connection->vChannelSlots()) {
        if (slot->usrUser() && slot->usrUser()->Id() == user->Id())
            return slot->numSlotID();
    }
    return static_cast<int>(_connection->vConnectedUsers().size());
}

void RemoteHomeViewModel::onRowEvent(const Event& event)
{
    const auto* connectionEvent = event.as<ConnectionEvent>();
    const ORVUserPtr user = connectionEvent ? connectionEvent->user() : ORVUserPtr();
    if (!user)
        return;
    // A mute press only marks the row's slot: the remote sounds nothing.
    if (event.type() == ConnectionEvent::ACTIVATE_OUTGOING_STREAM)
        _connection->activateOutgoingStream(user);
    else if (event.type() == ConnectionEvent::DEACTIVATE_OUTGOING_STREAM)
        _connection->deactivateOutgoingStream(user);
    else if (event.type() == ConnectionEvent::DISCONNECT)
        _connection->disconnectUser(user);
}

void RemoteHomeViewModel::onFrame()
{
    if (!_frameWatch)
        return;
    // No level given is no level to show.
    const double incoming = _connection->incomingStreamActivityLevel();
    const double in = std::isnan(incoming) ? 0 : incoming;
    const double out = _connection->outgoingSteamActivityLevel();
    if (in == _incomingLevel && out == _outgoingLevel)
        return;
    _incomingLevel = in;
    _outgoingLevel = out;
    emit levelsChanged();
}

void RemoteHomeViewModel::updateStatus()
{
    // The remote never starts its socket.
    const QString connection = _connection->status();
    // No separator in front of the socket's item while the connection says nothing yet.
    const QString line =
        connection.isEmpty() ? SOCKET_DISABLED_ALONE : connection + SOCKET_DISABLED;
    if (line == _status)
        return;
    _status = line;
    emit statusChanged();
}

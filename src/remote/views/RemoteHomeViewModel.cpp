/*
 * Drives the remote home screen between the connection, the row list, two level meters and the
 * tray. Connection events rebuild or refresh the rows and the status line; row events and
 * selections go back to the connection as commands, whose effect shows when the connection reports
 * it. Frames feed the meters and delay graphs once a new connection has been reported. The
 * listeners added here hang on one context object, _listening, which dispose() destroys first.
 */
#include "RemoteHomeViewModel.h"

#include "platform/time/Clock.h"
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

#include <algorithm>
#include <cmath>

// _actions must be declared before the meters: members are initialised in declaration order, and
// the meters read isDesktop from _actions because the parameter has been moved from.
RemoteHomeViewModel::RemoteHomeViewModel(const ScreenContext& context, RemoteConnection& connection,
                                         Actions actions, QObject* parent, UserPictures* pictures)
    : QObject(parent), _context(context), _connection(&connection), _actions(std::move(actions)),
      _connections(new ConnectionListModel(this)),
      _outgoingMeter(new ReceiverVUMeterModel(context.clock, _actions.isDesktop, this)),
      _incomingMeter(new ReceiverVUMeterModel(context.clock, _actions.isDesktop, this)),
      _listening(std::make_unique<QObject>())
{
    _connections->setPictures(pictures);
    QObject* listening = _listening.get();
    _tray = ServiceLocator::getService<ISystemTrayService>();
    // The update ends this copy: leave the media server first; the receiver keeps its users.
    if (_tray)
        _tray->addEventListener(SystemTrayServiceEvent::PREPARING_UPDATE, listening,
                                [this](const Event&) { _connection->logout(); });
    // The connection raises DISCONNECTED after the slot has gone and NEW_CONNECTION after it is in
    // place, so showSlots() reads a finished list.
    for (const QString& type : {ConnectionEvent::CHANGE, ConnectionEvent::DISCONNECTED})
        connection.addEventListener(type, listening, [this](const Event&) { showSlots(); });
    connection.addEventListener(ConnectionEvent::NEW_CONNECTION, listening,
                                [this](const Event& event) { onNewConnection(event); });
    connection.addEventListener(ConnectionEvent::STATUS_CHANGE, listening,
                                [this](const Event&) { updateStatus(); });
    connection.addEventListener(RemoteEvent::NO_RECEIVER, listening, [this](const Event&) {
        _context.alerts.showAlert({NO_RECEIVER_TITLE, NO_RECEIVER_TEXT, {AlertRequest::OK_BUTTON}});
    });
    _context.frameClock.addEventListener(IFrameClock::ENTER_FRAME, listening,
                                         [this](const Event&) { onFrame(); });
    followRows();
    // The connection may have users and a status already, and the listeners tell only of later
    // changes.
    showSlots();
    updateStatus();
}

RemoteHomeViewModel::~RemoteHomeViewModel()
{
    dispose();
}

void RemoteHomeViewModel::dispose()
{
    // This comes first, so that clearing the selection and the rows below reaches no handler and
    // sends the connection no command.
    _listening.reset();
    _frameWatch = false;
    // The rows let go of the connection's slots, and nobody shows as chosen.
    _connections->setSelectedIndex(-1);
    _connections->rebuild({});
    _outgoingMeter->dispose();
    _incomingMeter->dispose();
}

void RemoteHomeViewModel::followRows()
{
    // The remote steers the running receiver's cues and removals; a mute press only marks the
    // row's slot, since the remote sounds nothing.
    const auto follow = [this](const QString& type,
                               void (RemoteConnection::*command)(const ORVUserPtr&)) {
        _connections->addEventListener(type, _listening.get(), [this, command](const Event& e) {
            const auto* connectionEvent = e.as<ConnectionEvent>();
            if (connectionEvent && connectionEvent->user())
                (_connection->*command)(connectionEvent->user());
        });
    };
    follow(ConnectionEvent::ACTIVATE_OUTGOING_STREAM, &RemoteConnection::activateOutgoingStream);
    follow(ConnectionEvent::DEACTIVATE_OUTGOING_STREAM,
           &RemoteConnection::deactivateOutgoingStream);
    // The row is not removed here: it goes when the connection raises DISCONNECTED and showSlots()
    // finds its slot gone.
    follow(ConnectionEvent::DISCONNECT, &RemoteConnection::disconnectUser);
    connect(_connections, &ConnectionListModel::selectedIndexChanged, _listening.get(),
            [this] { onSelectionChanged(); });
}

void RemoteHomeViewModel::showSlots()
{
    const auto channelSlots = _connection->vChannelSlots();
    const int shown = _connections->rowCount();
    // Slots are compared by pointer and in order, so a reordered list counts as changed. With a
    // minimum of, say, 4 rows and 2 slots, rows 0 and 1 must hold those slots and rows 2 and 3 no
    // user; a third slot fails the test at row 2 and leads to rebuild().
    bool same =
        shown == std::max<qsizetype>(ConnectionListModel::MINIMUM_ROWS, channelSlots.size());
    for (int i = 0; same && i < shown; ++i) {
        const auto slot = _connections->slotAt(i);
        same = i < channelSlots.size() ? slot == channelSlots.at(i) : !slot->usrUser();
    }
    if (same)
        _connections->refresh();
    else
        _connections->rebuild(channelSlots);
}

QList<HomeMenuEntry> RemoteHomeViewModel::accountEntries() const
{
    return HomeMenus::accountEntries(_actions.isIos);
}

QList<HomeMenuEntry> RemoteHomeViewModel::moreEntries() const
{
    if (!_actions.isDesktop)
        return {};
    return {{HomeMenus::VERSION_INFORMATION}, {HomeMenus::CHECK_FOR_UPDATES}};
}

void RemoteHomeViewModel::openAccountMenu(QObject* source)
{
    HomeMenus::showDropdown(accountEntries(), source, this,
                            [this](const QString& entry) { choose(entry); });
}

void RemoteHomeViewModel::openMoreMenu(QObject* source)
{
    HomeMenus::showDropdown(moreEntries(), source, this,
                            [this](const QString& entry) { choose(entry); });
}

void RemoteHomeViewModel::choose(const QString& entry)
{
    // Only an entry that its menu offers now is carried out; off the desktop moreEntries() is
    // empty, so its entries do nothing here.
    const auto offers = [&entry](const QList<HomeMenuEntry>& entries) {
        return std::any_of(entries.cbegin(), entries.cend(),
                           [&entry](const HomeMenuEntry& e) { return e.text == entry; });
    };
    if (offers(moreEntries())) {
        // offers() has limited the entry to the two of moreEntries(), so anything but the version
        // is the update check.
        const auto& action = entry == HomeMenus::VERSION_INFORMATION
                                 ? _actions.showApplicationVersion
                                 : _actions.checkForUpdates;
        if (action)
            action();
    } else if (offers(accountEntries())) {
        if (entry == HomeMenus::LOG_OUT)
            dispatchEvent(LoginEvent(LoginEvent::DO_LOGOUT, true));
        else
            dispatchEvent(Event(CLOSE, true));
    }
}

void RemoteHomeViewModel::onNewConnection(const Event& event)
{
    showSlots();
    const auto* connectionEvent = event.as<ConnectionEvent>();
    // If the receiver listed A and B at the join, those two load without a notification and a
    // later C gets one. The join list is not changed afterwards, so A coming back is not announced
    // either.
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
    // No slot has the user: the count of connected users stands in, which is the place of one just
    // added at the end.
    return static_cast<int>(_connection->vConnectedUsers().size());
}

void RemoteHomeViewModel::onSelectionChanged()
{
    // A row tapped, or the on-air row shown as selected: only a user not yet on air moves.
    const auto slot = _connections->slotAt(_connections->selectedIndex());
    // Without the on-air test, showing the on-air row as selected would send the connection a
    // command for a user already on air.
    if (slot && slot->usrUser() && !slot->blnActive())
        _connection->activateIncomingStream(slot->usrUser());
}

void RemoteHomeViewModel::onFrame()
{
    // Set by a new connection; it stays set when users leave, until dispose() clears it.
    if (!_frameWatch)
        return;
    // No level given is no level to show.
    const double incoming = _connection->incomingStreamActivityLevel();
    // NaN stands for no level; the outgoing level needs no such test, as its getter gives 0 when
    // no number was written.
    _incomingMeter->setVolume(std::isnan(incoming) ? 0 : incoming);
    _outgoingMeter->setVolume(_connection->outgoingSteamActivityLevel());
    // The rows' delay graphs move on while nothing is measured too.
    _connections->sampleDelays(_context.clock.monotonicMs());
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
    // Both values are set before the signal, so its listeners read a matching pair.
    _status = line;
    _connectionStatus = connection;
    emit statusChanged();
}

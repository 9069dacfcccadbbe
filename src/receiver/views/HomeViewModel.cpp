/*
 * Connects the receiver's working screen to the services behind it. Events from the connection
 * become changes to the rows, the meters and the status line, while events raised by the rows and
 * entries picked in the menus go back as calls on the connection, the socket service or the tray
 * service. The constructor makes the models and runs build(), which needs a microphone in the
 * picker before it looks up the connection. From the first new connection on, a frame listener
 * drives the incoming meter, the delay graphs and the lost-audio watch. dispose() saves the
 * microphone choice and takes the screen off its event sources.
 */
#include "HomeViewModel.h"

#include "platform/audio/IMicrophone.h"
#include "platform/audio/IMicrophoneList.h"
#include "platform/audio/MicrophoneList.h"
#include "platform/time/Clock.h"
#include "receiver/Preferences.h"
#include "receiver/controls/AdvancedSettingsModel.h"
#include "receiver/controls/AsRunLogModel.h"
#include "receiver/controls/ConnectionListModel.h"
#include "receiver/controls/ReceiverVUMeterModel.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/events/SystemTrayServiceEvent.h"
#include "receiver/interfaces/IBrowserControl.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/interfaces/IReceiverStreamControl.h"
#include "receiver/interfaces/ISystemTrayService.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/net/CueMicrophone.h"
#include "receiver/services/LostAudioNotifier.h"
#include "receiver/services/NewsroomOutputs.h"
#include "receiver/services/RemoteControlSocketService.h"
#include "receiver/views/HomeMenus.h"
#include "shared/events/LoginEvent.h"
#include "shared/interfaces/IAlertPresenter.h"
#include "shared/interfaces/IFrameClock.h"
#include "shared/utils/Platform.h"
#include "shared/utils/ServiceLocator.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcHome, "tessavo.home")

HomeViewModel::HomeViewModel(const ScreenContext& context, QObject* parent, UserPictures* pictures)
    : QObject(parent), _context(context), _permissions(context.alerts),
      _outgoingMeter(new ReceiverVUMeterModel(context.clock, Platform::isDesktop(), this)),
      _incomingMeter(new ReceiverVUMeterModel(context.clock, Platform::isDesktop(), this)),
      _connections(new ConnectionListModel(this))
{
    // Set before build(), which fills the rows for the first time through rebuildRows().
    _connections->setPictures(pictures);
    _newsroomOutputs = ServiceLocator::getService<NewsroomOutputs>();
    if (_newsroomOutputs) {
        // _outputs stays null without the service, and QML reads that as having no outputs to
        // offer.
        _outputs = new OutputPickersModel(*_newsroomOutputs, this);
        connect(_newsroomOutputs, &NewsroomOutputs::soundServerLostChanged, this,
                &HomeViewModel::rebuildStatus);
    }
    build();
}

HomeViewModel::~HomeViewModel()
{
    // Runs while the members still exist. The child models are deleted later, by the QObject
    // destructor.
    dispose();
}

// Runs once, from the constructor. The order counts: the picker comes first, then the connection,
// then the listeners on it, and only then the first fill of the rows and the permission check.
void HomeViewModel::build()
{
    _systrayService = ServiceLocator::getService<ISystemTrayService>();
    if (_systrayService)
        _systrayService->addEventListener(SystemTrayServiceEvent::PREPARING_UPDATE, this,
                                          [this](const Event&) {
                                              // Read when the event arrives, not now: _connection
                                              // is still null at this point and is set further
                                              // down.
                                              if (_connection)
                                                  _connection->logout();
                                          });
    _lostAudioNotifier = ServiceLocator::getService<LostAudioNotifier>();
    _microphones = ServiceLocator::getService<IMicrophoneList>();
    if (!_microphones) {
        // Without a shared list in the locator the screen makes its own and keeps it alive.
        // _microphones points at whichever of the two is in use.
        _ownMicrophones = std::make_unique<MicrophoneList>(_context.clock);
        _microphones = _ownMicrophones.get();
    }
    _picker = new MicrophonePickerModel(*_microphones, this);
    // Connected before the fill, so a choice signalled during it reaches onMicrophoneChosen().
    // handOverMicrophone() then does nothing, because _connection is still null.
    connect(_picker, &MicrophonePickerModel::microphoneChosen, this,
            &HomeViewModel::onMicrophoneChosen);
    _picker->fill(Preferences::lastMicrophoneSelected());
    // Without a microphone the screen stays half built: _built is false and _connection, _streams
    // and _rcsService remain null. The methods QML can still call therefore have to test these
    // pointers.
    if (_picker->isEmpty()) {
        _context.alerts.showAlert({ERROR_TITLE, NO_MICROPHONE_TEXT});
        return;
    }
    _built = true;
    _connection = ServiceLocator::getService<IReceiverConnection>();
    // The stream controls are an optional side of the same connection object. The cast gives null
    // when the connection does not offer them, or when there is no connection, so each use of
    // _streams tests it.
    _streams = dynamic_cast<IReceiverStreamControl*>(_connection);
    followConnection();
    followRows();
    rebuildRows();
    showPreview();
    checkPermission();
    _rcsService = ServiceLocator::getService<RemoteControlSocketService>();
    followSocket();
    rebuildStatus();
}

void HomeViewModel::followSocket()
{
    // Also a socket started before this screen (the command line's) or stopped elsewhere.
    if (!_rcsService || _followingSocket)
        return;
    // Set once and not cleared, so a later call from startSocket() does not add a second CHANGE
    // listener.
    _followingSocket = true;
    _rcsService->addEventListener(RemoteControlSocketService::CHANGE, this,
                                  [this](const Event&) { rebuildStatus(); });
}

void HomeViewModel::onMicrophoneChosen()
{
    // A meter left without a microphone is stopped here, since handOverMicrophone() may return
    // before it touches the meter.
    if (!_picker->microphone())
        _outgoingMeter->stop();
    handOverMicrophone();
}

void HomeViewModel::handOverMicrophone()
{
    // Both a new choice and a granted permission lead here, in either order. A choice made before
    // the grant stops at this test, and the grant then hands over whatever the picker holds at
    // that time.
    if (!_connection || !_permitted)
        return;
    if (_streams)
        _streams->setMicMicrophone(microphone());
    // May pass null, which takes the previous microphone away from the meter.
    _outgoingMeter->setMicrophone(microphone());
    if (microphone())
        CueMicrophone::prepare(*microphone());
}

void HomeViewModel::checkPermission()
{
    // The system asks for the default device's permission; without one, for the chosen one.
    IMicrophone* device = _picker->defaultDevice();
    if (!device)
        device = _picker->microphone();
    const auto permitted = [this] {
        // Set before the call, because handOverMicrophone() returns at once while it is false. It
        // stays false if the permission callback does not run.
        _permitted = true;
        handOverMicrophone();
    };
    // With neither a default nor a chosen device there is nothing to ask permission for, so it
    // counts as granted.
    if (!device)
        permitted();
    else
        _permissions.checkMicrophonePermission(device, permitted);
}

void HomeViewModel::followConnection()
{
    if (!_connection)
        return;
    // Naming this as the listener's context is what lets dispose() remove all of these with a
    // single removeEventListenersOf(this).
    auto follow = [this](const QString& type, EventListener listener) {
        _connection->addEventListener(type, this, std::move(listener));
    };
    // A plain change refreshes the existing rows; a user coming or going rebuilds them from the
    // connection's slots.
    follow(ConnectionEvent::CHANGE, [this](const Event&) { _connections->refresh(); });
    follow(ConnectionEvent::STATUS_CHANGE, [this](const Event&) { rebuildStatus(); });
    follow(ConnectionEvent::NEW_CONNECTION, [this](const Event& e) { onNewConnection(e); });
    follow(ConnectionEvent::DISCONNECTED, [this](const Event&) { rebuildRows(); });
    // Switching a cue on also has to report a missing microphone, so it goes through onCueOn();
    // switching one off only needs the meter brought in line.
    follow(ConnectionEvent::ACTIVATED_OUTGOING_STREAM, [this](const Event&) { onCueOn(); });
    follow(ConnectionEvent::DEACTIVATED_OUTGOING_STREAM,
           [this](const Event&) { followCueStreams(); });
    follow(ConnectionEvent::LIVE_DELAY_UPDATED, [this](const Event& e) { onLiveDelay(e); });
    follow(ConnectionEvent::PREVIEW_CHANGED, [this](const Event&) { showPreview(); });
}

void HomeViewModel::showPreview()
{
    // Without stream controls the rows are told that no preview is possible and that nobody is
    // being previewed.
    _connections->setPreview(_streams && _streams->canPreview(),
                             _streams ? _streams->previewedUser() : nullptr);
}

void HomeViewModel::followRows()
{
    // Ties a row's event to the connection method that carries it out. The method pointer is
    // captured by value, as it must outlive this call, and an event without a user is dropped.
    auto follow = [this](const QString& type,
                         void (IReceiverConnection::*call)(const ORVUserPtr&)) {
        _connections->addEventListener(type, this, [this, call](const Event& event) {
            const auto* connectionEvent = event.as<ConnectionEvent>();
            if (_connection && connectionEvent && connectionEvent->user())
                (_connection->*call)(connectionEvent->user());
        });
    };
    follow(ConnectionEvent::ACTIVATE_OUTGOING_STREAM, &IReceiverConnection::activateOutgoingStream);
    follow(ConnectionEvent::DEACTIVATE_OUTGOING_STREAM,
           &IReceiverConnection::deactivateOutgoingStream);
    follow(ConnectionEvent::DEACTIVATE_INCOMING_STREAM, &IReceiverConnection::muteUser);
    follow(ConnectionEvent::ACTIVATE_INCOMING_STREAM, &IReceiverConnection::unmuteUser);
    // Not tied straight to disconnectUser(): requestRemoval() first asks when the user is on air.
    _connections->addEventListener(ConnectionEvent::DISCONNECT, this, [this](const Event& e) {
        if (const auto* connectionEvent = e.as<ConnectionEvent>())
            requestRemoval(connectionEvent->user());
    });
    // Both preview events share this. A start passes the event's user and an end passes null,
    // though the end event must name a user too or it is ignored.
    const auto preview = [this](const Event& event, bool start) {
        const auto* connectionEvent = event.as<ConnectionEvent>();
        if (_streams && connectionEvent && connectionEvent->user())
            _streams->previewUser(start ? connectionEvent->user() : nullptr);
    };
    _connections->addEventListener(ConnectionEvent::PREVIEW_INCOMING_STREAM, this,
                                   [preview](const Event& event) { preview(event, true); });
    _connections->addEventListener(ConnectionEvent::END_PREVIEW, this,
                                   [preview](const Event& event) { preview(event, false); });
    connect(_connections, &ConnectionListModel::selectedIndexChanged, this,
            &HomeViewModel::onSelectionChanged);
}

void HomeViewModel::rebuildRows()
{
    // Without a connection an empty list clears the rows.
    _connections->rebuild(_connection ? _connection->vChannelSlots()
                                      : QList<std::shared_ptr<ChannelSlot>>());
}

void HomeViewModel::rebuildStatus()
{
    // The whole line is built from the current state on each call, so any source of a change can
    // call this without saying what changed.
    QString connection = _connection ? _connection->status() : QString();
    if (_newsroomOutputs && _newsroomOutputs->soundServerLost())
        connection += SOUND_SERVER_LOST_STATUS;
    const QString socket = _rcsService ? _rcsService->status() : QString();
    QString line = connection;
    // No separator in front of the socket's item while the connection says nothing yet.
    if (!socket.isEmpty())
        line += (connection.isEmpty() ? SOCKET_STATUS_PREFIX : STATUS_SEPARATOR) + socket;
    // Sources may report without a visible difference, and QML is only notified when the line
    // differs. With the connection at "Ready" and the socket at "on", the line is "Ready  |
    // Remote control socket on"; with an empty connection status it is "Remote control socket on".
    if (line == _status)
        return;
    _status = line;
    _connectionStatus = connection;
    // The socket's item is shown on its own, so it carries the prefix without the separator and is
    // empty when the service says nothing.
    _socketStatus = socket.isEmpty() ? QString() : SOCKET_STATUS_PREFIX + socket;
    emit statusChanged();
}

void HomeViewModel::onNewConnection(const Event& event)
{
    // Comes first and does not depend on the event's type or on the tray service, which only
    // matter for the notification.
    rebuildRows();
    const auto* connectionEvent = event.as<ConnectionEvent>();
    if (_systrayService && connectionEvent && connectionEvent->user())
        _systrayService->showNotification(
            CONNECTED_TITLE, u"%1 has connected to this receiver instance in position %2"_s
                                 .arg(connectionEvent->user()->Name())
                                 .arg(_connection->vConnectedUsers().size()));
    // std::exchange sets the flag and returns its old value, so only the first connection adds the
    // frame listener. It then stays until dispose(), also when all users have left.
    if (!std::exchange(_frameWatch, true))
        _context.frameClock.addEventListener(IFrameClock::ENTER_FRAME, this,
                                             [this](const Event& frame) { onFrame(frame); });
}

void HomeViewModel::onFrame(const Event& event)
{
    // Cue streams also go with their users and by a remote's hand, without an event here.
    followCueStreams();
    // _connection needs no test here: the frame listener is added only by onNewConnection(), which
    // the connection's own event calls. The one reading serves both the meter and the watch, so
    // they judge the same level.
    const double level = _connection->incomingStreamActivityLevel();
    _incomingMeter->setVolume(level);
    // The delay graphs move on while nothing is measured too.
    _connections->sampleDelays(_context.clock.monotonicMs());
    const auto active = _connection->activeChannelSlot();
    // The watch reports a change, not a state, so the message, the style and the notifier are
    // touched once when the warning goes up and once when it clears. The event's data is handed
    // over as a number.
    switch (_watch.frame(event.data().toDouble(), active.get(), level)) {
    case LostAudioWatch::Change::Raised:
        _incomingMeter->setStyleName(ReceiverVUMeterModel::ERROR_STYLE_NAME);
        emit noAudioWarningChanged();
        // The double quotes are part of the message that is sent.
        _connection->sendMessage(u'"' + LOST_AUDIO_MESSAGE + u'"');
        if (_lostAudioNotifier)
            _lostAudioNotifier->warningRaised(
                active && active->usrUser() ? active->usrUser()->Name() : QString());
        break;
    case LostAudioWatch::Change::Cleared:
        _incomingMeter->setStyleName({});
        emit noAudioWarningChanged();
        if (_lostAudioNotifier)
            _lostAudioNotifier->warningCleared();
        break;
    case LostAudioWatch::Change::None:
        break;
    }
}

void HomeViewModel::onLiveDelay(const Event& event)
{
    // Done before the preference is tested, so the delay graphs get the new value even when
    // latencies are not sent to users.
    _connections->sampleDelays(_context.clock.monotonicMs());
    if (!Preferences::sendLatency())
        return;
    const qint64 now = _context.clock.monotonicMs();
    // The period is in seconds and the clock in milliseconds. With a period of 5 and a last update
    // at 10000, a call at 15000 still returns and one at 15001 goes on.
    if (now - _lastLatencyUpdateTime <= Preferences::latencyUpdatePeriod() * 1000)
        return;
    const auto active = _connection->activeChannelSlot();
    const auto* connectionEvent = event.as<ConnectionEvent>();
    // Only the user on the active slot is told a latency, and only on an event about that same
    // user.
    if (_streams && active && active->usrUser() && connectionEvent &&
        connectionEvent->user() == active->usrUser())
        _streams->sendLatencyToUser(active->usrUser(), active->numDelay());
    _lastLatencyUpdateTime = now;
}

void HomeViewModel::onCueOn()
{
    // Brings the meter in line with the picker before the test, so a missing microphone is also
    // taken off the meter.
    _outgoingMeter->setMicrophone(microphone());
    if (!microphone()) {
        _context.alerts.showAlert({ERROR_TITLE, MICROPHONE_FAILURE_TEXT});
        return;
    }
    followCueStreams();
}

void HomeViewModel::followCueStreams()
{
    // The cue meter shows what the cue streams carry: it runs while one goes out.
    const bool out = _streams && _streams->outgoingStreamCount() > 0 && microphone();
    // This runs on every frame, so the meter is started or stopped only when its sampling state
    // differs from what the streams call for.
    if (out == _outgoingMeter->isSampling())
        return;
    if (out) {
        _outgoingMeter->setMicrophone(microphone());
        _outgoingMeter->start();
    } else {
        _outgoingMeter->stop();
    }
}

void HomeViewModel::onSelectionChanged()
{
    // The slot is null when the index has no row. Selecting a row puts its user on the active
    // slot, and selecting the one already active does nothing.
    const auto slot = _connections->slotAt(_connections->selectedIndex());
    if (_connection && slot && slot->usrUser() && !slot->blnActive())
        _connection->activateIncomingStream(slot->usrUser());
}

QList<HomeMenuEntry> HomeViewModel::accountEntries() const
{
    return HomeMenus::accountEntries(Platform::isIOS());
}

QList<HomeMenuEntry> HomeViewModel::moreEntries() const
{
    const bool listening = _rcsService && _rcsService->isListening();
    QList<HomeMenuEntry> entries = HomeMenus::moreEntries(listening, Platform::isDesktop());
    // Added only while the service is registered. choose() looks it up again, as it may have gone
    // since the menu opened.
    if (ServiceLocator::getService<IBrowserControl>())
        entries << HomeMenuEntry{HomeMenus::BROWSER_CONTROL};
    return entries;
}

void HomeViewModel::openAccountMenu(QObject* source)
{
    HomeMenus::showDropdown(accountEntries(), source, this,
                            [this](const QString& entry) { choose(entry); });
}

void HomeViewModel::openMoreMenu(QObject* source)
{
    HomeMenus::showDropdown(moreEntries(), source, this,
                            [this](const QString& entry) { choose(entry); });
}

void HomeViewModel::requestRemoval(const ORVUserPtr& user)
{
    if (!_connection || !user)
        return;
    // Only the user on the active slot needs a confirmation; anyone else, or anyone while no slot
    // is active, is disconnected at once.
    const auto onAir = _connection->activeChannelSlot();
    if (!onAir || onAir->usrUser() != user) {
        _connection->disconnectUser(user);
        return;
    }
    // Taking the line on air off by a slip of the mouse or the keyboard costs the programme.
    _context.alerts.showAlert({REMOVE_TITLE,
                               REMOVE_ON_AIR_TEXT.arg(user->Name()),
                               {AlertRequest::CANCEL_BUTTON, REMOVE_BUTTON},
                               0,
                               AlertRequest::CANCEL_BUTTON},
                              this, [this, user](const QString& button) {
                                  // The user is captured by value, so the answer applies to the
                                  // person named in the question, whatever is selected by then.
                                  if (_connection && button == REMOVE_BUTTON)
                                      _connection->disconnectUser(user);
                              });
}

int HomeViewModel::connectedReporters() const
{
    // Zero means that leaving removes nobody, either because nobody is connected or because this
    // connection keeps its users. confirmLeaving() then skips the question.
    if (!_connection || !_connection->removesUsersOnLeaving())
        return 0;
    return int(_connection->vConnectedUsers().size());
}

void HomeViewModel::confirmLeaving(const QString& entry)
{
    const int reporters = connectedReporters();
    const bool logout = entry == HomeMenus::LOG_OUT;
    // Captures logout by value: the alert may call this after confirmLeaving() has returned.
    const auto leave = [this, logout] {
        if (logout) {
            raiseBubbling(LoginEvent::DO_LOGOUT);
        } else {
            saveMicrophoneSelection();
            raiseBubbling(CLOSE);
        }
    };
    if (reporters == 0) {
        leave();
        return;
    }
    const QString button = logout ? LOG_OUT_BUTTON : QUIT_BUTTON;
    // One reporter has a text of its own; 3 gives "3 reporters are connected and will be removed."
    const QString text = (reporters == 1 ? LEAVE_ONE_TEXT : LEAVE_TEXT.arg(reporters));
    _context.alerts.showAlert({logout ? LOG_OUT_TITLE : QUIT_TITLE,
                               text,
                               {AlertRequest::CANCEL_BUTTON, button},
                               0,
                               AlertRequest::CANCEL_BUTTON},
                              this, [button, leave](const QString& answer) {
                                  if (answer == button)
                                      leave();
                              });
}

// Compares the entry's text with the menu constants. Text that matches none of them does nothing.
void HomeViewModel::choose(const QString& entry)
{
    if (entry == HomeMenus::LOG_OUT || entry == HomeMenus::QUIT) {
        confirmLeaving(entry);
    } else if (entry == HomeMenus::BUFFER_TIME) {
        emit bufferTimeDialogRequested(bufferTime(), BUFFER_TIME_MAXIMUM, BUFFER_TIME_STEP);
    } else if (entry == HomeMenus::START_SOCKET) {
        // The menu was built when it opened, and the socket may have been started since.
        if (!_rcsService || !_rcsService->isListening())
            emit socketDialogRequested();
    } else if (entry == HomeMenus::STOP_SOCKET) {
        if (_rcsService)
            _rcsService->closeSockets();
    } else if (entry == HomeMenus::ADVANCED_SETTINGS) {
        openAdvancedSettings();
    } else if (entry == HomeMenus::AS_RUN_LOG) {
        openAsRunLog();
    } else if (entry == HomeMenus::BROWSER_CONTROL) {
        if (ServiceLocator::getService<IBrowserControl>())
            emit browserControlRequested();
    } else if (entry == HomeMenus::VERSION_INFORMATION) {
        if (_systrayService)
            _systrayService->showApplicationVersion();
    } else if (entry == HomeMenus::CHECK_FOR_UPDATES) {
        if (_systrayService)
            _systrayService->checkForUpdates();
    }
}

double HomeViewModel::bufferTime() const
{
    return _streams ? _streams->incomingStreamBufferTime() : 0;
}

void HomeViewModel::applyBufferTime(double seconds)
{
    // Keeps the value within the dialog's range: 12.5 becomes 10 and -1 becomes 0.
    if (_streams)
        _streams->setIncomingStreamBufferTime(std::clamp(seconds, 0.0, BUFFER_TIME_MAXIMUM));
}

void HomeViewModel::startSocket(const QString& portText, const QString& address)
{
    if (!_rcsService)
        return;
    followSocket();
    bool ok = true;
    // Text that is not a number becomes -1, while "70000" parses and is passed on as it is. Empty
    // text skips the parse and leaves ok true, so 0 is passed.
    const int port = portText.isEmpty() ? 0 : portText.toInt(&ok, 10);
    QString error;
    // A port out of range is refused by the service, which stays disabled.
    if (!_rcsService->listen(ok ? port : -1, address, &error))
        qCDebug(lcHome) << "Remote control socket not started:" << error;
    // Refreshed here as well, so the line is right after a refused start whether or not the
    // service raises CHANGE.
    rebuildStatus();
}

void HomeViewModel::openAsRunLog()
{
    // The last window is gone: it closed before this one could be asked for.
    delete _asRunLog.data();
    // The QPointer empties itself when its object is deleted, and deleting null is harmless, so
    // the first opening needs no special case.
    _asRunLog = new AsRunLogModel(this);
    emit asRunLogRequested(_asRunLog);
}

void HomeViewModel::openAdvancedSettings()
{
    // The last window is gone: it closed before this one could be asked for.
    delete _settings.data();
    _settings = new AdvancedSettingsModel(_context.alerts, this);
    // Loaded before the signal goes out, so the window opens on filled-in settings.
    _settings->load();
    // The connection goes away with the model, so reopening the window does not make
    // updateSettings() run twice.
    connect(_settings, &AdvancedSettingsModel::closed, this, [this] {
        if (_connection)
            _connection->updateSettings();
    });
    emit advancedSettingsRequested(_settings);
}

void HomeViewModel::saveMicrophoneSelection()
{
    // Without a finished build or a selected name the stored preference is left alone, not
    // overwritten with an empty one.
    if (_built && !_picker->selectedName().isEmpty())
        Preferences::setLastMicrophoneSelected(_picker->selectedName());
}

void HomeViewModel::raiseBubbling(const QString& type)
{
    // A logout travels as a LoginEvent and everything else as a plain Event; true makes either one
    // bubble up to the shell.
    if (type == LoginEvent::DO_LOGOUT)
        dispatchEvent(LoginEvent(type, true));
    else
        dispatchEvent(Event(type, true));
}

void HomeViewModel::dispose()
{
    // The navigator and the destructor both call this, and the second call must not touch sources
    // that may be gone.
    if (_disposed)
        return;
    // Must come before the picker is disposed, since it reads the selected name from it.
    saveMicrophoneSelection();
    _disposed = true;
    if (_lostAudioNotifier)
        _lostAudioNotifier->warningCleared();
    // Every listener names this screen as its context.
    for (IEventDispatcher* source : std::initializer_list<IEventDispatcher*>{
             _connection, _rcsService, _systrayService, &_context.frameClock, _connections}) {
        // Some sources are null when their service was not found or the build stopped early.
        if (source)
            source->removeEventListenersOf(this);
    }
    // The rows also have a Qt signal connected in followRows(), which removing event listeners
    // does not cover.
    disconnect(_connections, nullptr, this, nullptr);
    // The picker is a child, deleted only after the members, _ownMicrophones among them, so it is
    // disposed while its list still exists.
    if (_picker)
        _picker->dispose();
    _outgoingMeter->dispose();
    _incomingMeter->dispose();
    // Last, this drops the listeners others have put on the screen itself.
    removeEventListeners();
}

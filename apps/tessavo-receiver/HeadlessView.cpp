/*
 * Stands in for the screens by turning what the shell reports into log lines. connectionReady()
 * does most of the work: for each new connection it passes the connection and its socket service
 * on, listens for status, users, cues and resets, and opens the requested socket. _onAirId and
 * _lastSocketStatus remember what was logged last, so that repeated events add no repeated lines.
 * A failed lookup and the end of the application both go to the exit function, with different
 * codes.
 */
#include "HeadlessView.h"

#include "apps/program/HeadlessLog.h"

#include "receiver/events/ConnectionEvent.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/services/RemoteControlSocketService.h"

using namespace Qt::Literals::StringLiterals;

HeadlessView::HeadlessView(const HeadlessLog& log, std::optional<SocketAddress> socket,
                           std::function<void(int)> exit)
    : _log(log), _socket(std::move(socket)), _exit(std::move(exit))
{
}

HeadlessView::~HeadlessView() = default;

void HeadlessView::dimScreen(const QString& message)
{
    _log.write(u"shell"_s, message);
}

// The line dimScreen() wrote stays in the log, so there is nothing to take back.
void HeadlessView::undimScreen() {}

void HeadlessView::showHomeScreen()
{
    _log.write(u"shell"_s, u"owner found, waiting for the region"_s);
}

void HeadlessView::popToLoginScreen()
{
    _log.write(u"shell"_s, u"logged out"_s);
}

void HeadlessView::connectionReady(IReceiverConnection& connection,
                                   RemoteControlSocketService& socketService)
{
    // Both go with the shell's next replacement, and their listeners with them.
    _onAirId.clear();
    // Runs before the socket listens below, so a handler for own requests set in this callback is
    // there before a client can send one.
    if (_connectionReady)
        _connectionReady(connection, socketService);
    // Status changes, arrivals and departures can each go with a change of who is on air, so all
    // three end in logOnAir(), which drops repeats.
    connection.addEventListener(ConnectionEvent::STATUS_CHANGE, [this, &connection](const Event&) {
        _log.write(u"status"_s, connection.status());
        logOnAir(connection);
    });
    connection.addEventListener(ConnectionEvent::NEW_CONNECTION,
                                [this, &connection](const Event& e) {
                                    logUser(u"admitted"_s, e);
                                    logOnAir(connection);
                                });
    connection.addEventListener(ConnectionEvent::DISCONNECTED, [this, &connection](const Event& e) {
        logUser(u"removed"_s, e);
        logOnAir(connection);
    });
    connection.addEventListener(ConnectionEvent::ACTIVATED_OUTGOING_STREAM,
                                [this](const Event& e) { logUser(u"cue on"_s, e); });
    connection.addEventListener(ConnectionEvent::DEACTIVATED_OUTGOING_STREAM,
                                [this](const Event& e) { logUser(u"cue off"_s, e); });
    connection.addEventListener(ConnectionEvent::RESET_NOW, [this](const Event&) {
        _log.write(u"reset"_s, u"the connection asks for a reset"_s);
    });

    // Set before listen() below: with the old service's status left here, a new service reaching
    // that same status would log nothing.
    _lastSocketStatus = RemoteControlSocketService::STATUS_DISABLED; // a new service is idle
    socketService.addEventListener(RemoteControlSocketService::CHANGE,
                                   [this, &socketService](const Event&) {
                                       const QString status = socketService.status();
                                       if (status == _lastSocketStatus)
                                           return;
                                       _lastSocketStatus = status;
                                       _log.write(u"socket"_s, status);
                                   });
    // Without a menu to start it from, the socket asked for on the command line is started
    // again on every new connection.
    if (_socket) {
        QString error;
        // A failure is logged and the run goes on without the socket; the next connection tries
        // again.
        if (!socketService.listen(_socket->port, _socket->address, &error))
            _log.write(u"socket"_s,
                       u"cannot listen on %1:%2: %3 (--socket [ADDR:]PORT chooses another; port "
                       u"0 takes a free one)"_s.arg(_socket->address)
                           .arg(_socket->port)
                           .arg(error));
    }
}

void HeadlessView::loginChainStopped(const QString& lookup, int httpStatus)
{
    _log.write(u"login"_s, u"the %1 lookup failed (HTTP status %2)"_s.arg(lookup).arg(httpStatus));
    // Nobody can sign in again without a login screen: end as for a refused sign-in.
    if (_exit)
        _exit(1);
}

// Code 0 marks an orderly end, against 1 for a failed lookup.
void HeadlessView::exitApplication()
{
    _log.write(u"shell"_s, u"shut down"_s);
    if (_exit)
        _exit(0);
}

void HeadlessView::logOnAir(const IReceiverConnection& connection)
{
    // No slot or no user gives an empty id. Starting from an empty _onAirId, an empty channel logs
    // nothing; user 7 is logged once, a second event with 7 is skipped, and 7 leaving logs
    // "nobody".
    const std::shared_ptr<ChannelSlot> slot = connection.activeChannelSlot();
    const ORVUserPtr user = slot ? slot->usrUser() : ORVUserPtr();
    const QString id = user ? user->Id() : QString();
    if (id == _onAirId)
        return;
    _onAirId = id;
    _log.write(u"on air"_s, user ? u"%1 (%2)"_s.arg(user->Name(), user->Id()) : u"nobody"_s);
}

void HeadlessView::logUser(const QString& kind, const Event& event) const
{
    // An event of another type or without a user is still logged, with "?" for the person.
    const auto* connectionEvent = event.as<ConnectionEvent>();
    const ORVUserPtr user = connectionEvent ? connectionEvent->user() : ORVUserPtr();
    _log.write(kind, user ? u"%1 (%2)"_s.arg(user->Name(), user->Id()) : u"?"_s);
}

/*
 * Logs connection events as they come, and the occupied slots as one combined line. Events that
 * may alter the slots only call scheduleSlotsLine(), which leaves the work to the clock so that a
 * burst ends in one line. logSlots() then reads the whole list, starts following slots it has not
 * met and writes the line if its text has changed. connectionReady() resets this state for each
 * new connection.
 */
#include "HeadlessRemoteView.h"

#include "apps/program/HeadlessLog.h"

#include "platform/time/Clock.h"
#include "receiver/events/ChannelSlotEvent.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/models/ChannelSlot.h"
#include "remote/events/RemoteEvent.h"

using namespace Qt::Literals::StringLiterals;

namespace {
// Gives "name (id)", or "?" when the event is of another type or carries no user.
QString describe(const Event& event)
{
    const auto* connectionEvent = event.as<ConnectionEvent>();
    const ORVUserPtr user = connectionEvent ? connectionEvent->user() : ORVUserPtr();
    return user ? u"%1 (%2)"_s.arg(user->Name(), user->Id()) : u"?"_s;
}
} // namespace

HeadlessRemoteView::HeadlessRemoteView(Clock& clock, const HeadlessLog& log,
                                       std::function<void(int)> exit)
    : _clock(clock), _log(log), _exit(std::move(exit))
{
}

HeadlessRemoteView::~HeadlessRemoteView() = default;

void HeadlessRemoteView::dimScreen(const QString& message)
{
    _log.write(u"shell"_s, message);
}

void HeadlessRemoteView::undimScreen() {}

void HeadlessRemoteView::showHomeScreen()
{
    _log.write(u"shell"_s, u"owner found, waiting for the region"_s);
}

void HeadlessRemoteView::popToLoginScreen()
{
    _log.write(u"shell"_s, u"logged out"_s);
}

void HeadlessRemoteView::connectionReady(IReceiverConnection& connection,
                                         RemoteControlSocketService&)
{
    _connection = &connection;
    // Pending calls and slot listeners are bound to this object; replacing it cuts those of the
    // previous connection loose.
    _context = std::make_unique<QObject>();
    // A call bound to the old context may never run and clear the flag; left set, it would block
    // every later slots line.
    _slotsLineScheduled = false;
    _lastSlots.clear();
    _followed.clear();
    connection.addEventListener(ConnectionEvent::STATUS_CHANGE, [this, &connection](const Event&) {
        _log.write(u"status"_s, connection.status());
        scheduleSlotsLine();
    });
    connection.addEventListener(ConnectionEvent::NEW_CONNECTION, [this](const Event& e) {
        _log.write(u"listed"_s, describe(e));
        scheduleSlotsLine();
    });
    connection.addEventListener(ConnectionEvent::DISCONNECTED, [this](const Event& e) {
        _log.write(u"removed"_s, describe(e));
        scheduleSlotsLine();
    });
    connection.addEventListener(ConnectionEvent::CHANGE,
                                [this](const Event&) { scheduleSlotsLine(); });
    connection.addEventListener(RemoteEvent::NO_RECEIVER, [this](const Event&) {
        _log.write(u"no receiver"_s, u"No Receiver Found!"_s);
    });
}

void HeadlessRemoteView::scheduleSlotsLine()
{
    // Requests made while one is pending add nothing: five events in a row give one logSlots().
    if (_slotsLineScheduled)
        return;
    _slotsLineScheduled = true;
    _clock.callLater(0, _context.get(), [this] {
        // Cleared before the logging, so that a change raised during logSlots() can schedule
        // another line.
        _slotsLineScheduled = false;
        logSlots();
    });
}

void HeadlessRemoteView::logSlots()
{
    if (!_connection)
        return;
    QStringList parts;
    for (const auto& slot : _connection->vChannelSlots()) {
        // A slot's flags change on the receiver's syncs without a connection event.
        if (!_followed.contains(slot)) {
            // Remembered so that a slot gets one listener however often the list is read. This
            // comes before the check for a user, so an empty slot is followed too and its first
            // user is noticed.
            _followed.append(slot);
            slot->addEventListener(ChannelSlotEvent::CHANGE, _context.get(),
                                   [this](const Event&) { scheduleSlotsLine(); });
        }
        const ORVUserPtr& user = slot->usrUser();
        if (!user)
            continue;
        // Slot 2 with user "Desk" of id 7, on air and cued, reads "2 Desk (7) on air cue".
        QString part = u"%1 %2 (%3)"_s.arg(slot->numSlotID()).arg(user->Name(), user->Id());
        if (slot->blnActive())
            part += u" on air"_s;
        if (slot->blnTxActive())
            part += u" cue"_s;
        parts << part;
    }
    const QString line = parts.isEmpty() ? u"none"_s : parts.join(u", "_s);
    // An empty list reads "none", so a line is never empty and always differs from the cleared
    // _lastSlots: the first line of a new connection is written even when nobody is listed.
    if (line == _lastSlots)
        return;
    _lastSlots = line;
    _log.write(u"slots"_s, line);
}

void HeadlessRemoteView::loginChainStopped(const QString& lookup, int httpStatus)
{
    _log.write(u"login"_s, u"the %1 lookup failed (HTTP status %2)"_s.arg(lookup).arg(httpStatus));
}

void HeadlessRemoteView::exitApplication()
{
    _log.write(u"shell"_s, u"shut down"_s);
    // The exit function may be empty; then the log line is all that happens.
    if (_exit)
        _exit(0);
}

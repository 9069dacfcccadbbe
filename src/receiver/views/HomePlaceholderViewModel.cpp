/*
 * Mirrors the connection's status into a property and turns logout and quit into bubbling events.
 * The constructor and each STATUS_CHANGE run refresh(), which signals only when the text differs;
 * without a connection the status stays empty.
 */
#include "HomePlaceholderViewModel.h"

#include "Main.h"

#include "receiver/events/ConnectionEvent.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "shared/events/LoginEvent.h"
#include "shared/utils/ServiceLocator.h"

HomePlaceholderViewModel::HomePlaceholderViewModel(const ScreenContext&, QObject* parent)
    : QObject(parent)
{
    _connection = ServiceLocator::getService<IReceiverConnection>();
    if (_connection) {
        _connection->addEventListener(ConnectionEvent::STATUS_CHANGE, this,
                                      [this](const Event&) { refresh(); });
    }
    // Run once by hand, since a status set before the listener was added would otherwise not show
    // until the next change.
    refresh();
}

// The listener goes with this object; the connection may already be gone (logout).
HomePlaceholderViewModel::~HomePlaceholderViewModel() = default;

void HomePlaceholderViewModel::refresh()
{
    const QString status = _connection ? _connection->status() : QString();
    if (status == _status)
        return;
    _status = status;
    emit statusChanged();
}

void HomePlaceholderViewModel::logout()
{
    dispatchEvent(LoginEvent(LoginEvent::DO_LOGOUT, true));
}

void HomePlaceholderViewModel::quit()
{
    dispatchEvent(Event(Main::CLOSE, true));
}

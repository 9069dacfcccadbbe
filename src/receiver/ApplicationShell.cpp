/*
 * Takes the receiver from login through connection to log-out, reset and exit. A successful login
 * starts a chain of two lookups, first the owner and then the region, and the region's answer lets
 * the connection connect. Log-out and reset share one path that ends in onLoggedOut(), where the
 * old connection is replaced by a new one; a reset then logs in again after a delay. _state
 * settles overlaps: a log-out overrides a reset, and an exit overrides both. Listeners hang on
 * _context for the life of the shell and on _chainContext for one lookup. start() must run first,
 * because it makes the connection the other methods use.
 */
#include "ApplicationShell.h"

#include "IShellView.h"

#include "platform/store/EncryptedLocalStore.h"
#include "platform/time/Clock.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/services/RemoteControlSocketService.h"
#include "shared/events/LoginEvent.h"
#include "shared/interfaces/ILoginService.h"
#include "shared/interfaces/IWebApi.h"
#include "shared/net/ORVRegion.h"
#include "shared/utils/ProgrammingError.h"
#include "shared/utils/RetireLater.h"
#include "shared/utils/ServiceLocator.h"

#include <QLoggingCategory>
#include <QObject>

#include <utility>

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcShell, "tessavo.shell")

namespace {
// start() takes the stored user name as the sign that an automatic login is possible; logout()
// removes both items.
const QString STR_USERNAME = u"strUsername"_s;
const QString STR_PASSWORD = u"strPassword"_s;
} // namespace

ApplicationShell::ApplicationShell(Collaborators collaborators, Options options)
    : _c(std::move(collaborators)), _options(options), _context(std::make_unique<QObject>())
{
}

ApplicationShell::~ApplicationShell()
{
    // Goes first, taking the shell's listeners and the delayed reset login with it, so that
    // disposing the connection cannot call back into a shell being destroyed.
    _context.reset();
    stopLoginChain();
    disposeConnection(false);
    // A shell that was never started must not remove a login service it did not register.
    if (_registered)
        ServiceLocator::removeService<ILoginService>();
}

void ApplicationShell::start()
{
    ServiceLocator::addService<ILoginService>(&_c.loginService);
    _registered = true;
    _c.loginService.addEventListener(LoginEvent::SUCCESS, _context.get(),
                                     [this](const Event& event) { onLoginSuccess(event); });
    // The connection has to exist before autoLogin(), since the login chain ends by using it.
    setUpConnection();
    if (_options.autoLogin && _c.secureStore.contains(STR_USERNAME)) {
        _c.view.dimScreen(LOGGING_IN);
        _c.loginService.autoLogin();
    }
}

// Runs at start and again after each log-out, so whatever is registered here must be undone in
// disposeConnection().
void ApplicationShell::setUpConnection()
{
    const auto& create = _options.remoteMode ? _c.createRemoteConnection : _c.createConnection;
    if (!create)
        throw ProgrammingError(u"ApplicationShell: no connection factory for this mode"_s);
    _connection = create();
    // In remote mode nobody listens for resets, so the shell never enters Resetting there.
    if (!_options.remoteMode) {
        _connection->addEventListener(ConnectionEvent::RESET_NOW, _context.get(),
                                      [this](const Event&) { onResetNow(); });
    }
    _connection->addEventListener(ConnectionEvent::SHUT_DOWN, _context.get(),
                                  [this](const Event&) { onShutDown(); });
    // The locator is given plain pointers while the shell owns the objects; they have to be
    // removed from it before the objects go.
    ServiceLocator::addService<IReceiverConnection>(_connection.get());
    _rcsService = std::make_unique<RemoteControlSocketService>(*_connection, _c.alerts);
    ServiceLocator::addService<RemoteControlSocketService>(_rcsService.get());
    // Comes last, because the view receives references to both objects. They hold only until the
    // next disposeConnection(), after which the view is called again with new ones.
    _c.view.connectionReady(*_connection, *_rcsService);
}

void ApplicationShell::disposeConnection(bool retire)
{
    // Nothing to dispose of when start() never ran or found no factory.
    if (!_connection)
        return;
    // Disposing drops every listener of the connection, the shell's too.
    _connection->dispose();
    ServiceLocator::removeService<IReceiverConnection>();
    // The service follows the connection's events, so it goes first.
    _rcsService->closeSockets();
    ServiceLocator::removeService<RemoteControlSocketService>();
    // With retire set, the caller is running inside an event of this connection, and destroying it
    // now would pull it from under its own code. Either way the service is released before the
    // connection it refers to.
    if (retire) {
        retireLater(std::move(_rcsService));
        retireLater(std::move(_connection));
    } else {
        _rcsService.reset();
        _connection.reset();
    }
}

void ApplicationShell::onLoginSuccess(const Event& event)
{
    if (_state == State::ShuttingDown)
        return;
    // A second login replaces the first: its pending lookup is dropped, and so is the old client
    // below.
    stopLoginChain();
    const QJsonObject data =
        event.as<LoginEvent>() ? event.as<LoginEvent>()->objData().toObject() : QJsonObject();
    _user = std::make_shared<ORVUser>(data.value(u"User"_s).toObject());
    _client.reset();
    // Raised here but not lowered by a later login. onRegionFound() passes it to the connection
    // and windowClosing() decides by it.
    if (_user->IsPrimaryReceiver())
        _blnPrimaryReceiver = true;
    _c.view.undimScreen();
    _state = State::WaitingForOwner;
    requestLookup(u"user"_s, _user->OwnedBy(), &ApplicationShell::onOwnerFound);
}

// Asks for one object and hands its data to onAnswer. There is one chain at a time, so a new
// lookup cancels the one before it.
void ApplicationShell::requestLookup(const QString& model, const QString& identifier,
                                     void (ApplicationShell::*onAnswer)(const QJsonObject&))
{
    stopLoginChain();
    IEventDispatcher& events = _c.webApi.events();
    // Listen before asking: an answer may come at once.
    _chainRequest = 0;
    // Other requests may report through the same dispatcher, so an answer counts only when its
    // request number is the one this lookup holds.
    auto mine = [this](const Event& event) {
        const auto* answer = event.as<APIClientEvent>();
        return answer && _chainRequest != 0 && answer->request() == _chainRequest ? answer
                                                                                  : nullptr;
    };
    _chainContext = std::make_unique<QObject>();
    events.addEventListener(APIClientEvent::FIND_COMPLETED, _chainContext.get(),
                            [this, mine, onAnswer](const Event& event) {
                                if (const auto* answer = mine(event)) {
                                    const QJsonObject data = answer->objData().toObject();
                                    // Stopped before the answer is handed on: onOwnerFound()
                                    // starts the region lookup, and stopping afterwards would
                                    // cancel that one.
                                    stopLoginChain();
                                    (this->*onAnswer)(data);
                                }
                            });
    events.addEventListener(
        APIClientEvent::FAILED, _chainContext.get(), [this, mine, model](const Event& event) {
            if (const auto* answer = mine(event)) {
                const int status = answer->httpStatus();
                stopLoginChain();
                qCDebug(lcShell).noquote() << "Lookup of the" << model << "failed:" << status;
                // The state is left as it was. After a failed region lookup the home screen stays
                // up, but connect() is not called.
                _c.view.loginChainStopped(model, status);
            }
        });
    _chainRequest = _c.webApi.findOne(model, identifier);
}

void ApplicationShell::onOwnerFound(const QJsonObject& data)
{
    _ownerData = data;
    _client = std::make_shared<ORVClient>(data);
    _user->setClient(_client);
    _c.view.showHomeScreen();
    _state = State::WaitingForRegion;
    const QJsonValue region = data.value(u"Properties"_s).toObject().value(u"Region"_s);
    // The region may be stored as text or as a number: 7 becomes "7", while null or a missing
    // entry becomes empty.
    const QString regionId = region.isString() ? region.toString() : region.toVariant().toString();
    if (regionId.isEmpty()) {
        // Asking for "/region" with no id would list every region: the owner names none.
        qCDebug(lcShell) << "The owner names no region";
        // Status 0, because no request was made.
        _c.view.loginChainStopped(u"region"_s, 0);
        return;
    }
    requestLookup(u"region"_s, regionId, &ApplicationShell::onRegionFound);
}

void ApplicationShell::onRegionFound(const QJsonObject& data)
{
    _client->setRegion(std::make_shared<ORVRegion>(data));
    // The role is handed over before connect(), so the connection has it from the start.
    if (!_options.remoteMode && _c.setPrimaryReceiver)
        _c.setPrimaryReceiver(*_connection, _blnPrimaryReceiver);
    // Means that the lookups are complete, not that the connection is already up.
    _state = State::Connected;
    _connection->connect(_user, _client);
}

// Destroying the context removes both listeners, so a late answer finds nobody. The request itself
// is not cancelled. Harmless when no lookup is waiting.
void ApplicationShell::stopLoginChain()
{
    _chainContext.reset();
    _chainRequest = 0;
}

void ApplicationShell::logout()
{
    if (_state == State::LoggingOut || _state == State::ShuttingDown)
        return;
    // The operator's log-out wins over a reset under way and over its login to come.
    _resetLoginPending = false;
    // The next start must not log in by itself.
    _c.secureStore.removeItem(STR_USERNAME);
    _c.secureStore.removeItem(STR_PASSWORD);
    // A login or a reset may have left its own message on the screen; it is taken away before the
    // new one goes up.
    _c.view.undimScreen();
    _c.view.dimScreen(LOGGING_OUT);
    // onLoggedOut() reads the state when the connection is done, so changing it is enough. Calling
    // logOutConnection() again would add a second listener and run onLoggedOut() twice.
    if (_state == State::Resetting) {
        // The connection is logging out already; its end is now a log-out's.
        _state = State::LoggingOut;
        return;
    }
    logOutConnection(State::LoggingOut);
}

void ApplicationShell::onResetNow()
{
    // A repeated reset is ignored, and a log-out or exit under way is not turned back into a
    // reset.
    if (_state == State::LoggingOut || _state == State::Resetting || _state == State::ShuttingDown)
        return;
    logOutConnection(State::Resetting);
}

void ApplicationShell::logOutConnection(State state)
{
    // An answer to a lookup of the old login must not reach the new connection.
    stopLoginChain();
    // Set before logout(), because the connection may report the end at once and onLoggedOut()
    // tells a reset from a log-out by this state.
    _state = state;
    _connection->addEventListener(ConnectionEvent::LOGGED_OUT, _context.get(),
                                  [this](const Event&) { onLoggedOut(); });
    _connection->logout();
}

void ApplicationShell::onLoggedOut()
{
    // The exit sequence overtook the logout: the connection stays until it has shut down.
    if (_state == State::ShuttingDown)
        return;
    // Remembered here, since the state becomes LoginScreen before the answer is needed again.
    const bool reset = _state == State::Resetting;
    if (reset)
        _c.view.dimScreen(RESETTING);
    _c.webApi.logout();
    // We are inside the connection's own "loggedOut".
    disposeConnection(true);
    // The new connection is in place before the login screen appears, so the next login has one to
    // use.
    setUpConnection();
    _c.view.popToLoginScreen();
    _state = State::LoginScreen;
    if (!reset) {
        _c.view.undimScreen();
        return;
    }
    // A reset keeps the stored credentials and logs in with them, whatever the preference.
    _resetLoginPending = true;
    // A log-out during the delay clears the flag, an exit changes the state, and destroying the
    // shell drops the call; each prevents the login. The exchange uses the flag up.
    _c.clock.callLater(RESET_LOGIN_DELAY_MS, _context.get(), [this] {
        if (_state != State::ShuttingDown && std::exchange(_resetLoginPending, false))
            _c.loginService.autoLogin();
    });
}

// Runs once; later calls do nothing. The application ends only when the connection reports its
// shutdown to onShutDown().
void ApplicationShell::exitSequence()
{
    if (_readyToShutDown)
        return;
    // Set before shutDown, which may end the sequence at once.
    _readyToShutDown = true;
    _state = State::ShuttingDown;
    // The exit may wait for the service up to its bound: say so instead of seeming frozen.
    _c.view.undimScreen();
    _c.view.dimScreen(QUITTING);
    stopLoginChain();
    if (_rcsService)
        _rcsService->closeSockets();
    _connection->shutDown();
}

void ApplicationShell::onShutDown()
{
    // A connection that shuts down without exitSequence() having run does not end the application.
    if (!_readyToShutDown)
        return;
    _c.view.exitApplication();
}

// True when this call has started the exit sequence, which ends the application by itself. False
// when the receiver is not primary or the sequence was already started, so a second attempt to
// close is not held back.
bool ApplicationShell::windowClosing()
{
    if (_blnPrimaryReceiver && !_readyToShutDown) {
        exitSequence();
        return true;
    }
    return false;
}

void ApplicationShell::prepareUpdate()
{
    // The remote's users belong to the running receiver: its update disconnects nobody.
    if (_options.remoteMode)
        return;
    // Works on its own copy of the list, since disconnecting a user may change the connection's
    // list during the loop. Users go from last to first.
    const QList<ORVUserPtr> users = _connection->vConnectedUsers();
    for (auto it = users.crbegin(); it != users.crend(); ++it)
        _connection->disconnectUser(*it);
}

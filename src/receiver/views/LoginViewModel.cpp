/*
 * Runs the login screen: it takes a typed name and password or a saved account, hands them to the
 * login service and turns the answer into a state and an error text. The service may be registered
 * after the screen is made, so a timer repeats the lookup until it is found. Both ways of logging
 * in meet in login(), which listens for one success per attempt, while the failure listener stays
 * for as long as the service is followed. Removing a saved account goes through an event on the
 * account list, after which the names are read again.
 */
#include "LoginViewModel.h"

#include "platform/time/Clock.h"
#include "receiver/Preferences.h"
#include "shared/SavedAccounts.h"
#include "shared/controls/AccountListItemModel.h"
#include "shared/events/AccountListEvent.h"
#include "shared/events/LoginEvent.h"
#include "shared/interfaces/IAlertPresenter.h"
#include "shared/interfaces/ILoginService.h"
#include "shared/utils/LoadingAnimation.h"
#include "shared/utils/ServiceLocator.h"

LoginViewModel::LoginViewModel(const ScreenContext& context, QObject* parent)
    : QObject(parent), _context(context)
{
    // The saved accounts, and the list's delete requests.
    refreshAccounts();
    // The one place where an account is deleted. Requests from the list and confirmations from
    // requestRemove() both arrive as this event.
    _accountList.addEventListener(AccountListEvent::PRESSED_DELETE, this, [this](const Event& e) {
        if (const auto* event = e.as<AccountListEvent>()) {
            SavedAccounts::removeAccountByIndex(event->index());
            refreshAccounts();
        }
    });
    // The check boxes, as the preferences left them.
    _saveAccount = Preferences::saveAccountInfoChecked();
    _autoLogin = Preferences::autoLogin();
    // The login service, asked for again until the shell has registered it.
    lookUpService();
    if (!_service) {
        _lookupTimer = _context.clock.createTimer(SERVICE_LOOKUP_INTERVAL_MS);
        // Each tick tries again; lookUpService() stops the timer once it finds the service.
        _lookupTimer->setCallback([this] { lookUpService(); });
        _lookupTimer->start();
    }
}

LoginViewModel::~LoginViewModel()
{
    dispose();
}

void LoginViewModel::dispose()
{
    if (_lookupTimer)
        _lookupTimer->stop();
    // Drops the failure listener and any success listener together, so the stored id is simply
    // cleared below. Calling dispose() twice does no harm.
    if (_service)
        _service->removeEventListenersOf(this);
    _successListener = 0;
}

void LoginViewModel::lookUpService()
{
    if (_service)
        return;
    _service = ServiceLocator::getService<ILoginService>();
    if (!_service)
        return;
    if (_lookupTimer)
        _lookupTimer->stop();
    _service->addEventListener(LoginEvent::FAILED, this,
                               [this](const Event& event) { onFailed(event); });
    // The check box could be changed before there was a service, so its current value is passed on
    // now. Later changes go through setSaveAccount().
    _service->setSaveAccountInfo(_saveAccount);
    emit changed();
}

void LoginViewModel::setSaveAccount(bool checked)
{
    if (checked == _saveAccount)
        return;
    _saveAccount = checked;
    Preferences::setSaveAccountInfoChecked(checked);
    if (_service)
        _service->setSaveAccountInfo(checked);
    emit changed();
}

void LoginViewModel::setAutoLogin(bool checked)
{
    if (checked == _autoLogin)
        return;
    _autoLogin = checked;
    Preferences::setAutoLogin(checked);
    emit changed();
}

void LoginViewModel::loginWithTyped(const QString& username, const QString& password)
{
    // While the inputs are disabled even the error texts stay as they are.
    if (!inputsEnabled())
        return;
    // Both tests run, so both errors can show at once; a filled input loses its error.
    _usernameError = username.isEmpty() ? USERNAME_REQUIRED : QString();
    _passwordError = password.isEmpty() ? PASSWORD_REQUIRED : QString();
    emit changed();
    if (username.isEmpty() || password.isEmpty())
        return;
    login(username, password);
}

void LoginViewModel::selectAccount(int index)
{
    // The row already selected is refused, so a repeated click does not start a second login. With
    // 3 accounts the valid indexes are 0 to 2.
    if (index < 0 || index == _selectedIndex || index >= _savedAccounts.size() || !_service ||
        !inputsEnabled())
        return;
    _selectedIndex = index;
    emit changed();
    // The index counts in SavedAccounts, so _savedAccounts must keep the same order and be
    // refreshed after each removal.
    const AccountInfo account = SavedAccounts::getAccountByIndex(index);
    login(account.name, account.password);
}

void LoginViewModel::login(const QString& username, const QString& password)
{
    if (!_service)
        return;
    LoadingAnimation::dimScreen(LOGGING_IN);
    _state = State::LoggingIn;
    emit changed();
    // Removes a listener left from an earlier attempt, so one success is not handled twice. The
    // new one is added before login() is called, so an answer given during that call is not
    // missed.
    stopListening();
    _successListener = _service->addEventListener(LoginEvent::SUCCESS, this,
                                                  [this](const Event&) { onSuccess(); });
    _service->login(username, password);
}

void LoginViewModel::onSuccess()
{
    stopListening();
    LoadingAnimation::undimScreen();
    // The controls stay disabled: the shell takes over.
    _state = State::Waiting;
    emit changed();
}

void LoginViewModel::onFailed(const Event& event)
{
    stopListening();
    _state = State::Failed;
    const auto* failure = event.as<LoginEvent>();
    const QJsonValue data = failure ? failure->objData() : QJsonValue();
    // Reading a key from a value that is not an object gives undefined, and toInt() makes that 0,
    // so this is harmless before the isObject() test.
    const int status = data[LoginEvent::FAILED_STATUS].toInt();
    // The order decides the text: no object or a refusal comes first, then 0 for no answer, then
    // 200 for an answer that could not be read. Any other status is quoted, so 503 shows as "HTTP
    // 503".
    if (!data.isObject() || data[LoginEvent::FAILED_REFUSED].toBool())
        _failedText = FAILED_TEXT;
    else if (status == 0)
        _failedText = UNREACHABLE_TEXT;
    else if (status == 200)
        _failedText = SERVICE_ERROR_TEXT.arg(QStringLiteral("an unreadable answer"));
    else
        _failedText = SERVICE_ERROR_TEXT.arg(QStringLiteral("HTTP %1").arg(status));
    // The same row can be picked again.
    _selectedIndex = -1;
    LoadingAnimation::undimScreen();
    emit changed();
}

void LoginViewModel::stopListening()
{
    // An id of 0 stands for no listener, which makes repeated calls harmless.
    if (_service && _successListener)
        _service->removeEventListener(LoginEvent::SUCCESS, _successListener);
    _successListener = 0;
}

void LoginViewModel::requestRemove(int index)
{
    if (index < 0 || index >= _savedAccounts.size())
        return;
    const QString name = _savedAccounts.at(index);
    _context.alerts.showAlert(
        AccountListItemModel::removeConfirmation(name), this, [this, index](const QString& button) {
            // Any other button leaves the account in place. The removal itself is done by the
            // listener set up in the constructor.
            if (button == AccountListItemModel::REMOVE)
                _accountList.dispatchEvent(
                    AccountListEvent(AccountListEvent::PRESSED_DELETE, index));
        });
}

void LoginViewModel::refreshAccounts()
{
    _savedAccounts = SavedAccounts::getAccountNames();
    // With 2 accounts left, a selection of 2 is past the end and is cleared to -1.
    if (_selectedIndex >= _savedAccounts.size())
        _selectedIndex = -1;
    emit savedAccountsChanged();
    emit changed();
}

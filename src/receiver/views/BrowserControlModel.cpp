/*
 * Passes the dialog's calls on to the browser control service looked up at construction, and
 * answers with fallbacks when there is none. State is read from the service at each call; only the
 * last start error is kept here. Both the service's CHANGE event and local starts and stops emit
 * changed(), which makes QML read the properties again.
 */
#include "BrowserControlModel.h"

#include "receiver/interfaces/IBrowserControl.h"
#include "shared/utils/ServiceLocator.h"

#include <QClipboard>
#include <QGuiApplication>

BrowserControlModel::BrowserControlModel(QObject* parent)
    : QObject(parent), _control(ServiceLocator::getService<IBrowserControl>())
{
    if (_control)
        _control->addEventListener(IBrowserControl::CHANGE, this,
                                   [this](const Event&) { emit changed(); });
}

BrowserControlModel::~BrowserControlModel() = default;

bool BrowserControlModel::running() const
{
    return _control && _control->isRunning();
}

QString BrowserControlModel::link() const
{
    return _control ? _control->link() : QString();
}

QString BrowserControlModel::address() const
{
    const QString address = _control ? _control->address() : QString();
    // Covers a missing service as well as an empty answer.
    return address.isEmpty() ? DEFAULT_ADDRESS : address;
}

QString BrowserControlModel::fingerprint() const
{
    return _control ? _control->fingerprint() : QString();
}

int BrowserControlModel::browserCount() const
{
    return _control ? _control->browserCount() : 0;
}

bool BrowserControlModel::start(const QString& address)
{
    if (!_control)
        return false;
    QString error;
    const bool started = _control->start(address, &error);
    // A success clears the error of an earlier failed attempt.
    _error = started ? QString() : error;
    emit changed();
    return started;
}

void BrowserControlModel::stop()
{
    if (_control)
        _control->stop();
    _error.clear();
    emit changed();
}

void BrowserControlModel::renewKey()
{
    if (_control)
        _control->renewKey();
}

void BrowserControlModel::copyLink() const
{
    // While the page is not served, the clipboard keeps its content.
    if (auto* clipboard = QGuiApplication::clipboard(); clipboard && running())
        clipboard->setText(link());
}

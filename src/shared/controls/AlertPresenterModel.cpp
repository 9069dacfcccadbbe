#include "AlertPresenterModel.h"

#include "platform/time/Clock.h"

AlertPresenterModel::AlertPresenterModel(Clock& clock, QObject* parent)
    : QObject(parent), _clock(clock)
{
}

AlertPresenterModel::~AlertPresenterModel() = default;

void AlertPresenterModel::showAlert(const AlertRequest& alert, AnswerHandler onAnswer)
{
    _queue.append({alert, std::move(onAnswer), _nextSerial++});
    if (_queue.size() == 1) {
        armAutoClose();
        emit changed();
    }
}

bool AlertPresenterModel::answer(const QString& button)
{
    if (!isOpen() || !_queue.first().request.buttons.contains(button))
        return false;
    close(button);
    return true;
}

void AlertPresenterModel::close(const QString& button)
{
    const Pending done = _queue.takeFirst();
    _autoCloseContext.reset();
    if (!_queue.isEmpty())
        armAutoClose();
    emit changed();
    // The answer may show the next alert: it runs once this one is gone.
    if (done.onAnswer)
        done.onAnswer(button);
}

void AlertPresenterModel::armAutoClose()
{
    const Pending& shown = _queue.first();
    if (shown.request.autoCloseMs <= 0)
        return;
    _autoCloseContext = std::make_unique<QObject>();
    const quint64 serial = shown.serial;
    _clock.callLater(shown.request.autoCloseMs, _autoCloseContext.get(), [this, serial] {
        if (isOpen() && _queue.first().serial == serial)
            close({});
    });
}

/*
 * Keeps alerts in a first-in, first-out queue whose first entry is the one on show. Both kinds
 * enter through enqueue() with a serial of their own, because positions shift as alerts leave and
 * a progress handle needs something lasting to find its entry by. The front alert leaves through
 * close(), which runs its answer handler, or through dismiss(), which does not. Both drop its
 * auto-close timer and arm the next alert's before changed() goes out.
 */
#include "AlertPresenterModel.h"

#include "platform/time/Clock.h"
#include "platform/time/Timer.h"

#include <QPointer>

#include <algorithm>

// Speaks for one progress alert for as long as the presenter and that alert last.
class AlertPresenterModel::ProgressHandle final : public IProgressDialog
{
public:
    ProgressHandle(AlertPresenterModel& model, quint64 serial) : _model(&model), _serial(serial) {}
    // Letting the handle go closes the alert without running its answer handler. When the
    // presenter went first the pointer is null and nothing happens.
    ~ProgressHandle() override
    {
        if (_model)
            _model->dismiss(_serial);
    }
    void setProgress(qint64 done, qint64 total, const QString& text) override
    {
        if (_model)
            _model->updateProgress(_serial, done, total, text);
    }

private:
    QPointer<AlertPresenterModel> _model;
    quint64 _serial;
};

AlertPresenterModel::AlertPresenterModel(Clock& clock, QObject* parent)
    : QObject(parent), _clock(clock)
{
}

AlertPresenterModel::~AlertPresenterModel() = default;

void AlertPresenterModel::showAlert(const AlertRequest& alert, const QObject* context,
                                    AnswerHandler onAnswer)
{
    enqueue({alert, tiedTo(context, std::move(onAnswer)), _nextSerial++});
}

std::unique_ptr<IProgressDialog> AlertPresenterModel::showProgress(const AlertRequest& alert,
                                                                   AnswerHandler onAnswer)
{
    Pending pending{alert, std::move(onAnswer), _nextSerial++, true};
    pending.request.autoCloseMs = 0; // the work closes it
    const quint64 serial = pending.serial;
    enqueue(std::move(pending));
    return std::make_unique<ProgressHandle>(*this, serial);
}

void AlertPresenterModel::enqueue(Pending pending)
{
    _queue.append(std::move(pending));
    // A size of one means the new alert shows at once. Behind another alert nothing visible
    // changed, and its auto-close delay starts only when it reaches the front.
    if (_queue.size() == 1) {
        armAutoClose();
        emit changed();
    }
}

qreal AlertPresenterModel::progress() const
{
    // A total of zero or less means the end is unknown, which also keeps the division below from
    // dividing by zero.
    if (!showsProgress() || _queue.first().total <= 0)
        return -1;
    // 30 of 120 gives 0.25, while 150 of 120 is held at 1.
    return std::clamp(qreal(_queue.first().done) / qreal(_queue.first().total), 0.0, 1.0);
}

qsizetype AlertPresenterModel::indexOf(quint64 serial) const
{
    const auto it = std::find_if(_queue.cbegin(), _queue.cend(),
                                 [serial](const Pending& p) { return p.serial == serial; });
    return it == _queue.cend() ? -1 : it - _queue.cbegin();
}

void AlertPresenterModel::updateProgress(quint64 serial, qint64 done, qint64 total,
                                         const QString& text)
{
    const qsizetype index = indexOf(serial);
    if (index < 0)
        return;
    Pending& pending = _queue[index];
    pending.done = done;
    pending.total = total;
    pending.request.text = text;
    // A waiting alert only stores its new numbers and text; they appear when its turn comes.
    if (index == 0)
        emit changed();
}

void AlertPresenterModel::dismiss(quint64 serial)
{
    const qsizetype index = indexOf(serial);
    if (index < 0)
        return; // answered already
    if (index > 0) {
        _queue.removeAt(index); // never shown
        return;
    }
    _queue.removeFirst();
    _autoClose.reset();
    if (!_queue.isEmpty())
        armAutoClose();
    emit changed();
}

QString AlertPresenterModel::defaultButton() const
{
    if (!isOpen())
        return {};
    const AlertRequest& request = _queue.first().request;
    if (request.buttons.contains(request.defaultButton))
        return request.defaultButton;
    // Without a usable default the first button is taken, or an empty string when the alert has no
    // buttons.
    return request.buttons.value(0);
}

QString AlertPresenterModel::cancelButton() const
{
    if (!isOpen())
        return {};
    const AlertRequest& request = _queue.first().request;
    if (request.buttons.contains(request.cancelButton))
        return request.cancelButton;
    if (request.buttons.contains(AlertRequest::CANCEL_BUTTON))
        return AlertRequest::CANCEL_BUTTON;
    // A lone button can stand in for cancelling. With several and no cancel button among them, the
    // choice would be arbitrary, so the result is empty.
    return request.buttons.size() == 1 ? request.buttons.first() : QString();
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
    // Taken out by value, because the handler is still needed after the entry has left the queue.
    const Pending done = _queue.takeFirst();
    _autoClose.reset();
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
    // An alert without a positive delay stays until it is answered or dismissed.
    if (shown.request.autoCloseMs <= 0)
        return;
    _autoClose = _clock.createTimer(shown.request.autoCloseMs, false);
    // A timed close calls close() directly, so the handler gets an empty string in place of a
    // button.
    _autoClose->setCallback([this] { close({}); });
    _autoClose->start();
}

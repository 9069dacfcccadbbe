/*
 * An alert is a row in _alerts with its handler at the same index of _handlers, so both lists grow
 * together in record() and empty together in clear(). Queued answers, answer() and the clock's
 * auto-close all end in close(), the one place that runs a handler. _context stands for the
 * current lists: replacing it in clear() disables the timers and progress handles made for the old
 * ones.
 */
#include "RecordingAlertPresenter.h"

#include "platform/time/Clock.h"

#include <QPointer>

#include <algorithm>

// Records the steps of one progress alert until the alert closes or the list is cleared.
class RecordingAlertPresenter::ProgressHandle final : public IProgressDialog
{
public:
    ProgressHandle(RecordingAlertPresenter& alerts, qsizetype index)
        : _alerts(alerts), _context(alerts._context.get()), _index(index)
    {
    }
    // Closes the alert without running its handler.
    ~ProgressHandle() override
    {
        if (Shown* shown = openOne())
            shown->open = false;
    }
    void setProgress(qint64 done, qint64 total, const QString& text) override
    {
        if (Shown* shown = openOne()) {
            shown->steps.append({done, total, text});
            shown->request.text = text;
        }
    }

private:
    // The pointer goes into the list and holds only until the list grows, so callers use it at
    // once. _context is tested first: after clear() the index may be past the end, and once the
    // presenter is gone _alerts must not be touched.
    Shown* openOne()
    {
        if (!_context || !_alerts._alerts.at(_index).open)
            return nullptr;
        return &_alerts._alerts[_index];
    }

    RecordingAlertPresenter& _alerts;
    QPointer<QObject> _context; // gone once the presenter or its list goes
    qsizetype _index;
};

RecordingAlertPresenter::RecordingAlertPresenter(Clock* clock)
    : _clock(clock), _context(std::make_unique<QObject>())
{
}

RecordingAlertPresenter::~RecordingAlertPresenter() = default;

void RecordingAlertPresenter::showAlert(const AlertRequest& alert, const QObject* context,
                                        AnswerHandler onAnswer)
{
    const qsizetype index = record(alert, tiedTo(context, std::move(onAnswer)), false);
    // A queued answer may have closed the alert inside record(); then no timer is set. A timer
    // that does fire gives the handler an empty button.
    if (_clock && alert.autoCloseMs > 0 && _alerts.at(index).open)
        _clock->callLater(alert.autoCloseMs, _context.get(), [this, index] { close(index, {}); });
}

std::unique_ptr<IProgressDialog> RecordingAlertPresenter::showProgress(const AlertRequest& alert,
                                                                       AnswerHandler onAnswer)
{
    const qsizetype index = record(alert, std::move(onAnswer), true);
    return std::make_unique<ProgressHandle>(*this, index);
}

qsizetype RecordingAlertPresenter::record(const AlertRequest& alert, AnswerHandler onAnswer,
                                          bool progress)
{
    const qsizetype index = _alerts.size();
    _alerts.append(Shown{alert, true, {}, progress, {}});
    _handlers.append(std::move(onAnswer));
    // One queued answer serves one alert, progress alerts included: with A and B queued, the first
    // alert gets A and the next B. The handler runs before the caller has the index.
    if (!_nextAnswers.isEmpty())
        close(index, _nextAnswers.takeFirst());
    return index;
}

void RecordingAlertPresenter::setNextAnswer(const QString& button)
{
    _nextAnswers.append(button);
}

bool RecordingAlertPresenter::answer(qsizetype index, const QString& button)
{
    if (index < 0 || index >= _alerts.size() || !_alerts.at(index).open)
        return false;
    close(index, button);
    return true;
}

QStringList RecordingAlertPresenter::titles() const
{
    QStringList result;
    for (const Shown& shown : _alerts)
        result.append(shown.request.title);
    return result;
}

qsizetype RecordingAlertPresenter::openCount() const
{
    return std::count_if(_alerts.cbegin(), _alerts.cend(), [](const Shown& s) { return s.open; });
}

void RecordingAlertPresenter::clear()
{
    _alerts.clear();
    _handlers.clear();
    _nextAnswers.clear();
    // Auto-closes still pending belong to the alerts just forgotten.
    _context = std::make_unique<QObject>();
}

void RecordingAlertPresenter::close(qsizetype index, const QString& button)
{
    if (index >= _alerts.size() || !_alerts.at(index).open)
        return;
    // Closed before the handler runs, so that a handler answering the same index gets false.
    _alerts[index].open = false;
    _alerts[index].answer = button;
    // The handler may show another alert, which grows the lists.
    AnswerHandler handler = std::move(_handlers[index]);
    if (handler)
        handler(button);
}

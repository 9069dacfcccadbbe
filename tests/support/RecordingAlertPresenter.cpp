#include "RecordingAlertPresenter.h"

#include "platform/time/Clock.h"

#include <algorithm>

RecordingAlertPresenter::RecordingAlertPresenter(Clock* clock)
    : _clock(clock), _context(std::make_unique<QObject>())
{
}

RecordingAlertPresenter::~RecordingAlertPresenter() = default;

void RecordingAlertPresenter::showAlert(const AlertRequest& alert, AnswerHandler onAnswer)
{
    const qsizetype index = _alerts.size();
    _alerts.append(Shown{alert, true, {}});
    _handlers.append(std::move(onAnswer));
    if (!_nextAnswers.isEmpty()) {
        close(index, _nextAnswers.takeFirst());
        return;
    }
    if (_clock && alert.autoCloseMs > 0)
        _clock->callLater(alert.autoCloseMs, _context.get(), [this, index] { close(index, {}); });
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
    _alerts[index].open = false;
    _alerts[index].answer = button;
    // The handler may show another alert, which grows the lists.
    AnswerHandler handler = std::move(_handlers[index]);
    if (handler)
        handler(button);
}

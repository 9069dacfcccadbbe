#include "HeadlessAlertPresenter.h"

#include "HeadlessLog.h"

#include "platform/time/Clock.h"

#include <QPointer>

namespace {

// The log has no bar to move: it tells where the work stood when the alert closed.
class LoggedProgress final : public IProgressDialog
{
public:
    LoggedProgress(const HeadlessLog& log, QObject* presenter, QString title, QString text)
        : _log(log), _presenter(presenter), _title(std::move(title)), _text(std::move(text))
    {
    }
    ~LoggedProgress() override
    {
        if (_presenter) // the log lasts as long as the presenter
            _log.write(QStringLiteral("alert"), _title + QStringLiteral(" closed: ") + _text);
    }
    void setProgress(qint64, qint64, const QString& text) override { _text = text; }

private:
    const HeadlessLog& _log;
    QPointer<QObject> _presenter;
    QString _title;
    QString _text;
};

} // namespace

void HeadlessAlertPresenter::showAlert(const AlertRequest& alert, AnswerHandler onAnswer)
{
    const bool acknowledged = alert.buttons.contains(AlertRequest::OK_BUTTON);
    _log.write(QStringLiteral("alert"), alert.title + QStringLiteral(": ") + alert.text +
                                            (acknowledged ? QStringLiteral(" (acknowledged)")
                                                          : QStringLiteral(" (unanswered)")));
    if (acknowledged && onAnswer)
        _clock.callLater(0, _context.get(), [onAnswer] { onAnswer(AlertRequest::OK_BUTTON); });
}

std::unique_ptr<IProgressDialog> HeadlessAlertPresenter::showProgress(const AlertRequest& alert,
                                                                      AnswerHandler)
{
    // Its buttons stop the work; nobody here chooses them.
    _log.write(QStringLiteral("alert"), alert.title + QStringLiteral(": ") + alert.text);
    return std::make_unique<LoggedProgress>(_log, _context.get(), alert.title, alert.text);
}

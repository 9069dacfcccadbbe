#include "HeadlessAlertPresenter.h"

#include "HeadlessLog.h"

#include "platform/time/Clock.h"

#include <QPointer>

namespace {

// The log has no bar to move: it tells where the work stood when the alert closed.
class LoggedProgress final : public IProgressDialog
{
public:
    LoggedProgress(const HeadlessLog& log, const QObject* presenter, QString title, QString text)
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
    QPointer<const QObject> _presenter;
    QString _title;
    QString _text;
};

} // namespace

void HeadlessAlertPresenter::showAlert(const AlertRequest& alert, const QObject* context,
                                       AnswerHandler onAnswer)
{
    const bool acknowledged = alert.buttons.contains(AlertRequest::OK_BUTTON);
    _log.write(QStringLiteral("alert"), alert.title + QStringLiteral(": ") + alert.text +
                                            (acknowledged ? QStringLiteral(" (acknowledged)")
                                                          : QStringLiteral(" (unanswered)")));
    if (acknowledged && onAnswer && context)
        _clock.callLater(0, context, [onAnswer] { onAnswer(AlertRequest::OK_BUTTON); });
}

std::unique_ptr<IProgressDialog> HeadlessAlertPresenter::showProgress(const AlertRequest& alert,
                                                                      AnswerHandler)
{
    // Its buttons stop the work; nobody here chooses them.
    _log.write(QStringLiteral("alert"), alert.title + QStringLiteral(": ") + alert.text);
    return std::make_unique<LoggedProgress>(_log, this, alert.title, alert.text);
}

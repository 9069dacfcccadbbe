/*
 * Writes each alert to the log as one line and, as nobody is there to press a button, answers OK
 * itself.
 */
#include "HeadlessAlertPresenter.h"

#include "HeadlessLog.h"

#include "platform/time/Clock.h"

void HeadlessAlertPresenter::showAlert(const AlertRequest& alert, AnswerHandler onAnswer)
{
    const bool acknowledged = alert.buttons.contains(AlertRequest::OK_BUTTON);
    _log.write(QStringLiteral("alert"), alert.title + QStringLiteral(": ") + alert.text +
                                            (acknowledged ? QStringLiteral(" (acknowledged)")
                                                          : QStringLiteral(" (unanswered)")));
    // Answered through the clock; an alert without an OK button or a handler gets no answer.
    if (acknowledged && onAnswer)
        _clock.callLater(0, _context.get(), [onAnswer] { onAnswer(AlertRequest::OK_BUTTON); });
}

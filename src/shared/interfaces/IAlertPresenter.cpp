/*
 * Wraps an answer handler so that it runs only while its context object lives, and gives an empty
 * handler when either is null.
 */
#include "IAlertPresenter.h"

#include <QPointer>

IAlertPresenter::AnswerHandler IAlertPresenter::tiedTo(const QObject* context,
                                                       AnswerHandler onAnswer)
{
    if (!context || !onAnswer)
        return {};
    return [context = QPointer<const QObject>(context),
            onAnswer = std::move(onAnswer)](const QString& button) {
        if (context)
            onAnswer(button);
    };
}

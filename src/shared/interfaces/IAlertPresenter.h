#pragma once

#include "platform/app/IProgressDialog.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;

// What the operator must see: a title, a text and a row of buttons.
struct AlertRequest
{
    static inline const QString OK_BUTTON = QStringLiteral("Ok");
    static inline const QString CANCEL_BUTTON = QStringLiteral("Cancel");

    QString title;
    QString text;
    QStringList buttons{OK_BUTTON};
    // Closes by itself after this long, unanswered; 0 keeps it until a button is chosen.
    qint64 autoCloseMs = 0;
    // What Enter chooses (empty: the first button) and what Escape chooses (empty: "Cancel"
    // when there is one, the only button of a one-button alert, else nothing).
    QString defaultButton{};
    QString cancelButton{};

    bool operator==(const AlertRequest&) const = default;
};

// The one way the core shows alerts, so that it stays free of widgets and tests can
// answer them.
class IAlertPresenter
{
public:
    // The label of the chosen button; empty when the alert closed by itself.
    using AnswerHandler = std::function<void(const QString& button)>;

    virtual ~IAlertPresenter() = default;

    // Returns at once; the answer comes later, at most once, and never once context is gone.
    virtual void showAlert(const AlertRequest& alert, const QObject* context,
                           AnswerHandler onAnswer) = 0;
    // An alert whose answer nobody waits for.
    void showAlert(const AlertRequest& alert) { showAlert(alert, nullptr, {}); }
    // With a progress bar under the text, updated and closed through the handle, which owns
    // it: once the handle is gone the answer never comes. It never closes by itself
    // (autoCloseMs is not used). A chosen button answers, at most once.
    virtual std::unique_ptr<IProgressDialog> showProgress(const AlertRequest& alert,
                                                          AnswerHandler onAnswer = {}) = 0;

protected:
    // The handler that runs while context lasts; none without a context.
    static AnswerHandler tiedTo(const QObject* context, AnswerHandler onAnswer);
};

#pragma once

#include "shared/interfaces/IAlertPresenter.h"

#include <QObject>

#include <memory>

class Clock;

// Alerts as message boxes over the window; several may be open at once. An alert with an
// auto-close delay closes by itself, unanswered, once it has passed. A progress alert is a
// small dialog with a bar that its handle moves and closes.
class WidgetAlertPresenter final : public IAlertPresenter
{
public:
    explicit WidgetAlertPresenter(Clock& clock);
    ~WidgetAlertPresenter() override;

    void showAlert(const AlertRequest& alert, AnswerHandler onAnswer = {}) override;
    std::unique_ptr<IProgressDialog> showProgress(const AlertRequest& alert,
                                                  AnswerHandler onAnswer = {}) override;

private:
    Clock& _clock;
    // Open boxes go with us.
    std::unique_ptr<QObject> _context;
};

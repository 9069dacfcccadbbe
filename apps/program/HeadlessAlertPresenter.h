#pragma once

#include "shared/interfaces/IAlertPresenter.h"

#include <QObject>

class Clock;
class HeadlessLog;

// Alerts without a screen: each goes to the log, and one with an "Ok" button counts as
// acknowledged, answered from the event loop right after. Others stay unanswered, as an
// alert nobody looks at. A progress alert logs its opening and, when its handle goes, how
// far it came.
class HeadlessAlertPresenter final : public QObject, public IAlertPresenter
{
public:
    HeadlessAlertPresenter(Clock& clock, const HeadlessLog& log) : _clock(clock), _log(log) {}

    using IAlertPresenter::showAlert;
    void showAlert(const AlertRequest& alert, const QObject* context,
                   AnswerHandler onAnswer) override;
    std::unique_ptr<IProgressDialog> showProgress(const AlertRequest& alert,
                                                  AnswerHandler onAnswer = {}) override;

private:
    Clock& _clock;
    const HeadlessLog& _log;
};

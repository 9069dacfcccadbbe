#pragma once

#include "shared/interfaces/IAlertPresenter.h"

#include <QList>
#include <QObject>

#include <memory>

class Clock;

// Records every alert and answers it as the test says: at once with setNextAnswer(), later
// with answer(), or, given a clock, by closing it when its auto-close delay has passed.
// A progress alert records every step it was given and closes when its handle goes.
class RecordingAlertPresenter final : public IAlertPresenter
{
public:
    struct Step
    {
        qint64 done = 0;
        qint64 total = 0;
        QString text;
    };
    struct Shown
    {
        AlertRequest request;
        bool open = true;
        QString answer; // the chosen button; empty while open or when it closed by itself
        bool progress = false;
        QList<Step> steps; // of a progress alert, in order
    };

    explicit RecordingAlertPresenter(Clock* clock = nullptr);
    ~RecordingAlertPresenter() override;

    using IAlertPresenter::showAlert;
    void showAlert(const AlertRequest& alert, const QObject* context,
                   AnswerHandler onAnswer) override;
    std::unique_ptr<IProgressDialog> showProgress(const AlertRequest& alert,
                                                  AnswerHandler onAnswer = {}) override;

    // The next alert is answered with this button as soon as it shows.
    void setNextAnswer(const QString& button);
    // Answers an open alert; false when it is closed or the index is out of range.
    bool answer(qsizetype index, const QString& button);

    const QList<Shown>& alerts() const { return _alerts; }
    QStringList titles() const;
    qsizetype openCount() const;
    void clear();

private:
    class ProgressHandle;
    qsizetype record(const AlertRequest& alert, AnswerHandler onAnswer, bool progress);
    void close(qsizetype index, const QString& button);

    Clock* _clock;
    std::unique_ptr<QObject> _context; // cancels pending auto-closes when we go
    QList<Shown> _alerts;
    QList<AnswerHandler> _handlers;
    QStringList _nextAnswers;
};

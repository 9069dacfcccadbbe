#pragma once

#include "shared/interfaces/IAlertPresenter.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class Clock;
class Timer;

// Alerts on the window: one modal alert at a time (later ones wait their turn), answered
// by its buttons or closed by itself after its auto-close delay. A progress alert closes
// when its handle goes; one that still waits its turn then never shows.
class AlertPresenterModel : public QObject, public IAlertPresenter
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window owns the alert presenter")
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QStringList buttons READ buttons NOTIFY changed)
    Q_PROPERTY(QString defaultButton READ defaultButton NOTIFY changed)
    Q_PROPERTY(QString cancelButton READ cancelButton NOTIFY changed)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
    // 0 to 1; below 0 while the end is not known.
    Q_PROPERTY(qreal progress READ progress NOTIFY changed)

public:
    explicit AlertPresenterModel(Clock& clock, QObject* parent = nullptr);
    ~AlertPresenterModel() override;

    using IAlertPresenter::showAlert;
    void showAlert(const AlertRequest& alert, const QObject* context,
                   AnswerHandler onAnswer) override;
    std::unique_ptr<IProgressDialog> showProgress(const AlertRequest& alert,
                                                  AnswerHandler onAnswer = {}) override;

    bool isOpen() const { return !_queue.isEmpty(); }
    QString title() const { return isOpen() ? _queue.first().request.title : QString(); }
    QString text() const { return isOpen() ? _queue.first().request.text : QString(); }
    QStringList buttons() const
    {
        return isOpen() ? _queue.first().request.buttons : QStringList();
    }
    // The buttons Enter and Escape choose; empty when the key chooses nothing.
    QString defaultButton() const;
    QString cancelButton() const;
    bool showsProgress() const { return isOpen() && _queue.first().progress; }
    qreal progress() const;
    // Alerts shown or waiting.
    qsizetype pendingCount() const { return _queue.size(); }

    // Chooses a button of the alert that shows; false when none shows or it has no such button.
    Q_INVOKABLE bool answer(const QString& button);

signals:
    void changed();

private:
    class ProgressHandle;
    struct Pending
    {
        AlertRequest request;
        AnswerHandler onAnswer;
        quint64 serial = 0;
        bool progress = false;
        qint64 done = 0;
        qint64 total = 0;
    };
    void enqueue(Pending pending);
    qsizetype indexOf(quint64 serial) const;
    void updateProgress(quint64 serial, qint64 done, qint64 total, const QString& text);
    void dismiss(quint64 serial);
    void close(const QString& button);
    void armAutoClose();

    Clock& _clock;
    QList<Pending> _queue;
    quint64 _nextSerial = 1;
    // Closes the alert that shows; it goes with that alert.
    std::unique_ptr<Timer> _autoClose;
};

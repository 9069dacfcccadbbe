#include "WidgetAlertPresenter.h"

#include "platform/time/Clock.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>

#include <memory>

WidgetAlertPresenter::WidgetAlertPresenter(Clock& clock)
    : _clock(clock), _context(std::make_unique<QObject>())
{
}

WidgetAlertPresenter::~WidgetAlertPresenter() = default;

void WidgetAlertPresenter::showAlert(const AlertRequest& alert, AnswerHandler onAnswer)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, alert.title, alert.text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& label : alert.buttons)
        box->addButton(label, QMessageBox::AcceptRole);
    // Answered at most once: by a button, or empty when it closed by itself.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::buttonClicked, _context.get(),
                     [onAnswer, answered](QAbstractButton* button) {
                         if (*answered)
                             return;
                         *answered = true;
                         if (onAnswer)
                             onAnswer(button->text().remove(QLatin1Char('&')));
                     });
    QObject::connect(_context.get(), &QObject::destroyed, box, &QMessageBox::close);
    if (alert.autoCloseMs > 0) {
        QPointer<QMessageBox> open(box);
        _clock.callLater(alert.autoCloseMs, _context.get(), [open, onAnswer, answered] {
            if (!open || *answered)
                return;
            *answered = true;
            open->close();
            if (onAnswer)
                onAnswer(QString());
        });
    }
    box->open();
}

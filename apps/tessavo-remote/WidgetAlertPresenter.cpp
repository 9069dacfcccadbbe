/*
 * Opens each alert as a parentless dialog and returns at once; the answer comes later through the
 * handler. A flag shared by the callbacks of one dialog lets the first answer through and drops
 * the rest. Every dialog is tied to _context, whose destruction asks it to close, and deletes
 * itself on closing. For progress, the caller gets a handle that updates the dialog and closes it
 * when destroyed.
 */
#include "WidgetAlertPresenter.h"

#include "platform/time/Clock.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Moves the bar of one open progress dialog and closes it when it goes.
class ProgressBoxHandle final : public IProgressDialog
{
public:
    ProgressBoxHandle(QDialog* box, QLabel* text, QProgressBar* bar)
        : _box(box), _text(text), _bar(bar)
    {
    }
    ~ProgressBoxHandle() override
    {
        // The user may have closed the dialog already; it then deleted itself and the QPointer is
        // null.
        if (_box) {
            _box->disconnect(); // closed by the work, not by the user
            _box->close();
        }
    }
    void setProgress(qint64 done, qint64 total, const QString& text) override
    {
        // The label and bar are children of the dialog and die with it, so this check guards their
        // plain pointers too.
        if (!_box)
            return;
        _text->setText(text);
        // The bar counts in int: per mille keeps any size in range.
        _bar->setRange(0, total > 0 ? 1000 : 0);
        if (total > 0)
            _bar->setValue(int(std::clamp<qint64>(done * 1000 / total, 0, 1000)));
    }

private:
    QPointer<QDialog> _box;
    QLabel* _text;
    QProgressBar* _bar;
};

} // namespace

WidgetAlertPresenter::WidgetAlertPresenter(Clock& clock)
    : _clock(clock), _context(std::make_unique<QObject>())
{
}

// Destroying _context emits its destroyed signal, to which the open boxes are connected.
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
                         // Button texts can carry "&" as a shortcut mark; the handler gets the
                         // label without it.
                         if (onAnswer)
                             onAnswer(button->text().remove(QLatin1Char('&')));
                     });
    QObject::connect(_context.get(), &QObject::destroyed, box, &QMessageBox::close);
    if (alert.autoCloseMs > 0) {
        // The box may be deleted before the delay is over, which a plain pointer could not tell.
        QPointer<QMessageBox> open(box);
        _clock.callLater(alert.autoCloseMs, _context.get(), [open, onAnswer, answered] {
            if (!open || *answered)
                return;
            *answered = true;
            // The flag is already set, so nothing that close() sets off can answer first.
            open->close();
            if (onAnswer)
                onAnswer(QString());
        });
    }
    box->open();
}

std::unique_ptr<IProgressDialog> WidgetAlertPresenter::showProgress(const AlertRequest& alert,
                                                                    AnswerHandler onAnswer)
{
    auto* box = new QDialog;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(alert.title);
    auto* layout = new QVBoxLayout(box);
    auto* text = new QLabel(alert.text, box);
    text->setWordWrap(true);
    auto* bar = new QProgressBar(box);
    // Busy until the handle reports a total.
    bar->setRange(0, 0);
    auto* buttons = new QDialogButtonBox(box);
    layout->addWidget(text);
    layout->addWidget(bar);
    layout->addWidget(buttons);
    // Answered at most once: by a button, or by Escape or the window's close as its last one
    // (the usual place of "Cancel").
    auto answered = std::make_shared<bool>(false);
    // Closing the dialog emits rejected, which leads back into this function with the last label.
    // As the flag is set before close(), a click on "Run" beside "Cancel" answers "Run" alone.
    auto choose = [box, onAnswer, answered](const QString& label) {
        if (*answered)
            return;
        *answered = true;
        box->close();
        if (onAnswer)
            onAnswer(label);
    };
    for (const QString& label : alert.buttons) {
        QPushButton* button = buttons->addButton(label, QDialogButtonBox::ActionRole);
        QObject::connect(button, &QPushButton::clicked, _context.get(),
                         [choose, label] { choose(label); });
    }
    // A dialog without buttons has no label to give, so dismissing it stays unanswered.
    QObject::connect(box, &QDialog::rejected, _context.get(), [choose, alert] {
        if (!alert.buttons.isEmpty())
            choose(alert.buttons.last());
    });
    // Going with us is no answer.
    QObject::connect(_context.get(), &QObject::destroyed, box, [box] {
        // Without this, close() would emit rejected and answer with the last button's label.
        box->disconnect();
        box->close();
    });
    box->open();
    return std::make_unique<ProgressBoxHandle>(box, text, bar);
}

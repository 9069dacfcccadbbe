/*
 * Drives real widgets through the presenter and records each answer in _answers. Each test opens
 * the dialog, finds it among the application's windows, then acts on it by mouse, key, handle or
 * destruction. What counts is both the answers recorded and that the dialog object is really
 * destroyed.
 */
#include "WidgetAlertPresenter.h"

#include "platform/time/FakeClock.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The remote's progress dialog: its bar and text follow the handle, its button or Escape
// answers once, and the handle or the presenter going closes it unanswered.
class TestWidgetAlertPresenter : public QObject
{
    Q_OBJECT

    FakeClock _clock;
    QStringList _answers;

    // The callback captures this test object and appends, so a second answer would show up as an
    // extra entry.
    std::unique_ptr<IProgressDialog> open(WidgetAlertPresenter& alerts)
    {
        return alerts.showProgress({u"Downloading the update"_s, u"starting"_s, {u"Cancel"_s}},
                                   [this](const QString& button) { _answers << button; });
    }
    // Found by window title and visibility, since the handle gives no access to the widget; null
    // when none is showing.
    static QDialog* shown()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget);
                dialog && dialog->isVisible() &&
                dialog->windowTitle() == u"Downloading the update"_s)
                return dialog;
        return nullptr;
    }

private slots:
    // Qt Test runs this before every test function and every data row, so answers don't leak
    // between them.
    void init() { _answers.clear(); }

    void theBarFollowsTheHandleAndCancelAnswersOnce()
    {
        WidgetAlertPresenter alerts(_clock);
        auto handle = open(alerts);
        // The QPointer turns null when the dialog is destroyed, which the later waits rely on.
        QPointer<QDialog> dialog = shown();
        QVERIFY(dialog);
        auto* bar = dialog->findChild<QProgressBar*>();
        QCOMPARE(bar->maximum(), 0); // no end known yet
        handle->setProgress(3 * 1024 * 1024, 4 * 1024 * 1024, u"3.0 MB of 4.0 MB"_s);
        // Compares the ratio by cross-multiplying, so the bar may use any scale: 750 of 1000
        // passes, as 750 * 4 equals 1000 * 3.
        QCOMPARE(bar->value() * 4, bar->maximum() * 3);
        QCOMPARE(dialog->findChild<QLabel*>()->text(), u"3.0 MB of 4.0 MB"_s);

        auto* cancel = dialog->findChild<QPushButton*>();
        QCOMPARE(cancel->text(), u"Cancel"_s);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(_answers, QStringList{u"Cancel"_s});
        // Retries while events run, so destruction may come after the click has returned.
        QTRY_VERIFY(!dialog);
        handle.reset(); // after the answer it does nothing more
        QCOMPARE(_answers, QStringList{u"Cancel"_s});
    }

    void escapeAnswersWithTheLastButton()
    {
        WidgetAlertPresenter alerts(_clock);
        auto handle = open(alerts);
        QPointer<QDialog> dialog = shown();
        QVERIFY(dialog);
        // Cancel is the only button here, hence also the last.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCOMPARE(_answers, QStringList{u"Cancel"_s});
        QTRY_VERIFY(!dialog);
    }

    void goingClosesItUnanswered_data()
    {
        QTest::addColumn<bool>("presenterGoes");
        QTest::newRow("the handle goes") << false;
        QTest::newRow("the presenter goes") << true;
    }
    void goingClosesItUnanswered()
    {
        QFETCH(bool, presenterGoes);
        auto alerts = std::make_unique<WidgetAlertPresenter>(_clock);
        auto handle = open(*alerts);
        QPointer<QDialog> dialog = shown();
        QVERIFY(dialog);
        if (presenterGoes)
            alerts.reset();
        else
            handle.reset();
        QTRY_VERIFY(!dialog);
        // Only in the presenter row is the handle still there: it has outlived its presenter, and
        // a late update must be harmless.
        if (handle)
            handle->setProgress(1, 2, u"late"_s);
        // Destroying the handle last must not produce an answer either; in the other row it is
        // already null.
        handle.reset();
        QVERIFY(_answers.isEmpty());
    }
};

QTEST_MAIN(TestWidgetAlertPresenter)
#include "tst_widgetalertpresenter.moc"

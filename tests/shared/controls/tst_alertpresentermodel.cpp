/*
 * Checks the queue of alerts a window shows, with progress alerts that are steered through a
 * handle owned by the caller. One alert is on show and later ones wait; answering it, its time
 * running out or its handle going brings up the next. The tests read the model's properties and
 * its changed signal, and move the auto-close time with a fake clock. Several cases destroy the
 * handle, the presenter or the asker at an awkward moment, where a stale pointer or callback would
 * show.
 */
#include "shared/controls/AlertPresenterModel.h"
#include "tests/support/FakeClock.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The data table below has a column of this type. The declaration has to stand outside the class
// and before that first use.
Q_DECLARE_METATYPE(AlertRequest)

// The window's alerts with a progress alert among them: it shows in its turn, follows its
// handle, closes when the handle goes, and never disturbs the alerts around it.
class TestAlertPresenterModel : public QObject
{
    Q_OBJECT

    FakeClock _clock;

    static AlertRequest downloading() { return {u"Downloading"_s, u"0 of 10"_s, {u"Cancel"_s}}; }

private slots:
    void aProgressAlertFollowsItsHandleAndClosesWithIt()
    {
        AlertPresenterModel alerts(_clock);
        QStringList answers;
        std::unique_ptr<IProgressDialog> handle =
            alerts.showProgress(downloading(), [&](const QString& b) { answers << b; });
        QVERIFY(alerts.isOpen());
        QVERIFY(alerts.showsProgress());
        QCOMPARE(alerts.progress(), -1.0); // no end known yet

        QSignalSpy changed(&alerts, &AlertPresenterModel::changed);
        // 5 of 20 gives 0.25, and the new text and value together raise a single changed signal.
        handle->setProgress(5, 20, u"5 of 20"_s);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(alerts.text(), u"5 of 20"_s);
        QCOMPARE(alerts.progress(), 0.25);
        // 30 of 20 would be 1.5; the progress is held at 1.0.
        handle->setProgress(30, 20, u"more than said"_s);
        QCOMPARE(alerts.progress(), 1.0);

        alerts.showAlert({u"Later"_s, u"waits"_s});
        // Destroying the handle is how the work closes its alert. The waiting one then shows, and
        // progress returns to -1 because it is a plain alert.
        handle.reset();
        QVERIFY(answers.isEmpty()); // closed by the work, not answered
        QCOMPARE(alerts.title(), u"Later"_s);
        QVERIFY(!alerts.showsProgress());
        QCOMPARE(alerts.progress(), -1.0);
    }

    void aChosenButtonAnswersOnceAndTheHandleThenDoesNothing()
    {
        AlertPresenterModel alerts(_clock);
        QStringList answers;
        std::unique_ptr<IProgressDialog> handle;
        // The callback destroys the handle while answer() is still running, so the model must cope
        // with that and must not close a second alert. The handle is declared beforehand so that
        // the lambda can refer to it.
        handle = alerts.showProgress(downloading(), [&](const QString& b) {
            answers << b;
            handle.reset(); // as the work does when it stops
        });
        alerts.showAlert({u"Next"_s, u"after it"_s});
        QVERIFY(alerts.answer(u"Cancel"_s));
        QCOMPARE(answers, QStringList{u"Cancel"_s});
        QVERIFY(!handle);
        QCOMPARE(alerts.title(), u"Next"_s);
        // The count includes the alert on show: "Next" is up and nothing waits behind it.
        QCOMPARE(alerts.pendingCount(), 1);
    }

    void aWaitingProgressAlertThatGoesNeverShows()
    {
        AlertPresenterModel alerts(_clock);
        alerts.showAlert({u"First"_s, u"shows"_s});
        std::unique_ptr<IProgressDialog> handle = alerts.showProgress(downloading());
        QSignalSpy changed(&alerts, &AlertPresenterModel::changed);
        handle->setProgress(1, 2, u"half"_s);
        QCOMPARE(changed.size(), 0); // not on show yet
        // Taking a waiting alert out of the queue changes nothing on show, so no signal is raised
        // and "First" remains.
        handle.reset();
        QCOMPARE(alerts.pendingCount(), 1);
        QCOMPARE(changed.size(), 0);
        // An alert given no buttons is answered with "Ok".
        QVERIFY(alerts.answer(u"Ok"_s));
        QVERIFY(!alerts.isOpen());
    }

    void aProgressAlertNeverClosesByItself()
    {
        AlertPresenterModel alerts(_clock);
        AlertRequest request = downloading();
        // A progress alert ignores this time: it is still up after 60000 ms, sixty times as long.
        request.autoCloseMs = 1000;
        auto handle = alerts.showProgress(request);
        _clock.advance(60000);
        QVERIFY(alerts.showsProgress());
    }

    void keysChooseTheDefaultAndTheCancelButton_data()
    {
        QTest::addColumn<AlertRequest>("request");
        QTest::addColumn<QString>("enter");
        QTest::addColumn<QString>("escape");
        QTest::newRow("one button") << AlertRequest{u"Note"_s, u"read"_s} << u"Ok"_s << u"Ok"_s;
        // Enter takes the first button, and a button called Cancel serves Escape without being
        // named for it.
        QTest::newRow("cancel by name")
            << AlertRequest{u"Remove"_s, u"sure?"_s, {u"Remove"_s, u"Cancel"_s}} << u"Remove"_s
            << u"Cancel"_s;
        // The last two fields name the default and the cancel button, and here they override the
        // first-button rule, so neither key removes anything.
        QTest::newRow("safe default")
            << AlertRequest{u"Remove"_s, u"sure?"_s, {u"Remove"_s, u"Keep"_s},
                            0,           u"Keep"_s,  u"Keep"_s}
            << u"Keep"_s << u"Keep"_s;
        // With two buttons and none of them a cancel, Escape gets an empty string; Enter still
        // takes the first.
        QTest::newRow("no way out")
            << AlertRequest{u"Choose"_s, u"one"_s, {u"A"_s, u"B"_s}} << u"A"_s << QString();
        // "C" is not among the buttons, so both names are ignored and the result is the same as in
        // the row above.
        QTest::newRow("named button missing")
            << AlertRequest{u"Choose"_s, u"one"_s, {u"A"_s, u"B"_s}, 0, u"C"_s, u"C"_s} << u"A"_s
            << QString();
    }
    void keysChooseTheDefaultAndTheCancelButton()
    {
        QFETCH(AlertRequest, request);
        QFETCH(QString, enter);
        QFETCH(QString, escape);
        AlertPresenterModel alerts(_clock);
        QCOMPARE(alerts.defaultButton(), QString());
        alerts.showAlert(request);
        QCOMPARE(alerts.defaultButton(), enter);
        QCOMPARE(alerts.cancelButton(), escape);
    }

    void aHandleOutlivingThePresenterIsHarmless()
    {
        auto alerts = std::make_unique<AlertPresenterModel>(_clock);
        std::unique_ptr<IProgressDialog> handle = alerts->showProgress(downloading());
        // The presenter goes first. The calls after it must find that out for themselves; the test
        // passes if they do not crash.
        alerts.reset();
        handle->setProgress(1, 2, u"half"_s);
        handle.reset();
    }

    // The answer is the asker's: once it is gone, choosing a button or the alert closing by
    // itself calls nothing, and the next alert shows as usual.
    void anAnswerGoesNowhereOnceTheAskerIsGone_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("a button chosen") << true;
        QTest::newRow("closed by itself") << false;
    }
    void anAnswerGoesNowhereOnceTheAskerIsGone()
    {
        QFETCH(bool, chosen);
        AlertPresenterModel alerts(_clock);
        QStringList answers;
        AlertRequest request{u"Remove"_s, u"Remove Ann?"_s, {u"Cancel"_s, u"Remove"_s}};
        request.autoCloseMs = 15000;
        auto asker = std::make_unique<QObject>();
        alerts.showAlert(request, asker.get(), [&answers](const QString& b) { answers << b; });
        // Has a living asker and the same 15000 ms. It is still pending after the first alert
        // closes by itself, so its own time did not run while it waited.
        alerts.showAlert(request, this,
                         [&answers](const QString& b) { answers << u"next "_s + b; });
        asker.reset();
        if (chosen)
            QVERIFY(alerts.answer(u"Remove"_s));
        else
            _clock.advance(15000);
        QVERIFY(answers.isEmpty());
        QCOMPARE(alerts.pendingCount(), 1);
        QVERIFY(alerts.answer(u"Cancel"_s));
        // Only the second alert's callback ran, whichever way the first one ended.
        QCOMPARE(answers, QStringList{u"next Cancel"_s});
    }
};

QTEST_GUILESS_MAIN(TestAlertPresenterModel)
#include "tst_alertpresentermodel.moc"

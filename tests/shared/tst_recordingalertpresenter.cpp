/*
 * These tests check the alert presenter that stands in for a user in other tests. An alert is
 * answered by a reply set beforehand, by an explicit answer() call, or by its own timeout on a
 * fake clock. In each case the callback receives the button's text and the alert stays in the
 * record, marked as closed.
 */
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingAlertPresenter.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The presenter that other tests answer alerts with.
class TestRecordingAlertPresenter : public QObject
{
    Q_OBJECT
private slots:
    void alertsAreAnsweredAsTheTestSays()
    {
        RecordingAlertPresenter alerts;
        QStringList answers;
        auto record = [&answers](const QString& button) { answers << button; };

        alerts.setNextAnswer(u"Remove"_s);
        alerts.showAlert({u"Remove confirmation"_s, u"Remove ann?"_s, {u"Cancel"_s, u"Remove"_s}},
                         this, record);
        // The preset answer was used up by the first alert, so this one stays open. It names no
        // buttons and is given a single "Ok".
        alerts.showAlert({u"Message"_s, u"hello"_s}, this, record);
        QCOMPARE(answers, QStringList{u"Remove"_s});
        QCOMPARE(alerts.openCount(), 1);
        QCOMPARE(alerts.alerts().at(1).request.buttons, QStringList{u"Ok"_s});

        QVERIFY(alerts.answer(1, u"Ok"_s));
        QVERIFY(!alerts.answer(1, u"Ok"_s)); // answered at most once
        QCOMPARE(answers, (QStringList{u"Remove"_s, u"Ok"_s}));
        QCOMPARE(alerts.titles(), (QStringList{u"Remove confirmation"_s, u"Message"_s}));
    }

    void anAlertClosesItselfOnTheClock()
    {
        FakeClock clock;
        RecordingAlertPresenter alerts(&clock);
        QStringList answers;
        AlertRequest failure{u"Connection failure"_s, u"Lost connection to Ann"_s};
        failure.autoCloseMs = 15000;
        alerts.showAlert(failure, this, [&answers](const QString& button) { answers << button; });
        alerts.showAlert({u"Message"_s, u"stays"_s});

        // One millisecond short of the 15000 nothing may close; the next one closes the alert.
        clock.advance(14999);
        QCOMPARE(alerts.openCount(), 2);
        clock.advance(1);
        // A timeout is reported as an empty string, which no button text here equals. The second
        // alert has no timeout and stays open.
        QCOMPARE(answers, QStringList{QString()});
        QCOMPARE(alerts.openCount(), 1);
        QVERIFY(!alerts.alerts().at(0).open);
    }
};

QTEST_GUILESS_MAIN(TestRecordingAlertPresenter)
#include "tst_recordingalertpresenter.moc"

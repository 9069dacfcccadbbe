// The lost-audio desktop notification: only when the window cannot show the warning itself.
#include "receiver/NewsroomPreferences.h"
#include "receiver/Preferences.h"
#include "receiver/services/LostAudioNotifier.h"
#include "tests/support/FakeMainWindow.h"
#include "tests/support/FakeNotifier.h"

#include <QTemporaryDir>
#include <QTest>

// Raises and clears the warning against a fake window and a fake notifier, which records what
// would have been shown, along with its click handler.
class TestLostAudioNotifier : public QObject
{
    Q_OBJECT

private:
    // Settings are written to this temporary folder, so the user's own are left alone.
    QTemporaryDir profile;

private slots:
    void init() { Preferences::setProfileFolder(profile.path()); }

    // The minimized row is also visible, so visibility alone cannot decide. The last row differs
    // from the tray row only in the setting, which is enough to keep the notifier quiet.
    void notifiesWhenTheWindowIsOutOfSight_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("expected");
        QTest::newRow("shown: the warning is enough") << true << false << true << false;
        QTest::newRow("hidden to the tray") << false << false << true << true;
        QTest::newRow("minimized") << true << true << true << true;
        QTest::newRow("hidden, setting off") << false << false << false << false;
    }

    void notifiesWhenTheWindowIsOutOfSight()
    {
        QFETCH(bool, visible);
        QFETCH(bool, minimized);
        QFETCH(bool, setting);
        QFETCH(bool, expected);
        NewsroomPreferences::setLostAudioNotification(setting);
        FakeMainWindow window;
        window.visible = visible;
        window.minimized = minimized;
        FakeNotifier desktop;
        // A reference, not a copy, so notifications added later are seen through it.
        QList<Shown>& shown = desktop.shown;
        LostAudioNotifier notifier(window, desktop);

        notifier.warningRaised(QStringLiteral("Jane Doe"));
        notifier.warningRaised(QStringLiteral("Jane Doe")); // still the same warning
        QCOMPARE(shown.size(), expected ? 1 : 0);
        // Rows without a notification end here, as first() must not be called on an empty list.
        if (!expected)
            return;
        QCOMPARE(shown.first().title, LostAudioNotifier::TITLE);
        QCOMPARE(shown.first().message,
                 QStringLiteral("Jane Doe went silent: no audio is coming in."));
        // Clicking it brings the window forward.
        shown.first().onClick();
        // Both flags are checked because the rows start differently: one window is hidden, the
        // other visible but minimized.
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
        QCOMPARE(window.activations, 1);

        // Once the audio came back, the next silence is told again.
        window.hide();
        // Without this the next warning would count as the one already told. The window was hidden
        // again just before, since the click had brought it into view.
        notifier.warningCleared();
        // With no name to give, the text speaks of the reporter on air.
        notifier.warningRaised(QString());
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.last().message,
                 QStringLiteral("The reporter on air went silent: no audio is coming in."));
    }
};

QTEST_GUILESS_MAIN(TestLostAudioNotifier)
#include "tst_lostaudionotifier.moc"

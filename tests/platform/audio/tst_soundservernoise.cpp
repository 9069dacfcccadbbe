/*
 * Sends one sound-server complaint and one unrelated warning through Qt's logging under two sets
 * of rules, and compares what reaches the recorder behind the filter.
 */
#include "platform/audio/SoundServerNoise.h"

#include <QLoggingCategory>
#include <QTest>

namespace {
QStringList passed;
void recorder(QtMsgType, const QMessageLogContext&, const QString& message)
{
    passed << message;
}
} // namespace

// The filter keeps Qt's sound-server complaint out unless the logging rules ask for it, and
// lets everything else through.
class TestSoundServerNoise : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The recorder must be in place before the filter, so that it receives what the filter
        // passes on.
        qInstallMessageHandler(recorder);
        SoundServerNoise::installFilter();
        QVERIFY(!SoundServerNoise::noSoundServer());
    }

    void filtersOnlyTheComplaint_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("complaintShown");
        QTest::newRow("default rules") << "tessavo.*.debug=false" << false;
        // Of two rules that match a category the later one wins, so the second line reopens it.
        QTest::newRow("asked for")
            << "tessavo.*.debug=false\ntessavo.soundserver.debug=true" << true;
    }

    void filtersOnlyTheComplaint()
    {
        QFETCH(QString, rules);
        QFETCH(bool, complaintShown);
        QLoggingCategory::setFilterRules(rules);
        passed.clear();
        qWarning("PulseAudioService: pa_context_connect() failed");
        qWarning("something else");
        // The complaint is noticed even when it is hidden.
        QVERIFY(SoundServerNoise::noSoundServer());
        QCOMPARE(passed.contains("PulseAudioService: pa_context_connect() failed"), complaintShown);
        QVERIFY(passed.contains("something else"));
    }
};

QTEST_GUILESS_MAIN(TestSoundServerNoise)
#include "tst_soundservernoise.moc"

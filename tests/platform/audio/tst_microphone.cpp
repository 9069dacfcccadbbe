#include "AudioTestSupport.h"

#include "platform/audio/MicrophoneList.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PulseAudioFixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace audiotest;

// Microphones of a real PulseAudio server: a sine source that hears a 440 Hz tone at half
// scale, a silent source, and one that goes away while it captures.
class TestMicrophone : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsTheSystemsMicrophones();
    void measuresActivity_data();
    void measuresActivity();
    void encodesTheCue_data();
    void encodesTheCue();
    void capturesOnlyWhileConsumed();
    void sendsNothingBelowTheSilenceLevel();
    void survivesADeviceThatDisappears();

private:
    // Runs the event loop, and the list's timer on the fake clock, until the condition holds.
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

    PulseAudioFixture _pulse;
    FakeClock _clock;
    std::unique_ptr<MicrophoneList> _list;
    QTemporaryDir _dir;
};

static const QString TONE_NAME = QStringLiteral("Sine source at 440 Hz");
static const QString SILENT_NAME = QStringLiteral("Null Input");

bool TestMicrophone::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // The device list is polled on the fake clock; the devices themselves run on real time.
    return QTest::qWaitFor(
        [&] {
            if (condition())
                return true;
            _clock.advance(MicrophoneList::POLL_INTERVAL_MS);
            return false;
        },
        timeoutMs);
}

void TestMicrophone::initTestCase()
{
    QVERIFY2(_pulse.start(440), qPrintable(_pulse.error()));
    QVERIFY2(_pulse.addSilentSource(QStringLiteral("tessavo_silence")) >= 0,
             qPrintable(_pulse.error()));
    _list = std::make_unique<MicrophoneList>(_clock);
    QVERIFY(waitFor([this] { return _list->names().contains(SILENT_NAME); }));
}

void TestMicrophone::listsTheSystemsMicrophones()
{
    // Qt sees the server's sources, and the default is the tone; a sink's monitor is no
    // microphone.
    QCOMPARE(_list->names(), (QStringList{TONE_NAME, SILENT_NAME}));
    QCOMPARE(_list->defaultIndex(), 0);
    Microphone* tone = _list->microphone(TONE_NAME);
    QVERIFY(tone);
    QCOMPARE(_list->defaultMicrophone(), tone);
    QCOMPARE(_list->microphone(0), tone);
    QCOMPARE(_list->microphone(2), nullptr);
    QCOMPARE(_list->microphone(QStringLiteral("no such device")), nullptr);
    QCOMPARE(tone->permission(), IMicrophone::Permission::Granted);

    QSignalSpy changed(_list.get(), &MicrophoneList::changed);
    _list->refresh();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(_list->microphone(TONE_NAME), tone);
}

void TestMicrophone::measuresActivity_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("level");
    QTest::newRow("tone at half scale") << TONE_NAME << 50.0;
    QTest::newRow("silence") << SILENT_NAME << 0.0;
}

void TestMicrophone::measuresActivity()
{
    QFETCH(QString, name);
    QFETCH(double, level);

    Microphone* microphone = _list->microphone(name);
    QVERIFY(microphone);
    microphone->setRate(44);
    microphone->setSilenceLevel(0);
    QCOMPARE(microphone->rate(), 44);
    QCOMPARE(microphone->activityLevel(), -1.0);
    microphone->addTagConsumer();
    QVERIFY(microphone->isCapturing());
    QVERIFY(waitFor([microphone] { return microphone->activityLevel() >= 0; }));
    QVERIFY2(std::abs(microphone->activityLevel() - level) < 1.5,
             qPrintable(QString::number(microphone->activityLevel())));
    microphone->removeTagConsumer();
    QCOMPARE(microphone->activityLevel(), -1.0);
}

void TestMicrophone::encodesTheCue_data()
{
    QTest::addColumn<int>("codec");
    QTest::addColumn<int>("header");
    QTest::newRow("Nellymoser 44.1 kHz") << int(AudioEncoder::Codec::Nellymoser) << 0x6E;
    QTest::newRow("Speex 16 kHz") << int(AudioEncoder::Codec::Speex) << 0xB2;
}

void TestMicrophone::encodesTheCue()
{
    // What the microphone sends, decoded by ffmpeg, is the tone it hears.
    QFETCH(int, codec);
    QFETCH(int, header);

    Microphone* microphone = _list->microphone(TONE_NAME);
    QVERIFY(microphone);
    microphone->setRate(44);
    microphone->setSilenceLevel(0);
    microphone->setCodec(static_cast<AudioEncoder::Codec>(codec));
    std::vector<AudioTag> tags;
    connect(microphone, &IAudioTagSource::audioTag, this,
            [&tags](quint32 timestampMs, const QByteArray& body) {
                tags.push_back({timestampMs, body});
            });
    microphone->addTagConsumer();
    QVERIFY(waitFor([&tags] { return !tags.empty() && tags.back().timestampMs >= 1500; }));
    microphone->removeTagConsumer();
    microphone->disconnect(this);

    for (size_t i = 0; i < tags.size(); ++i) {
        QCOMPARE(static_cast<quint8>(tags[i].body[0]), quint8(header));
        if (i > 0)
            QVERIFY(tags[i].timestampMs >= tags[i - 1].timestampMs);
    }
    const QString path = _dir.filePath(QStringLiteral("cue-%1.flv").arg(codec));
    QVERIFY(writeFlvAudio(path, tags));
    QByteArray decoded;
    QVERIFY(runFfmpeg({QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("s16le"),
                       QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                       QStringLiteral("44100"), QStringLiteral("-")},
                      &decoded));
    const std::vector<qint16> samples = samplesOf(decoded);
    QVERIFY2(samples.size() > 44100, qPrintable(QString::number(samples.size())));
    const double pitch = pitchOf(samples, 44100);
    QVERIFY2(std::abs(pitch - 440) < 4.4, qPrintable(QString::number(pitch)));
}

void TestMicrophone::capturesOnlyWhileConsumed()
{
    // Two cue streams on one microphone: one capture, until the last one goes.
    Microphone* microphone = _list->microphone(SILENT_NAME);
    QVERIFY(microphone);
    QVERIFY(!microphone->isCapturing());
    microphone->addTagConsumer();
    microphone->addTagConsumer();
    QVERIFY(microphone->isCapturing());
    microphone->removeTagConsumer();
    QVERIFY(microphone->isCapturing());
    microphone->removeTagConsumer();
    QVERIFY(!microphone->isCapturing());
    microphone->removeTagConsumer();
    QCOMPARE(microphone->consumerCount(), 0);
}

void TestMicrophone::sendsNothingBelowTheSilenceLevel()
{
    // A microphone that hears nothing sends nothing once it counts as silent; at silence
    // level 0 it never does.
    Microphone* microphone = _list->microphone(SILENT_NAME);
    QVERIFY(microphone);
    microphone->setSilenceLevel(10);
    microphone->setSilenceTimeout(0);
    int tags = 0;
    connect(microphone, &IAudioTagSource::audioTag, this, [&tags] { ++tags; });
    microphone->addTagConsumer();
    QVERIFY(waitFor([microphone] { return microphone->activityLevel() >= 0; }));
    // The device hands its audio over in real time and nothing counts the silent buffers: a
    // tag would show within a few of them.
    QVERIFY(!QTest::qWaitFor([&tags] { return tags > 0; }, 300));
    microphone->setSilenceLevel(0);
    QVERIFY(waitFor([&tags] { return tags > 0; }));
    microphone->removeTagConsumer();
    microphone->disconnect(this);
}

void TestMicrophone::survivesADeviceThatDisappears()
{
    const int module = _pulse.addToneSource(QStringLiteral("tessavo_unplugged"), 660);
    QVERIFY2(module >= 0, qPrintable(_pulse.error()));
    const QString name = QStringLiteral("Sine source at 660 Hz");
    QVERIFY(waitFor([this, &name] { return _list->microphone(name) != nullptr; }));
    Microphone* microphone = _list->microphone(name);
    int tags = 0;
    connect(microphone, &IAudioTagSource::audioTag, this, [&tags] { ++tags; });
    microphone->addTagConsumer();
    QVERIFY(waitFor([&tags] { return tags > 0; }));

    QSignalSpy changed(_list.get(), &MicrophoneList::changed);
    QSignalSpy available(microphone, &Microphone::availableChanged);
    QVERIFY2(_pulse.unloadModule(module), qPrintable(_pulse.error()));
    QVERIFY(waitFor([microphone] { return !microphone->isAvailable(); }));
    QCOMPARE(available.count(), 1);
    QVERIFY(changed.count() >= 1);
    QVERIFY(!_list->names().contains(name));
    QVERIFY(!microphone->isCapturing());
    QCOMPARE(microphone->activityLevel(), -1.0);
    // A capture left running would go on sending in real time.
    const int tagsWhenGone = tags;
    QVERIFY(!QTest::qWaitFor([&] { return tags != tagsWhenGone; }, 300));

    // Plugged in again, the same microphone captures again for the stream still attached.
    QVERIFY(_pulse.addToneSource(QStringLiteral("tessavo_unplugged"), 660) >= 0);
    QVERIFY(waitFor([microphone] { return microphone->isAvailable(); }));
    QCOMPARE(_list->microphone(name), microphone);
    QVERIFY(microphone->isCapturing());
    QVERIFY(waitFor([&tags, tagsWhenGone] { return tags > tagsWhenGone; }));
    microphone->removeTagConsumer();
    microphone->disconnect(this);
}

QTEST_GUILESS_MAIN(TestMicrophone)
#include "tst_microphone.moc"

// The programme and preview outputs on a private PulseAudio server with sinks of their own:
// chosen by id and restored from the store, a missing device told once each time it goes.
#include "tests/support/PulseAudioFixture.h"
#include "tests/support/RecordingAlertPresenter.h"

#include "platform/audio/PulseContext.h"
#include "platform/time/SystemClock.h"
#include "receiver/Preferences.h"
#include "receiver/models/OutputPickersModel.h"
#include "receiver/services/NewsroomOutputs.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// These are the sink names given to PulseAudio and also the device ids Qt reports, so one constant
// serves for loading a sink and for comparing ids.
const QByteArray PROGRAMME = "tessavo_programme";
const QByteArray PREVIEW = "tessavo_preview";
} // namespace

class TestNewsroomOutputs : public QObject
{
    Q_OBJECT

private:
    // One server is shared by all the tests, so the sinks a test adds are unloaded again; one left
    // behind would show up in the next test's list.
    PulseAudioFixture _pulse;
    QTemporaryDir _profile;
    SystemClock _clock;

    // Returns the module index, which unloadModule needs later, or a negative number on failure. A
    // null sink discards its audio and needs no sound card.
    int addSink(const QByteArray& name)
    {
        return _pulse.loadModule(QStringLiteral("module-null-sink"),
                                 {QStringLiteral("sink_name=") + QString::fromUtf8(name)});
    }
    // Qt hears of a sink a moment after the server has it.
    static bool waitForList(OutputDeviceChoice& choice, const QByteArray& id, bool present)
    {
        // qWaitFor runs the event loop between tries, so news from the server can come in, and
        // refresh then reads the list again. It works both ways: until the id is there, or until
        // it is gone.
        return QTest::qWaitFor(
            [&] {
                choice.refresh();
                return choice.ids().contains(id) == present;
            },
            5000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_profile.isValid());
        // Set before a preference is read or written, so the choices go to the temporary profile
        // and not to the user's own.
        Preferences::setProfileFolder(_profile.path());
        QVERIFY2(_pulse.start(), qPrintable(_pulse.error()));
    }

    void init()
    {
        // Stored choices outlive a test in the shared profile; empty ids put both outputs back on
        // the default.
        Preferences::setProgrammeOutputDevice({});
        Preferences::setPreviewOutputDevice({});
    }

    void restoresTheStoredDevicesAndTellsOfOneThatIsGone()
    {
        const int programme = addSink(PROGRAMME);
        const int preview = addSink(PREVIEW);
        QVERIFY(programme >= 0 && preview >= 0);
        {
            // Each block is one run of the receiver: leaving it destroys the outputs, and the next
            // ones know only what Preferences holds.
            NewsroomOutputs outputs(_clock);
            QVERIFY(waitForList(outputs.programme(), PREVIEW, true));
            QVERIFY(waitForList(outputs.programme(), PROGRAMME, true));
            // Both on the default at first: no preview apart from the audio on air.
            QVERIFY(!outputs.previewApart());
            QSignalSpy apart(&outputs, &NewsroomOutputs::previewApartChanged);
            outputs.chooseProgramme(PROGRAMME);
            outputs.choosePreview(PREVIEW);
            QCOMPARE(outputs.programme().device().id(), PROGRAMME);
            QVERIFY(outputs.previewApart());
            // Two choices but one signal: it comes when the answer changes, not with each choice.
            QCOMPARE(apart.count(), 1);
        }
        QCOMPARE(Preferences::programmeOutputDevice(), PROGRAMME);
        QCOMPARE(Preferences::previewOutputDevice(), PREVIEW);

        // The next start finds both, and no alert is due.
        {
            NewsroomOutputs outputs(_clock);
            RecordingAlertPresenter alerts;
            outputs.setAlerts(&alerts);
            QCOMPARE(outputs.programme().device().id(), PROGRAMME);
            QCOMPARE(outputs.preview().device().id(), PREVIEW);
            QCOMPARE(alerts.alerts().size(), 0);
        }

        // A start without the programme device: the default plays, one alert says so, and
        // the stored choice stays for when it comes back.
        QVERIFY(_pulse.unloadModule(programme));
        {
            NewsroomOutputs outputs(_clock);
            QVERIFY(waitForList(outputs.programme(), PROGRAMME, false));
            RecordingAlertPresenter alerts;
            // The device was already missing before there was a presenter, so the alert has to be
            // given when one is set, or it would be lost.
            outputs.setAlerts(&alerts);
            QVERIFY(outputs.programme().isFallingBack());
            QCOMPARE(outputs.programme().device().id(), PulseAudioFixture::SINK.toUtf8());
            QCOMPARE(alerts.alerts().size(), 1);
            QCOMPARE(alerts.alerts().first().request.title, NewsroomOutputs::MISSING_TITLE);
            QCOMPARE(alerts.alerts().first().request.text, NewsroomOutputs::PROGRAMME_MISSING_TEXT);
            // Falling back changes what plays and not what is stored. If it overwrote the choice,
            // the device could not be taken up again below.
            QCOMPARE(Preferences::programmeOutputDevice(), PROGRAMME);

            const int back = addSink(PROGRAMME);
            QVERIFY(back >= 0);
            // No choice is made here: the return of the sink alone ends the fallback, and it
            // brings no second alert.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    outputs.programme().refresh();
                    return !outputs.programme().isFallingBack();
                },
                5000));
            QCOMPARE(outputs.programme().device().id(), PROGRAMME);
            QCOMPARE(alerts.alerts().size(), 1);
            QVERIFY(_pulse.unloadModule(back));
        }
        QVERIFY(_pulse.unloadModule(preview));
    }

    void tellsOfADeviceThatGoesOnceEachTime()
    {
        int preview = addSink(PREVIEW);
        QVERIFY(preview >= 0);
        NewsroomOutputs outputs(_clock);
        QVERIFY(waitForList(outputs.preview(), PREVIEW, true));
        RecordingAlertPresenter alerts;
        outputs.setAlerts(&alerts);
        outputs.choosePreview(PREVIEW);
        QVERIFY(outputs.previewApart());
        QSignalSpy apart(&outputs, &NewsroomOutputs::previewApartChanged);

        // Two rounds, because the alert is due once per loss: the return of the device has to make
        // the next loss count again.
        for (int round = 1; round <= 2; ++round) {
            QVERIFY(_pulse.unloadModule(preview));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    outputs.preview().refresh();
                    return outputs.preview().isFallingBack();
                },
                5000));
            // Now on the device of the audio on air.
            QVERIFY(!outputs.previewApart());
            // Each round changes it twice, away and back: 1 signal after the first loss, 2 after
            // the return, 3 after the second loss.
            QCOMPARE(apart.count(), 2 * round - 1);
            // The wait may refresh many times while the device is gone, yet one loss gives one
            // alert.
            QCOMPARE(alerts.alerts().size(), round);
            QCOMPARE(alerts.alerts().last().request.text, NewsroomOutputs::PREVIEW_MISSING_TEXT);
            // The sink comes back as a new module with its own index, which the next unload needs.
            preview = addSink(PREVIEW);
            QVERIFY(preview >= 0);
            QVERIFY(QTest::qWaitFor(
                [&] {
                    outputs.preview().refresh();
                    return !outputs.preview().isFallingBack();
                },
                5000));
            QVERIFY(outputs.previewApart());
            QCOMPARE(alerts.alerts().size(), round);
        }
        _pulse.unloadModule(preview);
    }

    void pickersChooseByIdAndShowADeviceThatIsAway()
    {
        const int programme = addSink(PROGRAMME);
        QVERIFY(programme >= 0);
        // No sink has this id, so the preview starts with a stored device that is away.
        Preferences::setPreviewOutputDevice("tessavo_gone");
        NewsroomOutputs outputs(_clock);
        QVERIFY(waitForList(outputs.programme(), PROGRAMME, true));
        OutputPickersModel pickers(outputs);
        // Row 0 of the pickers is the system default, so the device at position n in the outputs
        // is row n + 1.
        const qsizetype at = outputs.programme().ids().indexOf(PROGRAMME);
        // "System default" first, then the system's devices, then the stored one that is away.
        QCOMPARE(pickers.names().first(), OutputPickersModel::SYSTEM_DEFAULT);
        QCOMPARE(pickers.names().at(at + 1), outputs.programme().names().at(at));
        QCOMPARE(pickers.names().last(), OutputPickersModel::NOT_CONNECTED.arg("tessavo_gone"));
        QCOMPARE(pickers.programmeIndex(), 0);
        QCOMPARE(pickers.previewIndex(), pickers.names().size() - 1);

        QSignalSpy changed(&pickers, &OutputPickersModel::changed);
        // A second picker (the home screen's) shows what the first chose.
        OutputPickersModel beside(outputs);
        QSignalSpy besideChanged(&beside, &OutputPickersModel::changed);
        // The choice goes through the shared outputs, which is how the second model learns of it
        // and how it gets stored.
        pickers.setProgrammeIndex(int(at) + 1);
        QVERIFY(!besideChanged.isEmpty());
        QCOMPARE(beside.programmeIndex(), int(at) + 1);
        QCOMPARE(Preferences::programmeOutputDevice(), PROGRAMME);
        QCOMPARE(outputs.programme().device().id(), PROGRAMME);
        QCOMPARE(pickers.programmeIndex(), int(at) + 1);
        QVERIFY(!changed.isEmpty());
        pickers.setPreviewIndex(0);
        QCOMPARE(Preferences::previewOutputDevice(), QByteArray());
        // With the preview on the default, no stored choice names the missing device any more and
        // its row goes.
        QVERIFY(!pickers.names().last().startsWith(u"Not connected"));
        // Out of range changes nothing.
        pickers.setProgrammeIndex(int(pickers.names().size()));
        // The index just set was size(), one past the last row, so the earlier choice must stand.
        QCOMPARE(Preferences::programmeOutputDevice(), PROGRAMME);

        // A device that comes is listed.
        const int preview = addSink(PREVIEW);
        QVERIFY(preview >= 0);
        QVERIFY(QTest::qWaitFor(
            [&] {
                outputs.programme().refresh();
                // The sizes already match before the sink arrives. Only together with the id do
                // they show that the new device was listed and that the model followed.
                return pickers.names().size() == outputs.programme().names().size() + 1 &&
                       outputs.programme().ids().contains(PREVIEW);
            },
            5000));
        _pulse.unloadModule(preview);
        _pulse.unloadModule(programme);
    }

    // Last: the server is killed and started again with only its own devices.
    void tellsOfALostSoundServerOnceUntilItIsBack()
    {
        NewsroomOutputs outputs(_clock);
        // A loss can be noticed only after there was a connection, so the test waits for one
        // first.
        QTRY_VERIFY_WITH_TIMEOUT(outputs.programme().server()->isReady(), 5000);
        RecordingAlertPresenter alerts;
        outputs.setAlerts(&alerts);
        QSignalSpy lost(&outputs, &NewsroomOutputs::soundServerLostChanged);

        for (int round = 1; round <= 2; ++round) {
            _pulse.kill();
            QTRY_VERIFY_WITH_TIMEOUT(outputs.soundServerLost(), 5000);
            QCOMPARE(alerts.alerts().size(), round);
            QCOMPARE(alerts.alerts().last().request.title, NewsroomOutputs::LOST_TITLE);
            QCOMPARE(alerts.alerts().last().request.text, NewsroomOutputs::LOST_TEXT);
            if (round == 2) {
                // A presenter set while the server is away is told at once.
                RecordingAlertPresenter later;
                outputs.setAlerts(&later);
                QCOMPARE(later.alerts().size(), 1);
                // The later presenter lives only in this block, so the outputs must let go of it
                // before the block ends, or they would keep a dangling pointer.
                outputs.setAlerts(nullptr);
            }
            QVERIFY2(_pulse.restart(), qPrintable(_pulse.error()));
            QTRY_VERIFY_WITH_TIMEOUT(!outputs.soundServerLost(), 10000);
            // The signal comes on the loss and on the return: 2 after the first round, 4 after the
            // second.
            QCOMPARE(lost.count(), 2 * round);
            QCOMPARE(alerts.alerts().size(), round);
        }
    }
};

QTEST_GUILESS_MAIN(TestNewsroomOutputs)
#include "tst_newsroomoutputs.moc"

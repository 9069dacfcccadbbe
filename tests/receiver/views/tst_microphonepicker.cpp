/*
 * Drives MicrophonePickerModel over a fake device list: the tests fill the model, select by index,
 * change the list and read back index, name and microphone. The model is built on a reference to
 * the list, so the list is declared first and outlives it. A spy on microphoneChosen separates a
 * change of microphone from a mere change of index.
 */
#include "FakeMicrophoneList.h"
#include "receiver/models/MicrophonePickerModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The picker lists the devices in the system's order and keeps the chosen one by name while
// devices come and go.
class TestMicrophonePicker : public QObject
{
    Q_OBJECT

private slots:
    void theChoiceFollowsItsDevice_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<QString>("nameAfter");
        QTest::addColumn<int>("choicesTold");
        // With A, B, C and index 2 chosen, removing index 0 leaves B, C. C is now at index 1, but
        // it is the same microphone, so no signal is expected.
        QTest::newRow("one before it goes") << 2 << 0 << 1 << u"C"_s << 0;
        QTest::newRow("one after it goes") << 0 << 2 << 0 << u"A"_s << 0;
        QTest::newRow("the chosen one goes") << 1 << 1 << -1 << QString() << 1;
    }
    void theChoiceFollowsItsDevice()
    {
        QFETCH(int, chosen);
        QFETCH(int, removed);
        QFETCH(int, selectedAfter);
        QFETCH(QString, nameAfter);
        QFETCH(int, choicesTold);
        FakeMicrophoneList devices;
        for (const QString& name : {u"A"_s, u"B"_s, u"C"_s})
            devices.add(name);
        MicrophonePickerModel picker(devices);
        picker.fill({});
        picker.select(chosen);
        // The spy is attached after fill() and select(), so it counts what the removal causes and
        // nothing earlier.
        QSignalSpy told(&picker, &MicrophonePickerModel::microphoneChosen);
        devices.removeAt(removed);
        QCOMPARE(picker.names().size(), 2);
        QCOMPARE(picker.selectedIndex(), selectedAfter);
        QCOMPARE(picker.selectedName(), nameAfter);
        QCOMPARE(picker.microphone() ? picker.microphone()->name() : QString(), nameAfter);
        QCOMPARE(told.size(), choicesTold);
    }

    void fillingTellsTheChoiceEvenWhenItIsTheSame()
    {
        FakeMicrophoneList devices;
        devices.add(u"A"_s);
        MicrophonePickerModel picker(devices);
        QSignalSpy told(&picker, &MicrophonePickerModel::microphoneChosen);
        picker.fill({});
        picker.fill(u"A"_s);
        picker.select(0);
        // Two fills and a select of the row already chosen give two signals.
        QCOMPARE(told.size(), 2);
        // Out of range: nothing chosen.
        picker.select(5);
        QCOMPARE(picker.selectedIndex(), -1);
        QVERIFY(!picker.microphone());
    }

    void disposedItNoLongerFollowsTheDevices()
    {
        FakeMicrophoneList devices;
        devices.add(u"A"_s);
        MicrophonePickerModel picker(devices);
        picker.fill({});
        picker.dispose();
        devices.add(u"B"_s);
        QCOMPARE(picker.names(), QStringList{u"A"_s});
    }
};

QTEST_GUILESS_MAIN(TestMicrophonePicker)
#include "tst_microphonepicker.moc"

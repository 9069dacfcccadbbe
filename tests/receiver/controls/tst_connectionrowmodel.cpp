/*
 * Drives a connection row the way a view would and checks what it shows, which events it raises
 * and when it signals a change. Slots are put in a list with rebuild(), a row is tied to the list
 * and then to an index, and from there changes to the slot reach the row's texts, styles and
 * buttons. Presses go the other way: they bubble as events to the list, where Bubbled records
 * them, and the tests play the connection's answer by setting the slot or the list's preview. The
 * list itself is checked for padding to two rows, narrow change signals, selection and delay
 * history.
 */
#include "receiver/Preferences.h"
#include "receiver/controls/ConnectionListModel.h"
#include "receiver/controls/ConnectionRowModel.h"
#include "receiver/models/ChannelSlot.h"
#include "tests/support/FakeReceiverConnection.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The user's name is "Reporter " followed by the id, so "b" gives the "Reporter b" that the tests
// expect. The slot is shared: the test keeps a hold on it and changes it after the list has taken
// it.
std::shared_ptr<ChannelSlot> makeSlot(int number, const QString& id)
{
    auto slot = std::make_shared<ChannelSlot>();
    slot->setNumSlotID(number);
    slot->setUsrUser(FakeReceiverConnection::makeUser(id, QStringLiteral("Reporter ") + id));
    return slot;
}

// Every bubbling intent that reaches the list, as "type:<userId>".
struct Bubbled
{
    // The handlers capture this, so the object has to stay where it is for as long as the list may
    // raise events. Tests create it after the set-up whose events they do not want recorded.
    explicit Bubbled(ConnectionListModel& list)
    {
        for (const QString& type :
             {ConnectionEvent::ACTIVATE_OUTGOING_STREAM,
              ConnectionEvent::DEACTIVATE_OUTGOING_STREAM,
              ConnectionEvent::ACTIVATE_INCOMING_STREAM,
              ConnectionEvent::DEACTIVATE_INCOMING_STREAM, ConnectionEvent::DISCONNECT,
              ConnectionEvent::PREVIEW_INCOMING_STREAM, ConnectionEvent::END_PREVIEW})
            list.addEventListener(type, [this](const Event& event) {
                const auto* connection = event.as<ConnectionEvent>();
                // On a failure QVERIFY returns from the lambda only, so the test function goes on
                // and that event is missing from the record.
                QVERIFY(event.bubbles());
                // An event without a connection or a user is still recorded, with nothing after
                // the colon, for example "disconnect:".
                events << event.type() + u':' +
                              (connection && connection->user() ? connection->user()->Id()
                                                                : QString());
            });
    }
    QStringList events;
};

} // namespace

class TestConnectionRowModel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A fresh profile for every test and data row, so a preference stored by one, such as the
        // mute setting, does not carry over to the next.
        _profile = std::make_unique<QTemporaryDir>();
        Preferences::setProfileFolder(_profile->path());
    }

    // Delays are in seconds, the shown figure in milliseconds. The rows fix both the grades and
    // the special values: -1 is not on air, 0 is on air without sound, 0.1 is minimal, 0.25
    // moderate, and 0.5 and up severe.
    void delayTable_data()
    {
        QTest::addColumn<double>("delay");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("milliseconds");
        QTest::newRow("not on air") << -1.0 << "Ready"
                                    << "labelDark"
                                    << "";
        QTest::newRow("zero") << 0.0 << "No Incoming Audio"
                              << "labelDark"
                              << "";
        QTest::newRow("0.1") << 0.1 << "Delay: Minimal"
                             << "labelGreen"
                             << "100 ms";
        QTest::newRow("0.25") << 0.25 << "Delay: Moderate"
                              << "labelOrange"
                              << "250 ms";
        // The grade comes from the delay itself, the figure from rounding: 499.6 ms shows as "500
        // ms" but is still below 0.5 s, so it stays moderate. The next row shows the same figure
        // as severe.
        QTest::newRow("0.4996") << 0.4996 << "Delay: Moderate"
                                << "labelOrange"
                                << "500 ms";
        QTest::newRow("0.5") << 0.5 << "Delay: Severe"
                             << "labelRed"
                             << "500 ms";
        QTest::newRow("2") << 2.0 << "Delay: Severe"
                           << "labelRed"
                           << "2000 ms";
        // A NaN compares false with every threshold, so it needs a row of its own: it has to read
        // as severe, with no figure since there is no number to print. Infinity is treated the
        // same.
        QTest::newRow("not a number") << qQNaN() << "Delay: Severe"
                                      << "labelRed"
                                      << "";
        QTest::newRow("infinite") << qInf() << "Delay: Severe"
                                  << "labelRed"
                                  << "";
    }
    void delayTable()
    {
        QFETCH(double, delay);
        QFETCH(QString, text);
        QFETCH(QString, style);
        QFETCH(QString, milliseconds);
        ConnectionListModel list;
        auto slot = makeSlot(1, "a");
        list.rebuild({slot});
        ConnectionRowModel row;
        // The row only hands back the style names it was given, so each grade gets a different one
        // to tell them apart.
        row.setCustomDelayLabelDefaultStyleName("labelDark");
        row.setCustomGreenDelayLabelStyleName("labelGreen");
        row.setCustomOrangeDelayLabelStyleName("labelOrange");
        row.setCustomRedDelayLabelStyleName("labelRed");
        row.setList(&list);
        row.setIndex(0);
        QSignalSpy changed(&row, &ConnectionRowModel::delayChanged);
        slot->setNumDelay(delay); // the slot's "update"
        // At -1 a new slot already reads "Ready", so no change need be told and only the texts are
        // checked.
        if (delay != -1.0)
            QVERIFY(!changed.isEmpty());
        QCOMPARE(row.delayText(), text);
        QCOMPARE(row.delayLabelStyleName(), style);
        QCOMPARE(row.delayMsText(), milliseconds);
    }

    void aDelaySampleThatShowsTheSameTextChangesNothing()
    {
        ConnectionListModel list;
        auto slot = makeSlot(1, "a");
        list.rebuild({slot});
        ConnectionRowModel row;
        row.setList(&list);
        row.setIndex(0);
        slot->setNumDelay(0.1);
        // Both spies start after the first delay, so the change from "Ready" to 100 ms is not
        // counted.
        QSignalSpy changed(&row, &ConnectionRowModel::delayChanged);
        QSignalSpy rest(&row, &ConnectionRowModel::stateChanged);
        // 100.3 ms rounds to 100, so neither the text nor the grade differs and the row has to
        // keep quiet.
        slot->setNumDelay(0.1003); // still "100 ms", still minimal
        QVERIFY(changed.isEmpty());
        slot->setNumDelay(0.12);
        QCOMPARE(changed.size(), 1);
        // Name, number, buttons and style stay bound as they were.
        QVERIFY(rest.isEmpty());
        QCOMPARE(row.delayMsText(), QString("120 ms"));
    }

    void aStaleLineSaysSoInPlaceOfItsDelay()
    {
        ConnectionListModel list;
        auto slot = makeSlot(1, "a");
        list.rebuild({slot});
        ConnectionRowModel row;
        row.setCustomDelayLabelDefaultStyleName("labelDark");
        row.setCustomRedDelayLabelStyleName("labelRed");
        row.setList(&list);
        row.setIndex(0);
        QVERIFY(!row.stale());
        QSignalSpy changed(&row, &ConnectionRowModel::delayChanged);
        // Fifty seconds without contact makes the line stale, and that message takes the place of
        // the delay, in the red style.
        slot->setNumNoContact(50);
        QVERIFY(!changed.isEmpty());
        QVERIFY(row.stale());
        QCOMPARE(row.delayText(), QString("No contact for 50 s"));
        QCOMPARE(row.delayLabelStyleName(), QString("labelRed"));
        // On air too: the dead line is what the operator must see.
        slot->setNumDelay(0.1);
        QCOMPARE(row.delayText(), QString("No contact for 50 s"));
        // -1 ends the stale state. The delay of 0.1 set in the meantime was kept, so it shows at
        // once without another sample.
        slot->setNumNoContact(-1);
        QVERIFY(!row.stale());
        QCOMPARE(row.delayText(), QString("Delay: Minimal"));
    }

    void emptySecondRow()
    {
        ConnectionListModel list;
        list.rebuild({makeSlot(1, "a")});
        // One slot still gives two rows: the list fills up with a slot that has no user, and that
        // is the row under test.
        QCOMPARE(list.rowCount(), 2);
        ConnectionRowModel row;
        row.setList(&list);
        row.setIndex(1);
        QVERIFY(!row.hasSlot());
        QCOMPARE(row.number(), QStringLiteral("2"));
        QCOMPARE(row.name(), QStringLiteral("Empty"));
        QCOMPARE(row.delayText(), QString());
        QCOMPARE(row.styleName(), QStringLiteral("channelSlotInactive"));
        QVERIFY(!row.txOn());
        QVERIFY(!row.property("txEnabled").toBool());
        QVERIFY(!row.property("closeEnabled").toBool());
        QVERIFY(!row.hasPicture());
        Bubbled bubbled(list);
        row.tap();
        row.pressTX();
        row.pressMute();
        row.pressClose();
        // With a preview device present, the press that follows can only be stopped by the row
        // being empty, not by the lack of a device.
        list.setPreview(true, nullptr);
        row.pressPreview();
        // Neither the tap nor the presses may select an empty row or send an event, since there is
        // no user they could concern.
        QCOMPARE(list.selectedIndex(), -1);
        QVERIFY(bubbled.events.isEmpty());
        QVERIFY(!row.previewEnabled());
        QCOMPARE(row.delayMsText(), QString());
        QVERIFY(row.delayPoints().isEmpty());
    }

    // Letters are slots of users; the list pads to two rows. What the list tells its view
    // when the slots change: only the rows that changed, never a reset (which makes every
    // row's item again).
    void rebuildTellsOnlyTheRowsThatChanged_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("told");
        // The empty list already holds two padding rows, so the first user takes over row 0 and
        // nothing is inserted. The second user does the same with row 1; only the third needs a
        // new row.
        QTest::newRow("one joins an empty list") << ""
                                                 << "a" << QStringList{"changed 0-0"};
        QTest::newRow("a second joins") << "a"
                                        << "ab" << QStringList{"changed 1-1"};
        QTest::newRow("a third joins") << "ab"
                                       << "abc" << QStringList{"inserted 2-2"};
        // Three rows become two, which is still the minimum, so the row of "b" simply goes and no
        // padding follows.
        QTest::newRow("the middle one leaves") << "abc"
                                               << "ac" << QStringList{"removed 1-1"};
        QTest::newRow("the last one leaves") << "abc"
                                             << "ab" << QStringList{"removed 2-2"};
        // A swap is told as one change over both rows, not as a move or as a removal and an
        // insertion.
        QTest::newRow("two change places") << "ab"
                                           << "ba" << QStringList{"changed 0-1"};
        QTest::newRow("nothing changes") << "abc"
                                         << "abc" << QStringList{};
        // All three user rows go first, then two padding rows come in, in that order.
        QTest::newRow("all leave") << "abc"
                                   << "" << QStringList{"removed 0-2", "inserted 0-1"};
    }

    void rebuildTellsOnlyTheRowsThatChanged()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, told);
        // Keeps one slot for each letter across both rebuilds. The list has to see the same slot
        // for "a" before and after; a newly made one would count as a change and spoil the
        // expected signals.
        QHash<QChar, std::shared_ptr<ChannelSlot>> byLetter;
        const auto slotsOf = [&byLetter](const QString& letters) {
            QList<std::shared_ptr<ChannelSlot>> list;
            for (const QChar letter : letters) {
                if (!byLetter.contains(letter))
                    byLetter.insert(letter, makeSlot(int(byLetter.size()) + 1, QString(letter)));
                list << byLetter.value(letter);
            }
            return list;
        };
        ConnectionListModel list;
        list.rebuild(slotsOf(before));
        // Row 1 is padding only when fewer than two users were there before, so the check at the
        // end uses this slot just in that case.
        const auto padding = list.slotAt(1);
        QStringList seen;
        // The signals are connected after the first rebuild, so what is seen comes from the second
        // one alone. A reset is recorded too and would fail the comparison.
        connect(&list, &QAbstractItemModel::modelReset, this, [&] { seen << u"reset"_s; });
        const auto range = [&seen](const QString& what, int first, int last) {
            seen << u"%1 %2-%3"_s.arg(what).arg(first).arg(last);
        };
        connect(
            &list, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex&, int first, int last) { range(u"inserted"_s, first, last); });
        connect(&list, &QAbstractItemModel::rowsRemoved, this,
                [&](const QModelIndex&, int first, int last) { range(u"removed"_s, first, last); });
        connect(&list, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex& first, const QModelIndex& last) {
                    range(u"changed"_s, first.row(), last.row());
                });
        list.rebuild(slotsOf(after));
        QCOMPARE(seen, told);
        const auto expected = slotsOf(after);
        // The row count never falls below two: "abc" to "" ends with two rows, and both must then
        // be without a user.
        QCOMPARE(list.rowCount(), std::max<qsizetype>(expected.size(), 2));
        for (int row = 0; row < list.rowCount(); ++row) {
            if (row < expected.size())
                QCOMPARE(list.slotAt(row), expected.at(row));
            else
                QVERIFY(!list.slotAt(row)->usrUser());
        }
        // An empty row stays the same empty row.
        if (after.size() < 2 && before.size() < 2)
            QCOMPARE(list.slotAt(1), padding);
    }

    void slotStateShowsAndSelects()
    {
        ConnectionListModel list;
        auto first = makeSlot(1, "a");
        auto second = makeSlot(2, "b");
        list.rebuild({first, second});
        ConnectionRowModel row;
        row.setList(&list);
        row.setIndex(1);
        QCOMPARE(row.number(), QStringLiteral("2"));
        QCOMPARE(row.name(), QStringLiteral("Reporter b"));
        QCOMPARE(row.delayText(), QStringLiteral("Ready"));
        QCOMPARE(row.styleName(), QStringLiteral("channelSlotInactive"));
        second->setBlnActive(true); // also turns the cue on, without an event of its own
        QCOMPARE(row.styleName(), QStringLiteral("channelSlotActive"));
        QVERIFY(row.txOn());
        // Selection follows the active slot without a tap, and it is cleared again when the slot
        // is turned off.
        QCOMPARE(list.selectedIndex(), 1);
        // A cue that does not reach the user shows, and goes when it does.
        QVERIFY(!row.cueUnheard());
        second->setBlnCueUnheard(true);
        QVERIFY(row.cueUnheard());
        second->setBlnCueUnheard(false);
        QVERIFY(!row.cueUnheard());
        second->setBlnActive(false);
        QCOMPARE(row.styleName(), QStringLiteral("channelSlotInactive"));
        QCOMPARE(list.selectedIndex(), -1);
    }

    void reusedRowFollowsOnlyItsNewSlot()
    {
        ConnectionListModel list;
        auto first = makeSlot(1, "a");
        auto second = makeSlot(2, "b");
        list.rebuild({first, second});
        ConnectionRowModel row;
        row.setList(&list);
        row.setIndex(0);
        row.setIndex(1); // scrolled: the row now shows the second slot
        // The row left this slot when its index changed. Were it still listening, its style would
        // turn active although it shows the second user.
        first->setBlnActive(true);
        QCOMPARE(row.styleName(), QStringLiteral("channelSlotInactive"));
        QCOMPARE(row.name(), QStringLiteral("Reporter b"));

        // Reused for an empty slot: the user's slot no longer reaches it, mute does nothing.
        list.rebuild({first});
        QVERIFY(!row.hasSlot());
        QSignalSpy changed(&row, &ConnectionRowModel::stateChanged);
        QSignalSpy delayChanged(&row, &ConnectionRowModel::delayChanged);
        second->setBlnActive(true);
        second->setNumDelay(0.3);
        QVERIFY(changed.isEmpty());
        QVERIFY(delayChanged.isEmpty());
        Bubbled bubbled(list);
        // Mute must act on the slot the row shows now. The user it showed before stays unmuted,
        // and no event goes out in that user's name.
        row.pressMute();
        QVERIFY(bubbled.events.isEmpty());
        QVERIFY(!second->blnMute());
    }

    void buttonPressesBubbleAndNeverSelect()
    {
        ConnectionListModel list;
        auto slot = makeSlot(1, "a");
        list.rebuild({slot});
        ConnectionRowModel row;
        row.setList(&list);
        row.setIndex(0);
        Bubbled bubbled(list);

        row.pressTX();
        // A press on TX only asks and leaves the slot as it is. The second press asks for the
        // opposite because the slot now says that the stream is active.
        slot->setBlnTxActive(true); // the connection's answer
        row.pressTX();
        // Unlike TX, mute changes the slot at once: muting sends deactivateIncomingStream and the
        // next press sends activateIncomingStream.
        row.pressMute();
        QVERIFY(slot->blnMute());
        QVERIFY(row.muteOn());
        row.pressMute();
        QVERIFY(!slot->blnMute());
        QCOMPARE(list.selectedIndex(), -1);
        QCOMPARE(bubbled.events,
                 QStringList({"activateOutgoingStream:a", "deactivateOutgoingStream:a",
                              "deactivateIncomingStream:a", "activateIncomingStream:a"}));

        row.tap(); // a tap on the name selects
        QCOMPARE(list.selectedIndex(), 0);
    }

    void previewButtonFollowsTheListAndTheSlot()
    {
        ConnectionListModel list;
        auto onAir = makeSlot(1, "a");
        // Active before the list is built, and the list still selects it: the selected index is 0
        // later on without a tap.
        onAir->setBlnActive(true);
        auto waiting = makeSlot(2, "b");
        list.rebuild({onAir, waiting});
        ConnectionRowModel first;
        first.setList(&list);
        first.setIndex(0);
        ConnectionRowModel second;
        second.setList(&list);
        second.setIndex(1);
        Bubbled bubbled(list);

        // No preview device: no button, and a press does nothing.
        QVERIFY(!second.previewAvailable());
        second.pressPreview();
        QVERIFY(bubbled.events.isEmpty());

        QSignalSpy changed(&second, &ConnectionRowModel::previewChanged);
        // The first argument says whether a preview device is there, the second whose preview is
        // playing, null for nobody.
        list.setPreview(true, nullptr);
        QVERIFY(!changed.isEmpty());
        QVERIFY(second.previewAvailable() && second.previewEnabled() && !second.previewOn());
        // The user on air is heard already.
        QVERIFY(first.previewAvailable() && !first.previewEnabled());
        // The button of the user on air is disabled, so this press leaves no event and only b's
        // request is recorded.
        first.pressPreview();
        second.pressPreview();
        QCOMPARE(bubbled.events, QStringList{"previewIncomingStream:b"});
        QCOMPARE(list.selectedIndex(), 0);

        // The connection's answer: b's preview plays; pressing again ends it.
        list.setPreview(true, waiting->usrUser());
        // The button lights up by this answer, not by the press, and only on the row of the named
        // user. Pressing then asks for the end.
        QVERIFY(second.previewOn() && !first.previewOn());
        second.pressPreview();
        QCOMPARE(bubbled.events.last(), QStringLiteral("endPreview:b"));

        // Going on air turns the button off for that row.
        changed.clear();
        onAir->setBlnActive(false);
        waiting->setBlnActive(true);
        QVERIFY(!changed.isEmpty());
        QVERIFY(!second.previewEnabled());
        QVERIFY(first.previewEnabled());
    }

    void delayGraphOfTheLastMinute()
    {
        ConnectionListModel list;
        auto slot = makeSlot(1, "a");
        list.rebuild({slot, makeSlot(2, "b")});
        ConnectionRowModel row;
        row.setList(&list);
        row.setIndex(0);
        QSignalSpy redraws(&row, &ConnectionRowModel::delayHistoryChanged);
        // Twenty samples a second for three seconds, the middle second not measured.
        for (qint64 ms = 0; ms < 3000; ms += 50) {
            // Measured samples are 100 ms plus a hundredth of the time: 104.5 at 450 ms, 129.5 at
            // 2950 ms. -1 marks the second that is not measured.
            slot->setNumDelay(ms >= 1000 && ms < 2000 ? -1 : 0.1 + ms / 100000.0);
            list.sampleDelays(ms);
        }
        // Redrawn once a half second, not at every sample.
        QCOMPARE(redraws.count(), 6);
        const QList<QPointF> points = row.delayPoints();
        // Three seconds hold six half seconds, and the two that were not measured give no point,
        // which leaves four.
        QCOMPARE(points.size(), 4);
        // Times count back from the newest sample at 2950 ms. The first half second is placed at
        // its end, 500 - 2950 = -2450, with its highest delay, 104.5; the last point sits at 0.
        QCOMPARE(points.first(), QPointF(-2450, 104.5));
        QCOMPARE(points.last(), QPointF(0, 129.5));
        QCOMPARE(row.delayPeakMs(), 129.5);

        // Another row's user has its own history; a user who left starts afresh.
        ConnectionRowModel other;
        other.setList(&list);
        other.setIndex(1);
        QVERIFY(other.delayPoints().isEmpty());
        // User a is absent from this list, which drops the history kept under that id. Coming back
        // with the very same slot does not restore it, and there is none until the next sample.
        list.rebuild({makeSlot(1, "b")});
        list.rebuild({makeSlot(1, "b"), slot});
        QCOMPARE(list.delayHistory(QStringLiteral("a")), nullptr);
    }

    void closeDeselectsAndStopsTapToSelect()
    {
        ConnectionListModel list;
        auto slot = makeSlot(1, "a");
        list.rebuild({slot, makeSlot(2, "b")});
        ConnectionRowModel row;
        row.setList(&list);
        row.setIndex(0);
        row.tap();
        QCOMPARE(list.selectedIndex(), 0);
        Bubbled bubbled(list);
        // Closing sends the disconnect and clears the selection straight away.
        row.pressClose();
        QCOMPARE(bubbled.events, QStringList{"disconnect:a"});
        QCOMPARE(list.selectedIndex(), -1);
        // The slot is still in the list, as nothing here answers the disconnect. The closed row
        // must not be selected again in that time.
        row.tap();
        QCOMPARE(list.selectedIndex(), -1);
        // Given a slot with a user again, taps select again.
        list.rebuild({makeSlot(1, "c")});
        row.tap();
        QCOMPARE(list.selectedIndex(), 0);
    }

    void muteButtonFollowsThePreference()
    {
        // The row has no list here: the mute setting reaches it from the preferences alone. It
        // begins as off because the profile is new.
        ConnectionRowModel row;
        QSignalSpy changed(&row, &ConnectionRowModel::muteSettingChanged);
        // Counts the event raised for listeners, beside the spy on the Qt signal; both have to
        // fire on each of the two settings.
        int raised = 0;
        row.addEventListener(ConnectionRowModel::CHANGE_MUTE_CHANNEL_SETTING,
                             [&](const Event&) { ++raised; });
        QVERIFY(!row.enableMuteChannel());
        Preferences::setEnableMuteChannel(true);
        QVERIFY(row.enableMuteChannel());
        Preferences::setEnableMuteChannel(true); // unchanged still refreshes
        QCOMPARE(changed.size(), 2);
        QCOMPARE(raised, 2);
        // After dispose() the row no longer follows the preferences, so the next change raises no
        // event.
        row.dispose();
        Preferences::setEnableMuteChannel(false);
        QCOMPARE(raised, 2);
    }

private:
    // Holds the directory the preferences point at; it is removed when this is replaced or
    // destroyed.
    std::unique_ptr<QTemporaryDir> _profile;
};

QTEST_GUILESS_MAIN(TestConnectionRowModel)
#include "tst_connectionrowmodel.moc"

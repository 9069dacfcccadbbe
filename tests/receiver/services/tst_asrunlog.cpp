// The as-run log: entries in and out of their JSON lines and CSV, damaged lines skipped with a
// count, the entry a crash left open, the days kept; and the recorder that writes the entries
// of a connection on the fake clock.
#include "../views/FakeHomeConnection.h"

#include "receiver/services/AsRunLogStore.h"
#include "receiver/services/AsRunRecorder.h"
#include "tests/support/FakeClock.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

QDateTime utc(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
}

// An entry with its measured figures filled in and a length that is easy to check: 10:00:00.250 to
// 10:03:20.750 is 200.5 s. It sets no kind and so has the default, which the CSV test shows to be
// on-air.
AsRunEntry onAirEntry()
{
    AsRunEntry entry;
    entry.userId = u"57"_s;
    entry.userName = u"Ana Reporter"_s;
    entry.slot = 2;
    entry.start = utc(u"2027-01-04T10:00:00.250Z"_s);
    entry.end = utc(u"2027-01-04T10:03:20.750Z"_s);
    entry.ended = AsRunEntry::LOST;
    entry.delayMinMs = 180;
    entry.delayMedianMs = 240;
    entry.delayMaxMs = 900;
    entry.lostAudioWarnings = 2;
    entry.lostAudioSeconds = 12.5;
    entry.integratedLufs = -23.4;
    entry.truePeakMaxDbtp = -1.2;
    entry.recordingFile = u"2027-01-04 1100 Ana Reporter.flac"_s;
    return entry;
}

void writeLines(const QString& path, const QByteArray& text)
{
    // The store's folder may not exist yet. Opening for writing replaces an earlier file, so the
    // text is all it holds.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TestAsRunLog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder;
    // Declared after the folder, so it is destroyed before the directory it writes to is removed.
    std::unique_ptr<AsRunLogStore> store;

private slots:
    void init()
    {
        // Days and local times are worked out in the local zone, so the expected +01:00 and the
        // file dates hold only with the zone fixed.
        qputenv("TZ", "Europe/Berlin");
        folder = std::make_unique<QTemporaryDir>();
        store = std::make_unique<AsRunLogStore>(folder->filePath(u"as-run"_s));
    }

    void entriesGoInAndOutOfTheirLines_data()
    {
        QTest::addColumn<AsRunEntry>("entry");
        QTest::newRow("on air, every figure") << onAirEntry();
        AsRunEntry bare;
        // Only the user, the times and the ending are set. JSON has no number for a figure that is
        // not finite, so reading must bring an unmeasured one back as unmeasured for the entries
        // to compare equal.
        bare.userId = u"58"_s;
        bare.start = utc(u"2027-01-04T10:00:00Z"_s);
        bare.end = bare.start.addSecs(3);
        bare.ended = AsRunEntry::TAKEN_OFF;
        QTest::newRow("on air, nothing measured") << bare;
        AsRunEntry admitted = bare;
        admitted.kind = AsRunEntry::ADMITTED;
        admitted.ended.clear();
        QTest::newRow("admitted") << admitted;
        AsRunEntry removed = bare;
        removed.kind = AsRunEntry::REMOVED;
        removed.ended = AsRunEntry::LEFT;
        QTest::newRow("removed") << removed;
    }

    void entriesGoInAndOutOfTheirLines()
    {
        QFETCH(AsRunEntry, entry);
        QVERIFY(store->append(entry));
        // The same entry twice gives two lines: append neither replaces nor merges, and days()
        // still lists the day once.
        QVERIFY(store->append(entry));
        const AsRunLogStore::Day day = store->readDay(QDate(2027, 1, 4));
        QCOMPARE(day.skippedLines, 0);
        QCOMPARE(day.entries, (QList<AsRunEntry>{entry, entry}));
        QCOMPARE(store->days(), QList<QDate>{QDate(2027, 1, 4)});
    }

    void aLineHoldsLocalTimeAndUtc()
    {
        const QJsonObject json = onAirEntry().toJson();
        QCOMPARE(json.value(u"start_utc"_s).toString(), u"2027-01-04T10:00:00.250Z"_s);
        QCOMPARE(json.value(u"start_local"_s).toString(), u"2027-01-04T11:00:00.250+01:00"_s);
        QCOMPARE(json.value(u"duration_s"_s).toDouble(), 200.5);
        QCOMPARE(json.value(u"ended"_s).toString(), u"lost"_s);
        // In the file of the local day it started: just before midnight local is the day
        // before in neither zone's file but Berlin's.
        AsRunEntry late = onAirEntry();
        // 23:30 UTC is 00:30 on 5 January in Berlin, so the entry belongs to the file of the 5th
        // although its UTC date is the 4th.
        late.start = utc(u"2027-01-04T23:30:00Z"_s);
        late.end = late.start.addSecs(60);
        QVERIFY(store->append(late));
        QCOMPARE(store->readDay(QDate(2027, 1, 5)).entries.size(), 1);
        QVERIFY(store->readDay(QDate(2027, 1, 4)).entries.isEmpty());
    }

    void damagedLinesAreSkippedAndCounted()
    {
        const QByteArray good = QJsonDocument(onAirEntry().toJson()).toJson(QJsonDocument::Compact);
        writeLines(store->fileOf(QDate(2027, 1, 4)),
                   good + "\n" + good.left(good.size() / 2) + "\n" + // cut by a crash
                       "[1,2,3]\n" +                                 // no object
                       R"({"kind":"on-air","start_utc":"2027-01-04T10:00:00Z"})"
                       "\n" // no user
                       R"({"kind":"coffee","user_id":"1","start_utc":"2027-01-04T10:00:00Z"})"
                       "\n"
                       R"({"kind":"on-air","user_id":"1","start_utc":"yesterday"})"
                       "\n"
                       "\n" +
                       QByteArray("\x00\xff\xfe garbage", 12) + "\n" + good); // no newline
        const AsRunLogStore::Day day = store->readDay(QDate(2027, 1, 4));
        QCOMPARE(day.entries, (QList<AsRunEntry>{onAirEntry(), onAirEntry()}));
        // Six are counted: the half line, the array, the entry without a user, the unknown kind,
        // the unreadable time and the bytes that are no JSON. The empty line is neither an entry
        // nor damage.
        QCOMPARE(day.skippedLines, 6);
        // And appending goes on after them.
        QVERIFY(store->append(onAirEntry()));
        // The last line had no newline, so append has to start a new one. Written straight on, the
        // two entries would spoil each other and the count would stay below 3.
        QCOMPARE(store->readDay(QDate(2027, 1, 4)).entries.size(), 3);
    }

    void theEntryLeftOpenIsWrittenAsUnknown()
    {
        QVERIFY(!store->recoverOpen());
        AsRunEntry open = onAirEntry();
        // An entry still running has no ending yet. Recovery puts UNKNOWN there and keeps the
        // other fields as they were.
        open.ended.clear();
        QVERIFY(store->writeOpen(open));
        QVERIFY(store->recoverOpen());
        AsRunEntry expected = open;
        expected.ended = AsRunEntry::UNKNOWN;
        QCOMPARE(store->readDay(QDate(2027, 1, 4)).entries, QList<AsRunEntry>{expected});
        // Once only.
        QVERIFY(!store->recoverOpen());
        // A damaged side file goes without a line.
        writeLines(QDir(store->folder()).filePath(AsRunLogStore::OPEN_ENTRY_FILE), "{\"kind\":");
        QVERIFY(!store->recoverOpen());
        // The file is removed although nothing could be recovered, so the next start does not meet
        // the same damaged text.
        QVERIFY(!QFile::exists(QDir(store->folder()).filePath(AsRunLogStore::OPEN_ENTRY_FILE)));
        QCOMPARE(store->readDay(QDate(2027, 1, 4)).entries.size(), 1);
    }

    void keepsTheDaysItIsToldTo()
    {
        const QDate today(2027, 1, 4);
        for (int back : {0, 1, 89, 90, 120})
            writeLines(store->fileOf(today.addDays(-back)), "");
        writeLines(QDir(store->folder()).filePath(u"notes.txt"_s), "mine");
        // Today counts as one of the 90 days, so the file 89 days back stays while those at 90 and
        // 120 go. With 1, only today is left.
        QCOMPARE(store->prune(today, 90), 2);
        // The days come from the file names, newest first; the files themselves are empty.
        QCOMPARE(store->days(), (QList<QDate>{today, today.addDays(-1), today.addDays(-89)}));
        QVERIFY(QFile::exists(QDir(store->folder()).filePath(u"notes.txt"_s)));
        QCOMPARE(store->prune(today, 1), 2);
        QCOMPARE(store->days(), QList<QDate>{today});
    }

    void csvQuotesAndDisarmsText()
    {
        AsRunEntry entry = onAirEntry();
        entry.userName = u"=HYPERLINK(\"x\"), \"Ana\""_s;
        entry.recordingFile = u"@file.flac"_s;
        // The last row ends in CRLF too, so one entry splits into the header, its row and an empty
        // rest.
        const QStringList lines = AsRunLogStore::toCsv({entry}).split(u"\r\n"_s);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0).split(u',').size(), 18);
        // The apostrophe makes a spreadsheet take a leading = or @ as text and not as a formula.
        // It stands inside the quotes, which the name needs for its comma and its own quotes, and
        // those are doubled. The number -23.4 keeps its leading minus without an apostrophe.
        QCOMPARE(
            lines.at(1),
            u"on-air,57,\"'=HYPERLINK(\"\"x\"\"), \"\"Ana\"\"\",2,2027-01-04T11:00:00.250+01:00,"
            "2027-01-04T11:03:20.750+01:00,2027-01-04T10:00:00.250Z,"
            "2027-01-04T10:03:20.750Z,200.5,lost,180,240,900,2,12.5,-23.4,-1.2,'@file.flac"_s);
    }

    // A session on the fake clock: on air, switched, silent, removed, reset.
    void theRecorderWritesTheEntriesOfASession()
    {
        FakeClock clock(utc(u"2027-01-04T09:00:00Z"_s).toMSecsSinceEpoch());
        FakeHomeConnection connection;
        AsRunRecorder recorder(clock, *store, nullptr, nullptr);
        recorder.attach(connection);
        const auto first = connection.admit(u"57"_s);
        const auto second = connection.admit(u"58"_s);
        connection.level = 40;
        // Delays of 0.1 s, 0.3 s and 0.2 s.
        for (double delay : {0.1, 0.3, 0.2}) {
            // Delays go in as seconds and are logged in milliseconds, one sampled per poll. They
            // come unsorted, so the median of 200 shows that they are ordered first: the middle
            // one as taken is 300.
            first->setNumDelay(delay);
            clock.advance(AsRunRecorder::POLL_MS);
        }
        QVERIFY(recorder.openEntry());
        QCOMPARE(recorder.openEntry()->userId, u"57"_s);
        // The side file keeps the open entry.
        QVERIFY(QFile::exists(QDir(store->folder()).filePath(AsRunLogStore::OPEN_ENTRY_FILE)));

        // The desk puts the second on air.
        first->setBlnActive(false);
        second->setBlnActive(true);
        clock.advance(AsRunRecorder::POLL_MS);
        QCOMPARE(recorder.openEntry()->userId, u"58"_s);
        // The desk removes the first.
        connection.removeSlot(0);
        // Silent for 7 s without delay: one warning, 7 s; audio back; silent 3 s: none.
        connection.level = 0;
        // A delay of 0 is no measurement: it stands through 11 s of polling, and the median
        // checked below is still not finite.
        second->setNumDelay(0);
        clock.advance(7000);
        connection.level = 30;
        clock.advance(1000);
        connection.level = 0;
        clock.advance(3000);
        // A reset logs out (a receiver that is not the primary one keeps its users).
        connection.raise(ConnectionEvent::RESET_NOW);
        // The reset came first, so it is the ending that is kept; the logout after it adds no
        // second entry.
        connection.raise(ConnectionEvent::LOGGED_OUT);
        QVERIFY(!recorder.openEntry());
        QVERIFY(!QFile::exists(QDir(store->folder()).filePath(AsRunLogStore::OPEN_ENTRY_FILE)));

        const QList<AsRunEntry> entries = store->readDay(QDate(2027, 1, 4)).entries;
        QStringList seen;
        for (const AsRunEntry& e : entries)
            seen << e.kind + u' ' + e.userId + u' ' + e.ended;
        // An on-air entry is written when it closes, so that of 57 comes after the admission of
        // 58. Admissions have no ending, hence their trailing space.
        QCOMPARE(seen, (QStringList{u"admitted 57 "_s, u"admitted 58 "_s, u"on-air 57 taken off"_s,
                                    u"removed 57 removed"_s, u"on-air 58 reset"_s}));
        const AsRunEntry& firstOnAir = entries.at(2);
        // The log numbers slots from 1, while removeSlot(0) above takes an index from 0.
        QCOMPARE(firstOnAir.slot, 1);
        QCOMPARE(firstOnAir.userName, u"Reporter 57"_s);
        QCOMPARE(firstOnAir.delayMinMs, 100.0);
        QCOMPARE(firstOnAir.delayMedianMs, 200.0);
        QCOMPARE(firstOnAir.delayMaxMs, 300.0);
        QCOMPARE(firstOnAir.lostAudioWarnings, 0);
        QCOMPARE(firstOnAir.durationSeconds(), 0.8);
        const AsRunEntry& secondOnAir = entries.at(4);
        QCOMPARE(secondOnAir.slot, 2);
        QCOMPARE(secondOnAir.lostAudioWarnings, 1);
        // The later 3 s of silence add nothing to the 7. The tolerance leaves room for the steps
        // of polling.
        QVERIFY2(std::abs(secondOnAir.lostAudioSeconds - 7.0) < 0.25,
                 qPrintable(QString::number(secondOnAir.lostAudioSeconds)));
        QVERIFY(!std::isfinite(secondOnAir.delayMedianMs));
        QVERIFY(!std::isfinite(secondOnAir.integratedLufs));
    }

    void theOpenEntryIsKeptAsItGoes()
    {
        FakeClock clock(utc(u"2027-01-04T09:00:00Z"_s).toMSecsSinceEpoch());
        FakeHomeConnection connection;
        AsRunRecorder recorder(clock, *store, nullptr, nullptr);
        recorder.attach(connection);
        connection.admit(u"57"_s);
        // One poll more than the keeping interval, so the side file has been written again with a
        // later end.
        clock.advance(AsRunRecorder::KEEP_MS + AsRunRecorder::POLL_MS);
        // What a crash now leaves: the entry until the last keeping.
        AsRunLogStore afterCrash(store->folder());
        // A second store on the same folder stands for the next start. The recorder has not closed
        // its entry, so only the side file knows of it.
        QVERIFY(afterCrash.recoverOpen());
        const QList<AsRunEntry> entries = afterCrash.readDay(QDate(2027, 1, 4)).entries;
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.last().ended, AsRunEntry::UNKNOWN);
        // The entry ends at the last keeping, about 10 s in, because nothing later reached the
        // disk.
        QVERIFY2(std::abs(entries.last().durationSeconds() - 10.0) <= 0.2,
                 qPrintable(QString::number(entries.last().durationSeconds())));
    }
};

QTEST_GUILESS_MAIN(TestAsRunLog)
#include "tst_asrunlog.moc"

// The as-run log window's table: a day's rows, sorted by any column either way, the days to
// choose from, damaged lines counted, and the export as comma-separated values.
#include "receiver/controls/AsRunLogModel.h"
#include "receiver/services/AsRunLogStore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a row that starts on 4 January 2027 at 10:startMinute UTC. The slot is the id less 56, so
// "57" is slot 1 and "59" slot 3, which the export test relies on. The id must be a number:
// toInt() gives 0 for other text, making the slot -56.
AsRunEntry entry(const QString& id, const QString& name, int startMinute, double seconds,
                 double lufs)
{
    AsRunEntry e;
    e.userId = id;
    e.userName = name;
    e.slot = id.toInt() - 56;
    e.start = QDateTime(QDate(2027, 1, 4), QTime(10, startMinute), Qt::UTC);
    e.end = e.start.addMSecs(qint64(seconds * 1000));
    e.ended = AsRunEntry::TAKEN_OFF;
    e.integratedLufs = lufs;
    return e;
}

} // namespace

class TestAsRunLogModel : public QObject
{
    Q_OBJECT

private:
    // Declared before the store, so it is destroyed after it and the directory outlives the store
    // that writes there.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<AsRunLogStore> store;
    const QDate today{2027, 1, 4};

    // A missing figure turns into an empty string here, so an unmeasured loudness can be compared
    // with QString().
    QStringList column(const AsRunLogModel& model, int column) const
    {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.data(model.index(row, column)).toString();
        return texts;
    }

private slots:
    // Runs before every test function and every data row. The three rows of today go in with start
    // minutes 0, 5 and 2, so a table in start order cannot come from the order of appending.
    void init()
    {
        // The expected times are fixed UTC texts; with the zone pinned, a conversion to local time
        // cannot shift them by the machine's offset.
        qputenv("TZ", "UTC");
        folder = std::make_unique<QTemporaryDir>();
        store = std::make_unique<AsRunLogStore>(folder->path());
        store->append(entry(u"57"_s, u"Ana"_s, 0, 65, -23.4));
        store->append(entry(u"58"_s, u"Ben"_s, 5, 3725, AsRunEntry::NONE));
        store->append(entry(u"59"_s, u"Cleo"_s, 2, 10, -18.0));
        AsRunEntry older = entry(u"57"_s, u"Ana"_s, 0, 5, -30);
        // Start and end move together, so the row keeps its five seconds and lands on 2027-01-01,
        // the second day to choose from.
        older.start = older.start.addDays(-3);
        older.end = older.end.addDays(-3);
        store->append(older);
    }

    void showsTheDayInStartOrder()
    {
        AsRunLogModel model;
        model.setFolder(store->folder());
        model.setToday(today);
        QCOMPARE(model.columnCount(), int(AsRunLogModel::COLUMN_COUNT));
        QCOMPARE(column(model, AsRunLogModel::REPORTER),
                 (QStringList{u"Ana (57)"_s, u"Cleo (59)"_s, u"Ben (58)"_s}));
        QCOMPARE(column(model, AsRunLogModel::START),
                 (QStringList{u"10:00:00"_s, u"10:02:00"_s, u"10:05:00"_s}));
        // 65 s reads 0:01:05, and 3725 s is 3600 + 120 + 5, so 1:02:05.
        QCOMPARE(column(model, AsRunLogModel::DURATION),
                 (QStringList{u"0:01:05"_s, u"0:00:10"_s, u"1:02:05"_s}));
        QCOMPARE(column(model, AsRunLogModel::LOUDNESS),
                 (QStringList{u"\u221223.4 LUFS"_s, u"\u221218.0 LUFS"_s, QString()}));
        // Newest day first, which is why index 1 picks the older day in the damage test.
        QCOMPARE(model.days(), (QStringList{u"2027-01-04"_s, u"2027-01-01"_s}));
        QCOMPARE(model.headerData(AsRunLogModel::TRUE_PEAK, Qt::Horizontal).toString(),
                 u"True peak"_s);
    }

    void sortsByAColumnEitherWay_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("ids");
        // One click on a new column sorts it upwards: 10, 65 and 3725 seconds give 59, 57, 58. A
        // second click on the same column turns the order round.
        QTest::newRow("duration") << int(AsRunLogModel::DURATION) << 1
                                  << QStringList{"59", "57", "58"};
        QTest::newRow("duration, down")
            << int(AsRunLogModel::DURATION) << 2 << QStringList{"58", "57", "59"};
        // Not measured sorts first.
        QTest::newRow("loudness") << int(AsRunLogModel::LOUDNESS) << 1
                                  << QStringList{"58", "57", "59"};
        QTest::newRow("reporter, down")
            << int(AsRunLogModel::REPORTER) << 2 << QStringList{"59", "58", "57"};
        // One click is enough for downwards here, because the model begins sorted by start,
        // upwards, and the click lands on the column already in use.
        QTest::newRow("start, down")
            << int(AsRunLogModel::START) << 1 << QStringList{"58", "59", "57"};
    }

    void sortsByAColumnEitherWay()
    {
        QFETCH(int, column);
        QFETCH(int, clicks);
        AsRunLogModel model;
        model.setFolder(store->folder());
        model.setToday(today);
        // Made after the day is loaded, so only the clicks are counted, one signal for each.
        QSignalSpy sorted(&model, &AsRunLogModel::sortChanged);
        for (int i = 0; i < clicks; ++i)
            model.sortBy(column);
        QCOMPARE(sorted.size(), clicks);
        QStringList ids;
        for (const AsRunEntry& e : model.entries())
            ids << e.userId;
        QTEST(ids, "ids");
    }

    void anotherDayAndItsDamage()
    {
        QFile file(store->fileOf(today.addDays(-3)));
        QVERIFY(file.open(QIODevice::Append));
        file.write("{not json\n");
        // Closing writes out the buffered line, which the model must find when it opens that day.
        file.close();
        AsRunLogModel model;
        model.setFolder(store->folder());
        model.setToday(today);
        QCOMPARE(model.skippedLines(), 0);
        // The count belongs to the day shown: none for today, one for the older day, whose good
        // row still loads beside the damaged line.
        model.setDayIndex(1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.skippedLines(), 1);
        QCOMPARE(model.exportName(), u"as-run-2027-01-01.csv"_s);
        // A day without a file: today, empty.
        model.setToday(today.addDays(1));
        QCOMPARE(model.days().first(), u"2027-01-05"_s);
    }

    void exportsTheRowsAsShown()
    {
        AsRunLogModel model;
        model.setFolder(store->folder());
        model.setToday(today);
        // The export must follow this order, not the start order: 59 (10 s), 57 (65 s), 58 (3725
        // s). Hence slot 3 in the first row and slot 2 in the third.
        model.sortBy(AsRunLogModel::DURATION);
        const QString path = folder->filePath(u"out.csv"_s);
        QVERIFY(model.exportCsv(QUrl::fromLocalFile(path)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 5); // header, three rows, the end of the last
        QVERIFY(lines.at(0).startsWith("kind,user_id,user_name,slot,"));
        QVERIFY(lines.at(1).startsWith("on-air,59,Cleo,3,"));
        QVERIFY(lines.at(3).startsWith("on-air,58,Ben,2,"));
        QVERIFY(model.error().isEmpty());

        // The folder "missing" does not exist, so the file cannot be opened; the export returns
        // false and leaves a message. An empty URL is refused as well.
        QVERIFY(!model.exportCsv(QUrl::fromLocalFile(folder->filePath(u"missing/out.csv"_s))));
        QVERIFY(model.error().startsWith(u"Cannot write"_s));
        QVERIFY(!model.exportCsv(QUrl()));
    }
};

QTEST_GUILESS_MAIN(TestAsRunLogModel)
#include "tst_asrunlogmodel.moc"

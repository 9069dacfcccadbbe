/*
 * Checks the application's single drop-down list, whose state is static and so shared by all the
 * tests here. Showing a list replaces whatever was open, choosing an entry runs its action and
 * closes the list, and dismissing closes it without running anything.
 */
#include "shared/utils/DropdownListManager.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Entries of the one drop-down list: what choosing and dismissing run.
class TestDropdownList : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test and each data row. Rows that refuse the choice leave the list open,
    // with actions that refer to a log local to the finished test, so the list has to be dropped
    // before the next one starts.
    void cleanup() { DropdownListManager::dismiss(); }

    void choosingAnEntry_data()
    {
        QTest::addColumn<int>("chosen");
        // What choose() returns: true when the entry was accepted, even if it had no action to
        // run. A refused choice leaves the list open, so this column and openAfter are opposites
        // in each row.
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<bool>("openAfter");
        QTest::newRow("an entry with an action runs it and closes")
            << 0 << true << QStringList{u"log out"_s} << false;
        QTest::newRow("an entry without an action only closes")
            << 1 << true << QStringList{} << false;
        QTest::newRow("a disabled entry cannot be chosen") << 2 << false << QStringList{} << true;
        QTest::newRow("an entry enabled explicitly runs")
            << 3 << true << QStringList{u"settings"_s} << false;
        QTest::newRow("out of range does nothing") << 9 << false << QStringList{} << true;
    }
    void choosingAnEntry()
    {
        QFETCH(int, chosen);
        QFETCH(bool, accepted);
        QFETCH(QStringList, ran);
        QFETCH(bool, openAfter);
        QStringList log;
        QObject source;
        // The third field is an optional enabled flag. Left unset, the entry can be chosen with or
        // without an action; false blocks it even though it has an action, as "Update" shows.
        DropdownListManager::showDropdown(
            {{u"Log out"_s, [&] { log << u"log out"_s; }, std::nullopt},
             {u"Version 1.0"_s, {}, std::nullopt},
             {u"Update"_s, [&] { log << u"update"_s; }, false},
             {u"Settings"_s, [&] { log << u"settings"_s; }, true}},
            &source);
        QVERIFY(DropdownListManager::isOpen());
        QCOMPARE(DropdownListManager::source(), &source);
        QCOMPARE(DropdownListManager::choose(chosen), accepted);
        QCOMPARE(log, ran);
        QCOMPARE(DropdownListManager::isOpen(), openAfter);
    }

    void dismissingRunsNothingAndANewListReplacesTheOld()
    {
        QStringList log;
        QObject first;
        QObject second;
        DropdownListManager::showDropdown({{u"A"_s, [&] { log << u"a"_s; }, std::nullopt}}, &first);
        DropdownListManager::showDropdown({{u"B"_s, [&] { log << u"b"_s; }, std::nullopt}},
                                          &second);
        // The second list replaces the first instead of adding to it, so index 0 now means "B" and
        // the action of "A" can no longer run.
        QCOMPARE(DropdownListManager::entries().size(), 1);
        QCOMPARE(DropdownListManager::source(), &second);
        QVERIFY(DropdownListManager::choose(0));
        QCOMPARE(log, QStringList{u"b"_s});

        DropdownListManager::showDropdown({{u"A"_s, [&] { log << u"a"_s; }, std::nullopt}}, &first);
        DropdownListManager::dismiss();
        QVERIFY(!DropdownListManager::isOpen());
        // With no list open even index 0 is refused. The log still holds just the "b" from before,
        // so dismissing ran nothing.
        QVERIFY(!DropdownListManager::choose(0));
        QCOMPARE(log, QStringList{u"b"_s});
    }
};

QTEST_GUILESS_MAIN(TestDropdownList)
#include "tst_dropdownlist.moc"

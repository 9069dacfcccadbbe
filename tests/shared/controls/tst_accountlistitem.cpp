/*
 * Checks two independent pieces of a saved-account row: the highlight opacity worked out from its
 * press and selection flags, and the alert text built for removing an account.
 */
#include "shared/controls/AccountListItemModel.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// A saved-account row's highlight and its remove confirmation.
class TestAccountListItem : public QObject
{
    Q_OBJECT

private slots:
    // The expected opacity is 0.4 when the row is selected, or when it is pressed and the press
    // did not start on the delete button; otherwise it is 0. The last row shows that selection
    // outweighs a press on delete.
    void highlight_data()
    {
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("onDelete");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<double>("opacity");
        QTest::newRow("normally invisible") << false << false << false << 0.0;
        QTest::newRow("pressed on the row") << true << false << false << 0.4;
        QTest::newRow("pressed on the delete button") << true << true << false << 0.0;
        QTest::newRow("selected") << false << false << true << 0.4;
        QTest::newRow("selected, delete pressed") << true << true << true << 0.4;
    }
    void highlight()
    {
        QFETCH(bool, pressed);
        QFETCH(bool, onDelete);
        QFETCH(bool, selected);
        QFETCH(double, opacity);
        AccountListItemModel row;
        // Where the press started is set before the press itself, so the row knows about the
        // delete button by the time it counts as pressed.
        row.setPressStartedOnDelete(onDelete);
        row.setPressed(pressed);
        row.setSelected(selected);
        QCOMPARE(row.highlightOpacity(), opacity);
        // Released and deselected, the highlight goes.
        row.setPressed(false);
        row.setSelected(false);
        // QCOMPARE allows doubles a relative tolerance, which shrinks to nothing against 0.0, so
        // the highlight must be exactly zero here.
        QCOMPARE(row.highlightOpacity(), 0.0);
    }

    void removeConfirmationNamesTheAccount()
    {
        const AlertRequest alert = AccountListItemModel::removeConfirmation(u"studio2"_s);
        QCOMPARE(alert.title, u"Remove confirmation"_s);
        QCOMPARE(alert.text, u"Remove studio2 from your saved account list?"_s);
        QCOMPARE(alert.buttons, (QStringList{u"Cancel"_s, u"Remove"_s}));
    }
};

QTEST_GUILESS_MAIN(TestAccountListItem)
#include "tst_accountlistitem.moc"

/*
 * Pins down the exact text that the channel protocol helpers build and take apart: stream and
 * channel names, URLs, keep-alive values, commands and id lists. Qt Test pairs methods by name:
 * one ending in _data fills a table, and the method without that ending then runs once per row,
 * reading its columns with QFETCH or comparing against one with QTEST. The tests share no state,
 * so they can run in any order. The expected texts are written out in full, so a change to a
 * format has to be made here as well.
 */
#include "shared/net/ChannelProtocol.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
namespace CP = ChannelProtocol;

class TestChannelProtocol : public QObject
{
    Q_OBJECT
private slots:
    void namesOfAUser()
    {
        // Both stream names end in the client id and then the user id, joined by dashes.
        // streamSuffix yields just that tail, "-12-57", so the three lines have to change
        // together.
        QCOMPARE(CP::cueStreamName(u"12"_s, u"57"_s), u"Tessavo-NewsroomCue-12-57"_s);
        QCOMPARE(CP::liveStreamName(u"12"_s, u"57"_s), u"Tessavo-Live-12-57"_s);
        QCOMPARE(CP::streamSuffix(u"12"_s, u"57"_s), u"-12-57"_s);
        QCOMPARE(CP::activeChannelName(u"12"_s), u"Tessavo-activeChannel-12"_s);
        QCOMPARE(CP::channelControlName(u"12"_s), u"Tessavo-channelControl-12"_s);
        QCOMPARE(CP::remoteControlName(u"12"_s), u"Tessavo-remoteControl-12"_s);
        // The host goes into the URL as given, so a port passed along with it, as in the next
        // line, survives.
        QCOMPARE(CP::controlConnectionUrl(u"media.example"_s), u"rtmp://media.example/Pendrake"_s);
        QCOMPARE(CP::recordingsUrl(u"rec.example:1936"_s), u"rtmp://rec.example:1936/cfx/st"_s);
        QCOMPARE(CP::keepAlivePropertyName(u"57"_s), u"keepalive 57"_s);
        // The three numbers are joined by single spaces in argument order. The first one does not
        // fit in 32 bits, so a narrower parameter type would change the text.
        QCOMPARE(CP::receiverKeepAliveValue(1700000000123, 15, 45), u"1700000000123 15 45"_s);
    }

    void cueStreamNameValidity_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<bool>("valid");
        QTest::newRow("own client") << "Tessavo-NewsroomCue-12-57"
                                    << "12" << true;
        // The client id has to match a whole field between dashes. A check that ignored the dash
        // after the id would take 123 for 12.
        QTest::newRow("client 123 is not 12") << "Tessavo-NewsroomCue-123-57"
                                              << "12" << false;
        QTest::newRow("client 12 is not 123") << "Tessavo-NewsroomCue-12-57"
                                              << "123" << false;
        // "112-57" contains "12-57", so looking for the id and its dash anywhere in the name would
        // wrongly accept this row.
        QTest::newRow("client 112 is not 12") << "Tessavo-NewsroomCue-112-57"
                                              << "12" << false;
        QTest::newRow("null user") << "Tessavo-NewsroomCue-12-null"
                                   << "12" << false;
        // "annulled" has "null" in the middle. The row expects a refusal for that too, not just
        // for a user part equal to "null".
        QTest::newRow("null inside") << "Tessavo-NewsroomCue-12-annulled"
                                     << "12" << false;
        QTest::newRow("five-group user") << "Tessavo-NewsroomCue-12-6f1c-44aa-9b2e-07d1-c3c3"
                                         << "12" << true;
        QTest::newRow("no trailing dash") << "Tessavo-NewsroomCue-12"
                                          << "12" << false;
        QTest::newRow("empty") << ""
                               << "12" << false;
    }

    void cueStreamNameValidity()
    {
        QFETCH(QString, name);
        QFETCH(QString, clientId);
        QTEST(CP::isValidCueStreamName(name, clientId), "valid");
    }

    // The number of dash-separated fields decides what is cut off. Four fields leave the last one
    // and three leave the last two, while from five up the last five remain: eight fields lose
    // three, six lose one and five lose none. One or two fields come back whole.
    void userPartOfACueStreamName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("userPart");
        QTest::newRow("plain ids, 4 fields") << "Tessavo-NewsroomCue-12-57"
                                             << "57";
        QTest::newRow("five-group user, 8 fields")
            << "Tessavo-NewsroomCue-12-6f1c-44aa-9b2e-07d1-c3c3"
            << "6f1c-44aa-9b2e-07d1-c3c3";
        QTest::newRow("5 fields") << "Tessavo-NewsroomCue-12-a-b"
                                  << "Tessavo-NewsroomCue-12-a-b";
        QTest::newRow("6 fields") << "Tessavo-NewsroomCue-12-a-b-c"
                                  << "NewsroomCue-12-a-b-c";
        QTest::newRow("3 fields") << "NewsroomCue-12-57"
                                  << "12-57";
        QTest::newRow("2 fields") << "12-57"
                                  << "12-57";
        QTest::newRow("1 field") << "57"
                                 << "57";
        QTest::newRow("empty") << ""
                               << "";
        // Taking the user part does not validate the name: this one yields "null", although
        // isValidCueStreamName refuses it.
        QTest::newRow("null user") << "Tessavo-NewsroomCue-12-null"
                                   << "null";
    }

    void userPartOfACueStreamName()
    {
        QFETCH(QString, name);
        QTEST(CP::cueStreamUserPart(name), "userPart");
    }

    void commands_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("userId");
        QTest::newRow("auth") << "AUTH 57"
                              << "AUTH"
                              << "57";
        QTest::newRow("open") << "OPEN"
                              << "OPEN"
                              << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("third field ignored") << "REMOVE 57 x"
                                             << "REMOVE"
                                             << "57";
        // Each space separates, so this splits into "ACK", "" and "57". The id is the empty second
        // field, and "57" is ignored as a third.
        QTest::newRow("double space: empty id") << "ACK  57"
                                                << "ACK"
                                                << "";
    }

    void commands()
    {
        QFETCH(QString, value);
        QFETCH(QString, keyword);
        QFETCH(QString, userId);
        QCOMPARE(CP::parseCommand(value), (CP::Command{keyword, userId}));
        // Rebuilding is checked just for values that parsing keeps whole. "REMOVE 57 x" has two
        // spaces and would come back as "REMOVE 57". "OPEN" is included, so an empty id must not
        // leave a trailing space.
        if (!value.isEmpty() && value.count(u' ') <= 1)
            QCOMPARE(CP::command(keyword, userId), value);
    }

    // An empty text stands for no ids at all. A plain QString::split would return one empty entry
    // for it, which callers would then take for an id.
    void listsOfIds()
    {
        QCOMPARE(CP::splitList(QString()), QStringList());
        QCOMPARE(CP::splitList(u""_s), QStringList());
        QCOMPARE(CP::splitList(u"a,b"_s), (QStringList{u"a"_s, u"b"_s}));
        QCOMPARE(CP::joinList({}), QString());
        QCOMPARE(CP::joinList({u"a"_s, u"b"_s}), u"a,b"_s);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestChannelProtocol)
#include "tst_channelprotocol.moc"

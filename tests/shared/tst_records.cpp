/*
 * Checks how the user, client, region and session records read JSON objects and how users and
 * clients are written back. Most of it concerns input that is missing or of the wrong type, which
 * must lead to a defined default and not to an error. Records are built straight from parsed
 * literals without a network, and links between them, such as a user's client, are set separately
 * through setters.
 */
#include "shared/models/AccountInfo.h"
#include "shared/net/ORVClient.h"
#include "shared/net/ORVRegion.h"
#include "shared/net/ORVSession.h"
#include "shared/net/ORVUser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stops the whole run on malformed JSON. Otherwise a typo in a literal would yield an empty object
// and look like a record with missing fields.
QJsonObject parse(const char* json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", json);
    return document.object();
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    // Id is the LegacyId when there is a usable one and the plain Id otherwise, while RawId stays
    // the plain Id in every row. Columns a row does not care about hold the defaults: empty texts,
    // no image, not primary.
    void userFromObject_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("rawId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ownedBy");
        QTest::addColumn<QString>("image"); // null: none
        QTest::addColumn<bool>("primary");

        QTest::newRow("legacy id number") << QByteArray(R"({"Id":"u-1","LegacyId":57})") << "57"
                                          << "u-1"
                                          << ""
                                          << "" << QString() << false;
        // This number is beyond 32 bits and must come out digit by digit, neither cut short nor in
        // exponent form.
        QTest::newRow("legacy id large number")
            << QByteArray(R"({"Id":"u-1","LegacyId":12345678901234})") << "12345678901234"
            << "u-1"
            << ""
            << "" << QString() << false;
        QTest::newRow("legacy id text") << QByteArray(R"({"Id":"u-1","LegacyId":"A7"})") << "A7"
                                        << "u-1"
                                        << ""
                                        << "" << QString() << false;
        QTest::newRow("no legacy id")
            << QByteArray(R"({"Id":"u-1","Name":"Ann","OwnedBy":"c-9"})") << "u-1"
            << "u-1"
            << "Ann"
            << "c-9" << QString() << false;
        // An empty text or null counts as no legacy id, and the plain Id is used.
        QTest::newRow("legacy id empty") << QByteArray(R"({"Id":"u-1","LegacyId":""})") << "u-1"
                                         << "u-1"
                                         << ""
                                         << "" << QString() << false;
        QTest::newRow("legacy id null") << QByteArray(R"({"Id":"u-1","LegacyId":null})") << "u-1"
                                        << "u-1"
                                        << ""
                                        << "" << QString() << false;
        // Zero is a real legacy id and gives "0", so the fallback must not treat it like the empty
        // values above.
        QTest::newRow("legacy id zero") << QByteArray(R"({"Id":"u-1","LegacyId":0})") << "0"
                                        << "u-1"
                                        << ""
                                        << "" << QString() << false;
        QTest::newRow("image and primary")
            << QByteArray(R"({"Id":"u","Properties":{"Image":"a/b.png","IsPrimaryReceiver":true}})")
            << "u"
            << "u"
            << ""
            << ""
            << "a/b.png" << true;
        // An empty image path means no image, the same as when the property is missing.
        QTest::newRow("empty image") << QByteArray(R"({"Id":"u","Properties":{"Image":""}})") << "u"
                                     << "u"
                                     << ""
                                     << "" << QString() << false;
        // Properties of another type are ignored as a whole instead of failing the record.
        QTest::newRow("properties not an object")
            << QByteArray(R"({"Id":"u","Properties":"x"})") << "u"
            << "u"
            << ""
            << "" << QString() << false;
        QTest::newRow("primary false")
            << QByteArray(R"({"Id":"u","Properties":{"IsPrimaryReceiver":false}})") << "u"
            << "u"
            << ""
            << "" << QString() << false;
        QTest::newRow("primary number 1")
            << QByteArray(R"({"Id":"u","Properties":{"IsPrimaryReceiver":1}})") << "u"
            << "u"
            << ""
            << "" << QString() << true;
        QTest::newRow("primary number 0")
            << QByteArray(R"({"Id":"u","Properties":{"IsPrimaryReceiver":0}})") << "u"
            << "u"
            << ""
            << "" << QString() << false;
        // The flag is judged by whether the value is empty, not by what a text says: any non-empty
        // text is true, even "false". Numbers count as true unless 0, and an empty text or null is
        // false.
        QTest::newRow("primary text false")
            << QByteArray(R"({"Id":"u","Properties":{"IsPrimaryReceiver":"false"}})") << "u"
            << "u"
            << ""
            << "" << QString() << true;
        QTest::newRow("primary empty text")
            << QByteArray(R"({"Id":"u","Properties":{"IsPrimaryReceiver":""}})") << "u"
            << "u"
            << ""
            << "" << QString() << false;
        QTest::newRow("primary null")
            << QByteArray(R"({"Id":"u","Properties":{"IsPrimaryReceiver":null}})") << "u"
            << "u"
            << ""
            << "" << QString() << false;
    }

    void userFromObject()
    {
        QFETCH(QByteArray, json);
        const ORVUser user(parse(json.constData()));
        QTEST(user.Id(), "id");
        QTEST(user.RawId(), "rawId");
        QTEST(user.Name(), "name");
        QTEST(user.OwnedBy(), "ownedBy");
        QFETCH(QString, image);
        // A null QString in the column means that no image is expected. It is tested with isNull,
        // because an empty text would be a value.
        QCOMPARE(user.Image().has_value(), !image.isNull());
        if (!image.isNull())
            QCOMPARE(*user.Image(), image);
        QTEST(user.IsPrimaryReceiver(), "primary");
        // The JSON holds just the owner's id, so there is no client until setClient is called.
        QCOMPARE(user.Client(), nullptr);
        QCOMPARE(user.toString(), user.Id());
    }

    // The comparison covers the whole object, so an added or dropped key fails it. "Role" is read
    // but not written, the two entries under "Properties" move to the top level, and the number 1
    // becomes true. OwnedBy keeps the raw client id "c-raw" although the nested client shows "12"
    // as its Id.
    void userJsonHasExactlyTheReadableProperties()
    {
        auto client = std::make_shared<ORVClient>(parse(R"({"Id":"c-raw","LegacyId":12})"));
        client->setRegion(std::make_shared<ORVRegion>(parse(R"({"Id":"r1","HostName":"h"})")));
        ORVUser user(
            parse(R"({"Id":"u-raw","LegacyId":57,"Name":"Ann","OwnedBy":"c-raw","Role":"User",)"
                  R"("Properties":{"Image":"p.png","IsPrimaryReceiver":1}})"));
        user.setClient(client);

        QCOMPARE(
            user.toJson(),
            parse(R"({"Client":{"Id":"12","RawId":"c-raw","Region":{"Id":"r1","HostName":"h"}},)"
                  R"("Id":"57","Image":"p.png","IsPrimaryReceiver":true,"Name":"Ann",)"
                  R"("OwnedBy":"c-raw","RawId":"u-raw"})"));
    }

    void badUserIsAPlaceholderForAUserPart()
    {
        const ORVUserPtr bad = ORVUser::makeBadUser(u"a-b-c-d-e"_s, u"12"_s);
        // The given user part serves as both Id and RawId, and the client id becomes OwnedBy. The
        // missing client and image are written as null, not left out.
        QCOMPARE(bad->toJson(),
                 parse(R"({"Client":null,"Id":"a-b-c-d-e","Image":null,"IsPrimaryReceiver":false,)"
                       R"("Name":"Bad User","OwnedBy":"12","RawId":"a-b-c-d-e"})"));
    }

    void clientIdsAndRegion()
    {
        const ORVClient legacy(parse(R"({"Id":"c-raw","LegacyId":12,"Region":"r1"})"));
        QCOMPARE(legacy.Id(), u"12"_s);
        QCOMPARE(legacy.RawId(), u"c-raw"_s);
        QCOMPARE(legacy.Region(), nullptr); // a region id is not a region record

        const ORVClient plain(parse(R"({"Id":"c-raw"})"));
        QCOMPARE(plain.Id(), u"c-raw"_s);
        // Without a LegacyId both ids are the same, and a missing region still appears as null.
        QCOMPARE(plain.toJson(), parse(R"({"Id":"c-raw","RawId":"c-raw","Region":null})"));

        // A region object handed in under "Region" is taken as the region.
        const ORVClient withRegion(parse(R"({"Id":"c","Region":{"Id":"r","HostName":"h"}})"));
        QVERIFY(withRegion.Region());
        QCOMPARE(withRegion.Region()->Id(), u"r"_s);
        QCOMPARE(withRegion.Region()->HostName(), u"h"_s);
    }

    void sessionEvents_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count");
        QTest::newRow("list")
            << QByteArray(
                   R"({"Id":"s","Events":[{"Status":"a","Description":"b"},{"Status":"c"}]})")
            << 2;
        // Anything but a JSON array gives an empty list. That includes the text "[]" two rows
        // down, which is not parsed a second time.
        QTest::newRow("missing") << QByteArray(R"({"Id":"s"})") << 0;
        QTest::newRow("object") << QByteArray(R"({"Id":"s","Events":{"Status":"a"}})") << 0;
        QTest::newRow("text") << QByteArray(R"({"Id":"s","Events":"[]"})") << 0;
        QTest::newRow("null") << QByteArray(R"({"Id":"s","Events":null})") << 0;
    }

    void sessionEvents()
    {
        QFETCH(QByteArray, json);
        ORVSession session(parse(json.constData()));
        QCOMPARE(session.Id(), u"s"_s);
        QTEST(int(session.Events().size()), "count");
        // A session built from JSON has no user or client record attached.
        QCOMPARE(session.User(), nullptr);
        QCOMPARE(session.Client(), nullptr);
        // Events() gives access to the session's own list, so an append must show up in the next
        // call. This also has to work in the rows where the JSON had no usable list.
        session.Events().append(QJsonObject{{u"Status"_s, u"x"_s}});
        // The cast matches the int column, since QTEST compares values of the same type. One is
        // taken off for the event just added.
        QTEST(int(session.Events().size()) - 1, "count");
    }

    // The fields can be changed in place, and equality goes by the current name and password.
    void accountInfoFieldsChange()
    {
        AccountInfo account(u"ann"_s, u"secret"_s);
        account.password = u"new"_s;
        QCOMPARE(account, AccountInfo(u"ann"_s, u"new"_s));
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"

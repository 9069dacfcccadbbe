// The control page's WebSocket messages: what a browser may ask, and what it is told.
#include "receiver/web/WebControlCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <limits>

using Action = WebControlRequest::Action;
// Needed for the Action column of the data table, which stores its values in QVariants.
Q_DECLARE_METATYPE(Action)

class TestWebControlCodec : public QObject
{
    Q_OBJECT

private slots:
    // Besides naming the six actions, the rows vary the form: a space in the id, members in the
    // other order, an extra member, blanks around the object and an escaped letter. None of these
    // may change the result.
    void requestsDecode_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("id");
        QTest::newRow("on air") << QByteArray(R"({"action":"on-air","id":"57"})") << Action::OnAir
                                << "57";
        QTest::newRow("cue on") << QByteArray(R"({"action":"cue-on","id":"a b"})") << Action::CueOn
                                << "a b";
        QTest::newRow("cue off") << QByteArray(R"({"id":"7","action":"cue-off"})") << Action::CueOff
                                 << "7";
        QTest::newRow("mute") << QByteArray(R"({"action":"mute","id":"7","extra":1})")
                              << Action::Mute << "7";
        QTest::newRow("unmute") << QByteArray(R"( {"action":"unmute","id":"7"} )") << Action::Unmute
                                << "7";
        // The raw string keeps the backslash, so the JSON parser sees an escape; it must yield the
        // same single letter as the two UTF-8 bytes expected here.
        QTest::newRow("remove") << QByteArray(R"({"action":"remove","id":"\u00e9"})")
                                << Action::Remove << QString::fromUtf8("\xc3\xa9");
    }
    void requestsDecode()
    {
        QFETCH(QByteArray, text);
        QFETCH(Action, action);
        QFETCH(QString, id);
        const auto decoded = WebControlCodec::decode(text);
        // decode() returns either a request or a text with the reason; get_if gives null when it
        // holds the other one.
        const auto* request = std::get_if<WebControlRequest>(&decoded);
        // std::get<QString> throws while a request is held, so the reason is fetched only when
        // there is no request.
        QVERIFY2(request, request ? "" : qPrintable(std::get<QString>(decoded)));
        QCOMPARE(request->action, action);
        QCOMPARE(request->userId, id);
        // The name goes back to the same action.
        QCOMPARE(WebControlCodec::decode(
                     QJsonDocument(
                         QJsonObject{{"action", WebControlCodec::actionName(action)}, {"id", id}})
                         .toJson()),
                 decoded);
    }

    void badMessagesSayWhy_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray() << "not JSON";
        QTest::newRow("cut short") << QByteArray("{\"action\":\"on-air\",\"id\":\"5") << "not JSON";
        QTest::newRow("two objects") << QByteArray(R"({"action":"mute","id":"1"}{})") << "not JSON";
        // The byte 0xff cannot occur in UTF-8, so this must fail even though the brackets and
        // quotes are in order.
        QTest::newRow("bad utf-8")
            << QByteArray("{\"action\":\"mute\",\"id\":\"\xff\"}") << "not JSON";
        QTest::newRow("array") << QByteArray(R"([{"action":"mute","id":"1"}])")
                               << "not a JSON object";
        // Only the shared beginning is expected, so both "not JSON" and "not a JSON object" pass
        // for a bare number.
        QTest::newRow("number") << QByteArray("5") << "not";
        QTest::newRow("no action") << QByteArray(R"({"id":"1"})") << "no action";
        // An action of the wrong type is reported just like a missing one.
        QTest::newRow("action not text") << QByteArray(R"({"action":3,"id":"1"})") << "no action";
        QTest::newRow("unknown action")
            << QByteArray(R"({"action":"format-disk","id":"1"})") << "unknown action";
        QTest::newRow("action in upper case")
            << QByteArray(R"({"action":"MUTE","id":"1"})") << "unknown action";
        QTest::newRow("no id") << QByteArray(R"({"action":"mute"})") << "no user id";
        QTest::newRow("empty id") << QByteArray(R"({"action":"mute","id":""})") << "no user id";
        // A number is not converted to text, although 57 would read like a valid id.
        QTest::newRow("id a number") << QByteArray(R"({"action":"mute","id":57})") << "no user id";
        QTest::newRow("id null") << QByteArray(R"({"action":"mute","id":null})") << "no user id";
        // The object alone is 26 bytes, so the message ends up 26 over the limit. Trailing blanks
        // are legal JSON, which leaves the length as the only ground for refusal.
        const QByteArray padding(WebControlCodec::MAX_REQUEST_BYTES, ' ');
        QTest::newRow("too long") << QByteArray(R"({"action":"mute","id":"1"})") + padding
                                  << "message too long";
    }
    void badMessagesSayWhy()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        const auto decoded = WebControlCodec::decode(text);
        const auto* error = std::get_if<QString>(&decoded);
        QVERIFY2(error, "a request came out of it");
        // Just the beginning is compared, so a reason may go on with details.
        QVERIFY2(error->startsWith(reason), qPrintable(*error));
    }

    void aRequestAtTheLimitIsRead()
    {
        QByteArray text = R"({"action":"mute","id":"1"})";
        // Pads the 26 bytes to exactly MAX_REQUEST_BYTES, which shows that the limit itself is
        // still allowed.
        text += QByteArray(WebControlCodec::MAX_REQUEST_BYTES - text.size(), ' ');
        QVERIFY(std::holds_alternative<WebControlRequest>(WebControlCodec::decode(text)));
    }

    void metersAreClampedAndRounded_data()
    {
        QTest::addColumn<double>("incoming");
        QTest::addColumn<double>("outgoing");
        QTest::addColumn<QByteArray>("json");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("levels") << 42.04 << 7.0
                                << QByteArray(R"({"incoming":42,"outgoing":7,"type":"meters"})");
        // Levels are rounded to one decimal: 0.25 goes up to 0.3, and 99.96 becomes 100, written
        // without a decimal.
        QTest::newRow("tenths") << 0.25 << 99.96
                                << QByteArray(R"({"incoming":0.3,"outgoing":100,"type":"meters"})");
        QTest::newRow("out of range")
            << -3.0 << 250.0 << QByteArray(R"({"incoming":0,"outgoing":100,"type":"meters"})");
        // JSON has no NaN. A missing incoming level is sent as null, so it stays distinct from
        // silence, while a missing outgoing level becomes 0.
        QTest::newRow("no level from the reporter")
            << nan << nan << QByteArray(R"({"incoming":null,"outgoing":0,"type":"meters"})");
    }
    void metersAreClampedAndRounded()
    {
        QFETCH(double, incoming);
        QFETCH(double, outgoing);
        QFETCH(QByteArray, json);
        // The bytes are compared whole, which works because QJsonObject keeps its keys sorted; a
        // new member would have to appear in its alphabetical place.
        QCOMPARE(WebControlCodec::encodeMeters(incoming, outgoing), json);
    }

    void stateAndErrorsNameTheirType()
    {
        const QByteArray state = R"({"rows":[],"type":"state"})";
        // The object passed in has only rows; encodeState adds the type itself.
        QCOMPARE(WebControlCodec::encodeState({{"rows", QJsonArray()}}), state);
        // A text that looks like JSON stays a text.
        const QString text = "no \"user\"";
        // Without the C++ escapes this is {"text":"no \"user\"","type":"error"}: the quotes inside
        // the text are escaped once on the wire.
        const QByteArray error = "{\"text\":\"no \\\"user\\\"\",\"type\":\"error\"}";
        QCOMPARE(WebControlCodec::encodeError(text), error);
    }
};

QTEST_GUILESS_MAIN(TestWebControlCodec)
#include "tst_webcontrolcodec.moc"

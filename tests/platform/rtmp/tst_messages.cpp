/*
 * Exercises the RTMP message codecs without a network: commands, shared objects, user control,
 * peer bandwidth, aggregates and addresses. Expected bytes are spelled out in hex and compared
 * with what the encoders write, and many are also fed to the decoders. Malformed input has to give
 * an empty result and, for commands and shared objects, an error text as well. Table-driven tests
 * take their rows from the function of the same name ending in _data, which Qt Test runs first.
 * The tests share no state, so none depends on another having run.
 */
#include "platform/rtmp/AggregateMessage.h"
#include "platform/rtmp/CommandCodec.h"
#include "platform/rtmp/ProtocolControl.h"
#include "platform/rtmp/RtmpUrl.h"
#include "platform/rtmp/SharedObjectMessage.h"
#include "platform/rtmp/UserControl.h"

#include <QTest>

namespace {

// The input is hex digits, not raw bytes, so a 00 in the text does not end the C string; it
// becomes one zero byte in the result.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Sets only type and payload and leaves the rest at the defaults of RtmpMessage. A test that
// depends on the time has to set it afterwards, as aggregates() does.
RtmpMessage body(quint8 type, const QByteArray& bytes)
{
    RtmpMessage m;
    m.typeId = type;
    m.body = bytes;
    return m;
}

} // namespace

// The hex strings pin the wire format itself: a change made to encoder and decoder alike would
// still pass a plain round trip, but not a comparison with fixed bytes.
class TestMessages : public QObject
{
    Q_OBJECT
private slots:
    // The published examples of the reference document, both directions.
    void referenceVectors()
    {
        const RtmpCommand createStream{"createStream", 2, AmfValue::null(), {}};
        // Marker 02 opens an AMF0 string and 00 0C is its length, 12. Marker 00 opens the double
        // 2.0, written as 40 00 and six zero bytes, and 05 is the null command object.
        const QByteArray amf0 = hex("02 00 0C 63 72 65 61 74 65 53 74 72 65 61 6D 00 40 00 00 "
                                    "00 00 00 00 00 05");
        QCOMPARE(CommandCodec::encodeCommand(createStream, false).body.toHex(' '), amf0.toHex(' '));
        // The AMF3 command type puts a single zero byte in front of the AMF0 body, which is
        // otherwise unchanged.
        QCOMPARE(CommandCodec::encodeCommand(createStream, true),
                 body(RtmpMessage::CommandAmf3, QByteArray(1, 0) + amf0));
        QCOMPARE(CommandCodec::decode(body(RtmpMessage::CommandAmf3, QByteArray(1, 0) + amf0)),
                 createStream);

        const SharedObjectMessage join{"chat", 0, false, {SharedObjectEvent::use()}};
        // After the name come four bytes of version and eight of flags, all zero here, so the
        // header takes 2 + 4 + 4 + 8 = 18 bytes. The event follows: type 1, then a four-byte
        // length of 0.
        const QByteArray joinBytes = hex("00 04 63 68 61 74 00 00 00 00 00 00 00 00 00 00 00 00 "
                                         "01 00 00 00 00");
        QCOMPARE(join.toMessage(false), body(RtmpMessage::SharedObjectAmf0, joinBytes));
        QCOMPARE(SharedObjectMessage::fromMessage(body(RtmpMessage::SharedObjectAmf0, joinBytes)),
                 join);
        const SharedObjectMessage change{
            "chat", 0, false, {SharedObjectEvent::requestChange("msg", AmfValue::string("hi"))}};
        // left(18) keeps the header and drops the use event. The new event has type 3 and length
        // 0A: five bytes for the name (2 + 3) and five for the string value (1 + 2 + 2).
        const QByteArray changeBytes =
            joinBytes.left(18) + hex("03 00 00 00 0A 00 03 6D 73 67 02 00 02 68 69");
        QCOMPARE(change.toMessage(false).body.toHex(' '), changeBytes.toHex(' '));
        QCOMPARE(SharedObjectMessage::fromMessage(body(RtmpMessage::SharedObjectAmf0, changeBytes)),
                 change);

        // Two bytes of event type, four of stream id and four of buffer length in milliseconds;
        // 3000 is 0B B8.
        QCOMPARE(UserControl::setBufferLength(1, 3000).toMessage().body,
                 hex("00 03 00 00 00 01 00 00 0B B8"));
        // Ping request (6) and response (7) carry the same four-byte value, so the two differ only
        // in the event type.
        QCOMPARE(UserControl::fromMessage(body(RtmpMessage::UserControl, hex("00 06 00 01 02 03"))),
                 UserControl::pingRequest(0x010203));
        QCOMPARE(UserControl::pingResponse(0x010203).toMessage().body, hex("00 07 00 01 02 03"));
        // 5000000 is 4C 4B 40 in hex, padded to four bytes; the limit type follows as one byte, 02
        // for Dynamic.
        QCOMPARE(
            ProtocolControl::setPeerBandwidth(5000000, ProtocolControl::LimitType::Dynamic).body,
            hex("00 4C 4B 40 02"));
    }

    // Under AMF3 framing, plain values stay AMF0 (every server reads them) and objects switch.
    void amf3FramingSwitchesOnlyObjects()
    {
        const RtmpCommand publish{
            "publish",
            0,
            AmfValue::null(),
            {AmfValue::string("cue"), AmfValue::anonymousObject({{"a", AmfValue::integer(1)}})}};
        const RtmpMessage m = CommandCodec::encodeCommand(publish, true, 5);
        QCOMPARE(m.typeId, quint8(RtmpMessage::CommandAmf3));
        QCOMPARE(m.streamId, 5u);
        // "cue" stays an AMF0 string. Marker 11 then switches to AMF3 for the object: 0A 0B 01
        // opens a dynamic object without a class name, 03 61 is the key "a", 04 01 the integer 1,
        // and the last 01 is the empty key that ends it.
        QVERIFY(m.body.endsWith(hex("02 00 03 63 75 65 11 0A 0B 01 03 61 04 01 01")));
        QCOMPARE(CommandCodec::decode(m), publish);
    }

    // Servers answer AMF3 clients with every top-level value switched, even in type 20.
    void decodesSwitchedReplies()
    {
        // The transaction id is a plain AMF0 number between switched values, so the decoder has to
        // tell the form value by value. AMF3 string lengths are doubled plus one: 7 characters
        // give 0F, 4 give 09.
        const QByteArray reply = hex("11 06 0F 5F 72 65 73 75 6C 74") // "_result" in AMF3
                                 + hex("00 3F F0 00 00 00 00 00 00")  // txn 1
                                 + hex("11 01")                       // null
                                 + hex("11 0A 0B 01 09 63 6F 64 65 06 03 78 01"); // {code: "x"}
        const auto command = CommandCodec::decode(body(RtmpMessage::CommandAmf0, reply));
        QVERIFY(command);
        QCOMPARE(command->name, QString("_result"));
        QCOMPARE(command->transactionId, 1.0);
        QCOMPARE(command->arguments.value(0).value("code").asString(), QString("x"));
    }

    void badCommands_data()
    {
        // The first row starts with the number 1.0 where the name belongs, and the cut string
        // announces nine bytes but holds two.
        QTest::addColumn<RtmpMessage>("message");
        QTest::newRow("no name") << body(RtmpMessage::CommandAmf0,
                                         hex("00 3F F0 00 00 00 00 00 00"));
        QTest::newRow("cut string") << body(RtmpMessage::CommandAmf0, hex("02 00 09 61 62"));
        QTest::newRow("empty AMF3") << body(RtmpMessage::CommandAmf3, {});
        // The body opens with a readable string, yet audio is no command type, so decoding has to
        // fail.
        QTest::newRow("not a command") << body(RtmpMessage::Audio, hex("02 00 01 61"));
        QTest::newRow("text as transaction")
            << body(RtmpMessage::CommandAmf0, hex("02 00 01 61 02 00 01 62"));
    }
    void badCommands()
    {
        QFETCH(RtmpMessage, message);
        QString error;
        QVERIFY(!CommandCodec::decode(message, &error));
        // A refusal without a reason also counts as a failure, since the caller would have nothing
        // to report.
        QVERIFY(!error.isEmpty());
    }

    // Type 16 may carry plain AMF0 values or switched ones; events may pack several
    // properties, and events we do not know are skipped.
    void sharedObjectDecodingTolerance()
    {
        // The first zero byte belongs to the AMF3 message type; after it come the name "a",
        // version 7 and eight bytes of flags.
        const QByteArray head = hex("00 00 01 61 00 00 00 07 00 00 00 00 00 00 00 00");
        // One change event with two properties in its 13 bytes: x is the AMF0 string "1" (3 + 4
        // bytes), y the switched AMF3 integer 2 (3 + 3 bytes). The reader has to go on until the
        // event's length is used up.
        const QByteArray packed = hex("04 00 00 00 0D 00 01 78 02 00 01 31 00 01 79 11 04 02");
        // The length of 3 lets the reader step over this event; the success event behind it is
        // read properly only if exactly those three bytes are skipped.
        const QByteArray unknown = hex("0C 00 00 00 03 AA BB CC");
        const QByteArray success = hex("05 00 00 00 03 00 01 78");
        const auto decoded = SharedObjectMessage::fromMessage(
            body(RtmpMessage::SharedObjectAmf3, head + packed + unknown + success));
        QVERIFY(decoded);
        QCOMPARE(decoded->name, QString("a"));
        QCOMPARE(decoded->version, 7u);
        QCOMPARE(decoded->events,
                 (QList<SharedObjectEvent>{SharedObjectEvent::change("x", AmfValue::string("1")),
                                           SharedObjectEvent::change("y", AmfValue::integer(2)),
                                           SharedObjectEvent::success("x")}));
    }

    // Type 16 may carry values switched to AMF3, plain AMF0 values, or AMF3 values with no
    // switch marker; each reads back, and the decoder says which form it met.
    void sharedObjectRoundTrip_data()
    {
        QTest::addColumn<bool>("amf3");
        QTest::addColumn<SharedObjectValueForm>("form");
        QTest::newRow("type 19") << false << SharedObjectValueForm::Amf0;
        QTest::newRow("type 16") << true << SharedObjectValueForm::Amf3Switched;
        QTest::newRow("type 16, AMF0 values") << true << SharedObjectValueForm::Amf0;
        QTest::newRow("type 16, bare AMF3 values") << true << SharedObjectValueForm::Amf3Bare;
    }
    void sharedObjectRoundTrip()
    {
        QFETCH(bool, amf3);
        QFETCH(SharedObjectValueForm, form);
        SharedObjectEvent broadcast;
        broadcast.type = SharedObjectEvent::SendMessage;
        broadcast.key = "notify";
        broadcast.arguments = {AmfValue::number(3), AmfValue::string("é")};
        const SharedObjectMessage message{
            "Tessavo-activeChannel-9",
            12,
            true,
            {SharedObjectEvent::useSuccess(), SharedObjectEvent::clear(),
             SharedObjectEvent::change("colActiveOutgoing", AmfValue::string("a,b")),
             SharedObjectEvent::change("list", AmfValue::denseArray({AmfValue::number(1.5)})),
             SharedObjectEvent::remove("gone"), SharedObjectEvent::requestRemove("x"),
             SharedObjectEvent::status("SharedObject.NoWriteAccess", "error"), broadcast}};
        const RtmpMessage wire = message.toMessage(amf3, form);
        QCOMPARE(wire.typeId, quint8(amf3 ? 16 : 19));
        // Starting from -1 makes the last comparison show that the decoder stored the form itself.
        auto seen = SharedObjectValueForm(-1);
        QCOMPARE(SharedObjectMessage::fromMessage(wire, nullptr, {}, &seen), message);
        QCOMPARE(seen, form);
    }

    // A message's handler is an AMF0 string whatever form its arguments take, both ways.
    void sharedObjectMessageNamesItsHandlerInAmf0_data()
    {
        QTest::addColumn<bool>("amf3");
        QTest::addColumn<SharedObjectValueForm>("form");
        QTest::addColumn<QByteArray>("arguments");
        // The same two arguments in each form: "é" is the two UTF-8 bytes C3 A9, with length 00 02
        // in AMF0 and 05 in AMF3. True is 01 01 in AMF0 and 03 in AMF3, and the switched form puts
        // 11 before each value.
        QTest::newRow("AMF0") << false << SharedObjectValueForm::Amf0
                              << hex("02 00 02 C3 A9 01 01");
        QTest::newRow("switched to AMF3")
            << true << SharedObjectValueForm::Amf3Switched << hex("11 06 05 C3 A9 11 03");
        QTest::newRow("bare AMF3")
            << true << SharedObjectValueForm::Amf3Bare << hex("06 05 C3 A9 03");
    }
    void sharedObjectMessageNamesItsHandlerInAmf0()
    {
        QFETCH(bool, amf3);
        QFETCH(SharedObjectValueForm, form);
        QFETCH(QByteArray, arguments);
        SharedObjectEvent notify;
        notify.type = SharedObjectEvent::SendMessage;
        notify.key = "notify";
        notify.arguments = {AmfValue::string("é"), AmfValue::boolean(true)};
        const SharedObjectMessage message{"a", 0, false, {notify}};
        const QByteArray data = hex("02 00 06 6E 6F 74 69 66 79") + arguments;
        const QByteArray head = hex("00 01 61 00 00 00 00 00 00 00 00 00 00 00 00");
        // Only the low byte of the four-byte length is computed, so data must stay below 256
        // bytes. Here it is 9 for the handler name plus 7 or 5 for the arguments.
        const QByteArray event = hex("06 00 00 00") + char(data.size()) + data;
        const RtmpMessage wire =
            body(amf3 ? RtmpMessage::SharedObjectAmf3 : RtmpMessage::SharedObjectAmf0,
                 (amf3 ? hex("00") : QByteArray()) + head + event);
        QCOMPARE(message.toMessage(amf3, form).body.toHex(' '), wire.body.toHex(' '));
        auto seen = SharedObjectValueForm(-1);
        QString error;
        QCOMPARE(SharedObjectMessage::fromMessage(wire, &error, {}, &seen), message);
        QCOMPARE(seen, form);

        // Without arguments a message tells nothing of its writer's form.
        SharedObjectMessage bare = message;
        bare.events[0].arguments.clear();
        // Preset to a real form: in the rows that write another one, a decoder that stored a guess
        // would change it.
        seen = SharedObjectValueForm::Amf3Bare;
        QVERIFY(SharedObjectMessage::fromMessage(bare.toMessage(amf3, form), &error, {}, &seen));
        QCOMPARE(seen, SharedObjectValueForm::Amf3Bare);
    }

    void badSharedObjects_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray head = hex("00 01 61 00 00 00 01 00 00 00 00 00 00 00 00");
        QTest::newRow("name cut") << hex("00 05 61");
        // Ten bytes end inside the flags: three for the name, four for the version and three of
        // the eight flag bytes.
        QTest::newRow("header cut") << head.left(10);
        // The length claims 00 00 10 00, which is 4096 bytes, while three follow; the reader has
        // to compare it with what is left.
        QTest::newRow("event past the end") << head + hex("04 00 00 10 00 00 01 78");
        QTest::newRow("event header cut") << head + hex("04 00 00");
        QTest::newRow("change without value") << head + hex("04 00 00 00 03 00 01 78");
        // Here the length is right, but FF is no AMF0 type marker, so the failure comes from the
        // value reader.
        QTest::newRow("bad value") << head + hex("04 00 00 00 04 00 01 78 FF");
    }
    void badSharedObjects()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        QVERIFY(
            !SharedObjectMessage::fromMessage(body(RtmpMessage::SharedObjectAmf0, bytes), &error));
        QVERIFY(!error.isEmpty());
    }

    void aggregates()
    {
        RtmpMessage a = body(RtmpMessage::Audio, hex("AF 01 11"));
        a.timestamp = 1000;
        RtmpMessage b = body(RtmpMessage::Audio, hex("AF 01 22 33"));
        b.timestamp = 1023;
        RtmpMessage joined = AggregateMessage::join({a, b}, 9);
        // The parts keep their distance of 1023 - 1000 = 23, so they come out at 50 and 50 + 23 =
        // 73. Both also take the stream id 9 that was given to join().
        joined.timestamp = 50; // the aggregate's own time moves the parts
        const auto parts = AggregateMessage::split(joined);
        QVERIFY(parts);
        QCOMPARE(parts->size(), 2);
        QCOMPARE(parts->at(0).timestamp, 50u);
        QCOMPARE(parts->at(1).timestamp, 73u);
        QCOMPARE(parts->at(1).streamId, 9u);
        QCOMPARE(parts->at(1).body, b.body);
        // Six bytes less leave the last part incomplete; split() then returns nothing at all, not
        // just the intact first part.
        joined.body.chop(6);
        QVERIFY(!AggregateMessage::split(joined));
    }

    void urls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("tcUrl");
        QTest::newRow("default port")
            << "rtmp://media.example/Pendrake" << true << "media.example" << 1935 << "Pendrake"
            << "rtmp://media.example/Pendrake";
        // The slash at the end is dropped from both the app and tcUrl. A port other than the
        // scheme's default stays in tcUrl, while a default one (1935 or 80) is left out.
        QTest::newRow("port and instance")
            << "rtmp://127.0.0.2:1936/cfx/st/" << true << "127.0.0.2" << 1936 << "cfx/st"
            << "rtmp://127.0.0.2:1936/cfx/st";
        QTest::newRow("tunnel") << "rtmpt://h/app?x=1" << true << "h" << 80 << "app?x=1"
                                << "rtmpt://h/app?x=1";
        // The host loses its brackets, but tcUrl has to put them back, or the port could not be
        // told from the address.
        QTest::newRow("IPv6") << "rtmp://[::1]:2000/a" << true << "::1" << 2000 << "a"
                              << "rtmp://[::1]:2000/a";
        QTest::newRow("other scheme") << "http://h/app" << false << "" << 0 << ""
                                      << "";
        QTest::newRow("no app") << "rtmp://h/" << false << "" << 0 << ""
                                << "";
        QTest::newRow("no host") << "rtmp:///app" << false << "" << 0 << ""
                                 << "";
        QTest::newRow("bad port") << "rtmp://h:99999/app" << false << "" << 0 << ""
                                  << "";
    }
    void urls()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto url = RtmpUrl::parse(text);
        QCOMPARE(bool(url), valid);
        // The result is empty for bad addresses, so the test must leave before it is dereferenced;
        // the other columns of those rows are mere filler.
        if (!valid)
            return;
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, app);
        QFETCH(QString, tcUrl);
        QCOMPARE(url->host, host);
        QCOMPARE(int(url->port), port);
        QCOMPARE(url->app, app);
        QCOMPARE(url->tcUrl(), tcUrl);
    }
};

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"

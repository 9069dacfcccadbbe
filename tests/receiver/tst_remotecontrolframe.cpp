#include "receiver/services/RemoteControlFrame.h"
#include "tests/support/socket/RemoteControlFrameReader.h"

#include <QObject>
#include <QTest>

using Status = RemoteControlFrameReader::Status;

class TestRemoteControlFrame : public QObject
{
    Q_OBJECT
private slots:
    void encodesLengthBigEndian_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<QByteArray>("header");
        // The explicit size 2 keeps the zero bytes; without it QByteArray would stop at the first
        // one and be empty.
        QTest::newRow("empty") << qsizetype(0) << QByteArray("\x00\x00", 2);
        QTest::newRow("one byte") << qsizetype(1) << QByteArray("\x00\x01", 2);
        QTest::newRow("255") << qsizetype(255) << QByteArray("\x00\xff", 2);
        QTest::newRow("256") << qsizetype(256) << QByteArray("\x01\x00", 2);
        // 300 = 1 * 256 + 44, and 44 is 0x2c.
        QTest::newRow("300") << qsizetype(300) << QByteArray("\x01\x2c", 2);
        QTest::newRow("65535") << qsizetype(65535) << QByteArray("\xff\xff", 2);
    }
    void encodesLengthBigEndian()
    {
        QFETCH(qsizetype, length);
        QFETCH(QByteArray, header);
        const QByteArray text(length, 'x');
        const auto frame = RemoteControlFrame::encode(text);
        QVERIFY(frame);
        QCOMPARE(frame->left(2), header);
        QCOMPARE(frame->mid(2), text);
    }

    void refusesTextOverLimit()
    {
        // One more than two bytes can express: a wrapped header would say 0 here and 4464 for
        // 70000.
        QVERIFY(!RemoteControlFrame::encode(QByteArray(65536, 'x')));
        QVERIFY(!RemoteControlFrame::encode(QByteArray(70000, 'x')));
    }

    // Every message is read back whole, wherever the stream is cut.
    void readsBackAcrossEveryCut_data()
    {
        QTest::addColumn<QList<QByteArray>>("texts");
        QTest::newRow("one") << QList<QByteArray>{R"({"action":"error","text":"x"})"};
        QTest::newRow("three with an empty one")
            << QList<QByteArray>{"{}", "", QByteArray(300, 'a')};
        // 0x1ff gives the header bytes 01 ff; a reader that took the low byte as signed would get
        // the length wrong.
        QTest::newRow("high bytes in the length") << QList<QByteArray>{QByteArray(0x1ff, 'b')};
    }
    void readsBackAcrossEveryCut()
    {
        QFETCH(QList<QByteArray>, texts);
        QByteArray stream;
        for (const auto& text : texts)
            stream += *RemoteControlFrame::encode(text);
        // The first and last cuts leave one piece empty, so feeding nothing is covered too.
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            RemoteControlFrameReader reader;
            QList<QByteArray> read;
            for (const QByteArray& piece : {stream.left(cut), stream.mid(cut)}) {
                reader.feed(piece);
                QByteArray text;
                Status status;
                while ((status = reader.next(&text)) == Status::Ok)
                    read << text;
                QCOMPARE(status, Status::Incomplete);
            }
            QCOMPARE(read, texts);
            QCOMPARE(reader.pendingBytes(), 0);
        }
    }

    void byteByByteReadsFullLengthMessage()
    {
        const QByteArray text(65535, 'z');
        const QByteArray stream = *RemoteControlFrame::encode(text);
        RemoteControlFrameReader reader;
        QByteArray read;
        int oks = 0;
        for (qsizetype i = 0; i < stream.size(); ++i) {
            reader.feed(stream.mid(i, 1));
            if (reader.next(&read) == Status::Ok)
                ++oks;
        }
        QCOMPARE(oks, 1);
        QCOMPARE(read, text);
    }

    void lengthAboveLimitIsBadAndStaysBad()
    {
        // The limit is inclusive: ten bytes pass, eleven don't.
        RemoteControlFrameReader reader(10);
        reader.feed(*RemoteControlFrame::encode("0123456789"));
        QByteArray text;
        QCOMPARE(reader.next(&text), Status::Ok);
        reader.feed(*RemoteControlFrame::encode("0123456789A"));
        QCOMPARE(reader.next(&text), Status::Bad);
        QCOMPARE(reader.declaredLength(), 11);
        // A well-formed frame doesn't bring the reader back after a refused length.
        reader.feed(*RemoteControlFrame::encode("ok"));
        QCOMPARE(reader.next(&text), Status::Bad);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below.
QTEST_GUILESS_MAIN(TestRemoteControlFrame)
#include "tst_remotecontrolframe.moc"

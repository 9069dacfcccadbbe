/*
 * Checks how user pictures are loaded, kept and addressed, using real HTTP answers on loopback.
 * Each picture row starts its own small server, points UserPictures at it through a
 * ContentFetcher, and waits for the signal that the picture has settled, either as an image or as
 * none. The checks of addresses and links after that need no server: they look only at which URLs
 * are built or accepted.
 */
#include "platform/net/ContentFetcher.h"
#include "receiver/controls/UserPictures.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

QByteArray picture(int width, int height, const char* format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it has to be filled. A single colour also
    // compresses well, which keeps even the 1024 by 512 PNG under the 4096 bytes the fetcher is
    // given below.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray png(int width, int height)
{
    return picture(width, height);
}

// A plain HTTP host on loopback that answers every request with one status and body.
class OneAnswerHost
{
public:
    OneAnswerHost(int status, QByteArray body) : _status(status), _body(std::move(body))
    {
        // No port is given, so the system picks a free one, which base() reads back.
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            QTcpSocket* socket = _server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // The request is read and dropped: the first bytes to arrive trigger the answer,
                // whatever path was asked for.
                socket->readAll();
                socket->write("HTTP/1.1 " + QByteArray::number(_status) + " X\r\nContent-Length: " +
                              QByteArray::number(_body.size()) + "\r\nConnection: close\r\n\r\n");
                socket->write(_body);
                // The socket closes only after the pending bytes are written, so the body still
                // arrives whole.
                socket->disconnectFromHost();
            });
        });
    }
    QUrl base() const { return QUrl("http://127.0.0.1:" + QString::number(_server.serverPort())); }

private:
    QTcpServer _server;
    int _status;
    QByteArray _body;
};

} // namespace

class TestUserPictures : public QObject
{
    Q_OBJECT

private slots:
    void badPicturesSettleAsNone_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QSize>("kept");
        QTest::newRow("small picture") << 200 << png(64, 48) << QSize(64, 48);
        QTest::newRow("large picture, kept small") << 200 << png(1024, 512) << QSize(256, 128);
        QTest::newRow("missing") << 404 << QByteArray("gone") << QSize(0, 0);
        // 900 bytes are within the limit of 4096, so this row fails on decoding and not on size.
        QTest::newRow("not an image") << 200 << QByteArray(900, 'x') << QSize(0, 0);
        // 5000 by 8 is 40,000 pixels, fewer than the 524,288 of the large picture accepted above,
        // so the total area cannot be what rules this one out.
        QTest::newRow("too many pixels") << 200 << png(5000, 8) << QSize(0, 0);
        QTest::newRow("too many bytes") << 200 << QByteArray(5000, '\x89') << QSize(0, 0);
        // The host serves PNG and JPEG; no other decoder sees its bytes.
        QTest::newRow("jpeg picture") << 200 << picture(40, 30, "JPEG") << QSize(40, 30);
        // 40 by 30 at 24 bits is 3600 bytes of pixels plus a short header, still under 4096, so it
        // is the format that is refused.
        QTest::newRow("bitmap") << 200 << picture(40, 30, "BMP") << QSize(0, 0);
        QTest::newRow("pixmap text") << 200 << picture(32, 32, "XPM") << QSize(0, 0);
        QTest::newRow("vector drawing")
            << 200
            << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
                          "<rect width='40' height='30' fill='teal'/></svg>")
            << QSize(0, 0);
    }
    void badPicturesSettleAsNone()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QSize, kept);
        OneAnswerHost host(status, body);
        ContentFetcher fetcher({}, 4096);
        UserPictures pictures(host.base(), fetcher);
        // The spy has to exist before the first picture() call, which starts the load.
        QSignalSpy settled(&pictures, &UserPictures::pictureChanged);
        QVERIFY(pictures.picture("a.png").isNull()); // loading: the default picture
        QVERIFY(settled.wait(5000));
        QVERIFY(pictures.isSettled("a.png"));
        QCOMPARE(pictures.picture("a.png").size(), kept);
        // Settled, even as none: a scrolling list does not ask again.
        pictures.picture("a.png");
        QVERIFY(!settled.wait(100));
    }

    void addressesStayOnTheHost_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("plain") << "https://cdn.test/"
                               << "u1.png"
                               << "https://cdn.test/u1.png";
        // The question mark must become %3F, or the rest of the name would turn into a query.
        QTest::newRow("in a folder") << "https://cdn.test"
                                     << "users/a b?.png"
                                     << "https://cdn.test/users/a%20b%3F.png";
        // Joined to the base, this path would resolve to /x, above /pictures, so the address stays
        // empty.
        QTest::newRow("climbing out") << "https://cdn.test/pictures"
                                      << "users/../../x"
                                      << "";
        QTest::newRow("no name") << "https://cdn.test"
                                 << "/"
                                 << "";
    }
    void addressesStayOnTheHost()
    {
        QFETCH(QString, base);
        QFETCH(QString, name);
        QFETCH(QString, address);
        ContentFetcher fetcher;
        UserPictures pictures(QUrl(base), fetcher);
        QCOMPARE(pictures.address(name).toString(QUrl::FullyEncoded), address);
    }

    void onlySafeLinksAreFetched_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("safe");
        QTest::newRow("https") << "https://cdn.example/a.png" << true;
        // Plain http is accepted on loopback, which is how the host above serves its pictures.
        QTest::newRow("http loopback") << "http://127.0.0.1:8/a.png" << true;
        QTest::newRow("http elsewhere") << "http://cdn.example/a.png" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
    }
    void onlySafeLinksAreFetched()
    {
        QFETCH(QString, url);
        QFETCH(bool, safe);
        QCOMPARE(ContentFetcher::isSafe(QUrl(url)), safe);
    }
};

QTEST_GUILESS_MAIN(TestUserPictures)
#include "tst_userpictures.moc"

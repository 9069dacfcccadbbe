// Who may use the control page: the key, the address it was opened by, the page's own origin;
// and the key that the profile keeps.
#include "platform/store/EncryptedLocalStore.h"
#include "receiver/web/WebControlAccess.h"
#include "receiver/web/WebControlToken.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using Verdict = WebControlAccess::Verdict;
// Lets a Verdict travel in a QVariant, which addColumn and QFETCH need for the enum.
Q_DECLARE_METATYPE(Verdict)

namespace {
// The receiver's key in the table below: 30 characters with lower-case letters, so that the rows
// can shorten, lengthen and upper-case it.
const QString KEY = QStringLiteral("k3y-0123456789abcdefghijklmnop");
}

class TestWebControlAccess : public QObject
{
    Q_OBJECT

private slots:
    // Each row is one request with its expected outcome: 200 when allowed, 401 when the key is
    // missing or wrong, 403 when the host or origin is refused. The values must follow the order
    // of the columns.
    void requestsAreJudged_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("cookie");
        QTest::addColumn<bool>("webSocket");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<int>("status");
        const QString h = "127.0.0.1:8099";
        const QString o = "http://" + h;
        // A navigation from the address bar names no origin.
        QTest::newRow("key in the address")
            << "http" << h << "" << KEY << "" << false << Verdict::Allowed << 200;
        QTest::newRow("key in the cookie")
            << "http" << h << o << "" << KEY << false << Verdict::Allowed << 200;
        // A wrong key in the address is final; the right one in the cookie does not rescue the
        // request.
        QTest::newRow("address wins over cookie")
            << "http" << h << o << "wrong" << KEY << false << Verdict::WrongToken << 401;
        QTest::newRow("socket from the page")
            << "http" << h << o << "" << KEY << true << Verdict::Allowed << 200;
        QTest::newRow("https page")
            << "https"
            << "192.168.1.20:8443"
            << "https://192.168.1.20:8443" << KEY << "" << true << Verdict::Allowed << 200;
        QTest::newRow("v6 address")
            << "https"
            << "[fe80::1]:8443"
            << "https://[fe80::1]:8443" << KEY << "" << true << Verdict::Allowed << 200;
        // The one name accepted among the numeric addresses; the host name row further down shows
        // another name being refused.
        QTest::newRow("localhost")
            << "http"
            << "localhost:8099"
            << "http://localhost:8099" << KEY << "" << true << Verdict::Allowed << 200;
        QTest::newRow("no key") << "http" << h << ""
                                << ""
                                << "" << false << Verdict::NoToken << 401;
        QTest::newRow("wrong key") << "http" << h << ""
                                   << "wrong"
                                   << "" << false << Verdict::WrongToken << 401;
        // 29 of the 30 characters match here and all 30 match in the next row, so a comparison
        // that stops at the shorter text would let one of them through.
        QTest::newRow("key cut short")
            << "http" << h << "" << KEY.chopped(1) << "" << false << Verdict::WrongToken << 401;
        QTest::newRow("key with more") << "http" << h << "" << KEY + "x"
                                       << "" << false << Verdict::WrongToken << 401;
        QTest::newRow("key in another case")
            << "http" << h << "" << KEY.toUpper() << "" << false << Verdict::WrongToken << 401;
        // The right key does not make up for a foreign origin.
        QTest::newRow("foreign origin") << "http" << h << "http://evil.example" << KEY << ""
                                        << false << Verdict::ForeignOrigin << 403;
        // The port is part of an origin: 8100 is foreign to a page served on 8099 even though the
        // address is the same.
        QTest::newRow("another port of the host")
            << "http" << h << "http://127.0.0.1:8100"
            << "" << KEY << true << Verdict::ForeignOrigin << 403;
        // The scheme counts too, so an http origin does not match the same host and port under
        // https.
        QTest::newRow("plain origin for https")
            << "https" << h << o << KEY << "" << true << Verdict::ForeignOrigin << 403;
        // A plain request may leave the origin out, as the first row does, but a WebSocket must
        // name it.
        QTest::newRow("socket naming no origin")
            << "http" << h << "" << KEY << "" << true << Verdict::ForeignOrigin << 403;
        // Browsers send the word null for an opaque origin, such as a sandboxed frame, so it is a
        // value that fails to match and not a missing header.
        QTest::newRow("null origin")
            << "http" << h << "null" << KEY << "" << true << Verdict::ForeignOrigin << 403;
        // Someone's DNS name pointed at this machine (rebinding) is no address of it.
        QTest::newRow("host name")
            << "http"
            << "evil.example:8099"
            << "http://evil.example:8099" << KEY << "" << true << Verdict::BadHost << 403;
        QTest::newRow("no host") << "http"
                                 << ""
                                 << "" << KEY << "" << false << Verdict::BadHost << 403;
        // The address inside is a good one, but the whole header must be host and port; extra text
        // is refused and not cut away.
        QTest::newRow("host with a path") << "http"
                                          << "127.0.0.1:8099/x"
                                          << "" << KEY << "" << false << Verdict::BadHost << 403;
        QTest::newRow("host with a user") << "http"
                                          << "me@127.0.0.1:8099"
                                          << "" << KEY << "" << false << Verdict::BadHost << 403;
    }
    void requestsAreJudged()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        QFETCH(QString, origin);
        QFETCH(QString, query);
        QFETCH(QString, cookie);
        QFETCH(bool, webSocket);
        QFETCH(Verdict, verdict);
        QFETCH(int, status);
        const WebControlAccess access(KEY);
        // The fields are filled by position and five of them are strings, so two swapped values
        // would still compile and judge a different request.
        const Verdict given = access.check({scheme, host, origin, query, cookie, webSocket});
        QCOMPARE(given, verdict);
        QCOMPARE(WebControlAccess::httpStatus(given), status);
        // A reason is given exactly when the request is refused.
        QCOMPARE(WebControlAccess::reason(given).isEmpty(), verdict == Verdict::Allowed);
    }

    void noKeyOpensAReceiverWithoutOne()
    {
        // The braces matter: with round brackets this line would declare a function.
        const WebControlAccess access{QString()};
        // An empty offer must not count as equal to an empty key; it is judged as no key at all.
        QCOMPARE(access.check({"http", "127.0.0.1:1", "", "", "", false}), Verdict::NoToken);
        QCOMPARE(access.check({"http", "127.0.0.1:1", "", "x", "", false}), Verdict::WrongToken);
    }

    void theProfileKeepsItsKey()
    {
        QTemporaryDir folder;
        EncryptedLocalStoreOptions options;
        options.useSecretService = false;
        QString first;
        {
            // The inner scope closes this store before the next one opens the same folder, so the
            // key found later must come from disk and not from memory.
            EncryptedLocalStore store(folder.path(), "secure", options);
            first = WebControlToken::obtain(store);
            QCOMPARE(WebControlToken::obtain(store), first);
        }
        EncryptedLocalStore store(folder.path(), "secure", options);
        QCOMPARE(WebControlToken::obtain(store), first);
        // Text made of 64 characters carries 6 bits in each, so a key encoding RANDOM_BYTES bytes
        // is longer than that number. The alphabet checked next needs no escaping in a link or a
        // cookie.
        QVERIFY(first.size() >= WebControlToken::RANDOM_BYTES);
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]+$").match(first).hasMatch());
        // Nothing of it lies in the clear in the profile.
        for (const QString& name : QDir(folder.path()).entryList(QDir::Files)) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The key has just been shown to be plain ASCII, so toLatin1() loses nothing and the
            // search is exact.
            QVERIFY2(!file.readAll().contains(first.toLatin1()), qPrintable(name));
        }

        const QString renewed = WebControlToken::renew(store);
        QVERIFY(renewed != first);
        // The renewed key must have been written to the store as well as returned.
        QCOMPARE(WebControlToken::obtain(store), renewed);

        // A damaged item is replaced, not served.
        store.setItem(WebControlToken::STORE_ITEM, "short");
        const QString replaced = WebControlToken::obtain(store);
        QVERIFY(replaced != "short" && replaced.size() >= WebControlToken::RANDOM_BYTES);
    }
};

QTEST_GUILESS_MAIN(TestWebControlAccess)
#include "tst_webcontrolaccess.moc"

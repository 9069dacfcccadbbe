// The window's "Browser control..." dialog over the real page server, and the QR code it
// shows of the link.
#include "platform/store/EncryptedLocalStore.h"
#include "receiver/views/BrowserControlModel.h"
#include "receiver/views/QrCodeItem.h"
#include "receiver/web/WebControlServer.h"
#include "shared/utils/ServiceLocator.h"
#include "tests/support/FakeClock.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestBrowserControlModel : public QObject
{
    Q_OBJECT

private slots:
    void theDialogStartsShowsAndStopsThePage()
    {
        QTemporaryDir folder;
        EncryptedLocalStoreOptions options;
        // Keeps the store independent of a desktop secret service, which a test machine may not
        // have.
        options.useSecretService = false;
        EncryptedLocalStore store(folder.path(), "secure", options);
        FakeClock clock;
        WebControlServer server(clock, store, {});
        ServiceLocator::addService<IBrowserControl>(&server);
        // A failing QVERIFY returns from the function at once, so the removal sits in a guard. It
        // is declared after the server and therefore runs before the server is destroyed; the next
        // test also relies on no service being left registered.
        const auto unregister =
            qScopeGuard([] { ServiceLocator::removeService<IBrowserControl>(); });

        BrowserControlModel model;
        QVERIFY(model.available());
        QVERIFY(!model.running());
        QCOMPARE(model.address(), BrowserControlModel::DEFAULT_ADDRESS);
        QSignalSpy changed(&model, &BrowserControlModel::changed);

        // A host name is no acceptable listen address. The error must quote the refused text, and
        // the model must stay stopped.
        QVERIFY(!model.start("somewhere:80"));
        QVERIFY(model.error().contains("somewhere:80"));
        QVERIFY(!model.running());

        // Port 0 lets the system pick a free port, so the link and the address below are compared
        // with server.port() and not with the text given here.
        QVERIFY(model.start("127.0.0.1:0"));
        QVERIFY(model.running());
        // The message left by the failed start above must be gone after a successful one.
        QVERIFY(model.error().isEmpty());
        QVERIFY(model.link().startsWith("http://127.0.0.1:" + QString::number(server.port()) +
                                        "/?token="));
        QCOMPARE(model.address(), "127.0.0.1:" + QString::number(server.port()));
        QVERIFY(model.fingerprint().isEmpty()); // plain HTTP on loopback
        QVERIFY(changed.size() >= 2);

        // Copied first, because link() gives the new text once the key is renewed.
        const QString link = model.link();
        model.renewKey();
        QVERIFY(model.link() != link);

        model.stop();
        QVERIFY(!model.running());
        QVERIFY(model.link().isEmpty());
        // The address it had stays proposed.
        QVERIFY(model.address().startsWith("127.0.0.1:"));
    }

    void withoutAServerTheDialogHasNothingToStart()
    {
        BrowserControlModel model;
        QVERIFY(!model.available());
        QVERIFY(!model.start("127.0.0.1:0"));
        QVERIFY(model.link().isEmpty());
    }

    void theLinkBecomesAQrCode_data()
    {
        QTest::addColumn<QString>("text");
        // A QR code of version v is 17 + 4v modules wide, so 21 is version 1 and 37 is version 5;
        // 0 means no code at all.
        QTest::addColumn<int>("size");
        // Version 1 at medium correction holds 14 bytes; a link with its key needs more.
        QTest::newRow("short") << "HELLO" << 21;
        // This text has 68 bytes. At medium correction version 4 holds 62 and version 5 holds 84,
        // so version 5 is the smallest that fits.
        QTest::newRow("a link with its key")
            << "https://192.168.100.200:8470/?token=abcdefghijklmnopqrstuvwxyz012345" << 37;
        QTest::newRow("nothing") << "" << 0;
    }
    void theLinkBecomesAQrCode()
    {
        QFETCH(QString, text);
        QFETCH(int, size);
        QrCodeItem item;
        item.setText(text);
        QCOMPARE(item.moduleCount(), size);
        // Without modules there is nothing to look at, and size - 7 would give negative corners.
        if (size == 0)
            return;
        // The three finder patterns: a dark ring, a light ring, a dark 3x3 core.
        for (const auto& [x0, y0] : {std::pair{0, 0}, {size - 7, 0}, {0, size - 7}}) {
            for (int y = 0; y < 7; ++y) {
                for (int x = 0; x < 7; ++x) {
                    // The larger of the two distances from the centre (3, 3) numbers the square
                    // rings: 0 and 1 are the core, 2 the light ring, 3 the dark edge. For example
                    // (1, 3) gives 2 and must be light, while (0, 3) gives 3 and must be dark.
                    const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
                    QVERIFY2(item.dark(x0 + x, y0 + y) == (ring != 2),
                             qPrintable(QString("%1,%2").arg(x0 + x).arg(y0 + y)));
                }
            }
        }
        // The timing row between two finder patterns alternates.
        for (int x = 8; x < size - 8; ++x)
            QCOMPARE(item.dark(x, 6), x % 2 == 0);
    }
};

QTEST_MAIN(TestBrowserControlModel)
#include "tst_browsercontrolmodel.moc"

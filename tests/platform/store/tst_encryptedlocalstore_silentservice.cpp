#include "platform/store/EncryptedLocalStore.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace Qt::Literals::StringLiterals;

// A session bus that takes connections and never answers: opening the store must not hang
// on it, and the key goes to the key file.
class TestEncryptedLocalStoreSilentService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(_folder.isValid());
        const QString path = _folder.filePath(u"bus"_s);
        QVERIFY(_silentBus.listen(path));
        connect(&_silentBus, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = _silentBus.nextPendingConnection())
                _held.push_back(socket);
        });
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path.toUtf8());
    }

    void cleanupTestCase()
    {
        // Hanging up lets the bus clients give up at once.
        for (QLocalSocket* socket : _held)
            socket->abort();
        _silentBus.close();
    }

    void theStoreOpensWithAKeyFile()
    {
        QTemporaryDir profile;
        QVERIFY(profile.isValid());
        EncryptedLocalStoreOptions options;
        options.secretServiceWaitMs = 300;
        {
            EncryptedLocalStore store(profile.path(), u"app"_s, options);
            QVERIFY(!store.keyInSecretService());
            QVERIFY(store.setItem(u"k"_s, "v"));
        }
        QVERIFY(QFile::exists(EncryptedLocalStore::keyFilePath(profile.path(), u"app"_s)));
        // The key file is used from now on, without asking the bus again.
        QCOMPARE(EncryptedLocalStore(profile.path(), u"app"_s, options).getItem(u"k"_s),
                 QByteArray("v"));
    }

private:
    QTemporaryDir _folder;
    QLocalServer _silentBus;
    std::vector<QLocalSocket*> _held;
};

QTEST_GUILESS_MAIN(TestEncryptedLocalStoreSilentService)
#include "tst_encryptedlocalstore_silentservice.moc"

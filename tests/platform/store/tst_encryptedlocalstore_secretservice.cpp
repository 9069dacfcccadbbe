/*
 * Runs EncryptedLocalStore against a real secret service on a session bus of its own. The one-time
 * setup starts a bus daemon, starts a keyring daemon pointed at that bus, waits until the secrets
 * name is registered, and only then puts the bus address into this process's environment. Before
 * each test a fresh profile folder is made. The tests write through one store, let it go, and open
 * the same profile with a second one, which shows where the key was kept.
 */
#include "platform/store/EncryptedLocalStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// A private session bus with an unlocked keyring on it, started and stopped here, so the
// key lives in a secret service and never in the user's own.
class TestEncryptedLocalStoreSecretService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // QSKIP in initTestCase skips the whole class, so a machine without the two daemons
        // reports a skip and not a failure.
        const QString busDaemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        const QString keyring = QStandardPaths::findExecutable(u"gnome-keyring-daemon"_s);
        if (busDaemon.isEmpty() || keyring.isEmpty())
            QSKIP("dbus-daemon and gnome-keyring-daemon are needed (scripts/install-deps)");
        QVERIFY(_home.isValid());

        const QString config = _home.filePath(u"bus.conf"_s);
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // No service folders: nothing may be started on the bus behind our back.
        file.write(u"<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                   "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                   "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                   "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                   "</busconfig>"_s.arg(_home.filePath(u"bus"_s))
                       .toUtf8());
        file.close();

        // With --nofork the daemon stays the direct child of _bus, so cleanupTestCase can end it
        // through the QProcess.
        _bus.start(busDaemon, {u"--config-file="_s + config, u"--nofork"_s, u"--print-address"_s});
        QVERIFY(_bus.waitForStarted());
        // A started process has not necessarily printed its address yet, so a full line is waited
        // for before reading.
        QTRY_VERIFY(_bus.canReadLine());
        const QString address = QString::fromUtf8(_bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);
        // With the home and XDG folders moved to the temporary one, the keyring's own files land
        // there and go away with it.
        for (const QString& name : {u"HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CONFIG_HOME"_s,
                                    u"XDG_CACHE_HOME"_s, u"XDG_RUNTIME_DIR"_s})
            env.insert(name, _home.path());
        _keyring.setProcessEnvironment(env);
        _keyring.start(keyring, {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
        QVERIFY(_keyring.waitForStarted());
        // The daemon reads the unlock password from its standard input up to the end of input, so
        // the channel has to be closed after writing.
        _keyring.write("keyring password of the test");
        _keyring.closeWriteChannel();

        // The probe connects by address, as the environment variable is not set yet.
        QDBusConnection probe = QDBusConnection::connectToBus(address, u"probe"_s);
        QVERIFY(probe.isConnected());
        // The keyring claims its bus name some time after its process starts; a store opened
        // earlier would find no service.
        QTRY_VERIFY_WITH_TIMEOUT(
            probe.interface()->isServiceRegistered(u"org.freedesktop.secrets"_s).value(), 20000);
        QDBusConnection::disconnectFromBus(u"probe"_s);

        // Qt reads this variable when the shared session bus is first opened, so it must be set
        // before the first store is built.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }

    void cleanupTestCase()
    {
        // The keyring is a client of the bus and is therefore stopped first. After a skipped setup
        // neither process runs and the loop does nothing.
        for (QProcess* process : {&_keyring, &_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
                process->waitForFinished();
            }
        }
    }

    // emplace destroys the previous test's folder, so no key file or data is carried over.
    void init() { QVERIFY(_profile.emplace().isValid()); }

    void theKeyLivesInTheSecretService()
    {
        {
            EncryptedLocalStore store(_profile->path(), u"app"_s, options());
            QVERIFY(store.keyInSecretService());
            QVERIFY(store.setItem(u"strPassword"_s, "pässwörd"));
        }
        QVERIFY(!QFile::exists(EncryptedLocalStore::keyFilePath(_profile->path(), u"app"_s)));
        // The first store is gone, so this one can only decrypt the item with the key fetched from
        // the service.
        EncryptedLocalStore reopened(_profile->path(), u"app"_s, options());
        QVERIFY(reopened.keyInSecretService());
        QCOMPARE(reopened.getItem(u"strPassword"_s), QByteArray("pässwörd"));
    }

    void aKeyFileAlreadyThereIsKept()
    {
        {
            EncryptedLocalStoreOptions fileOnly = options();
            fileOnly.useSecretService = false;
            EncryptedLocalStore store(_profile->path(), u"app"_s, fileOnly);
            QVERIFY(!store.keyInSecretService());
            QVERIFY(store.setItem(u"k"_s, "v"));
        }
        // The service is allowed again, but the key file must win: a new key from the service
        // could not read the item already stored.
        EncryptedLocalStore reopened(_profile->path(), u"app"_s, options());
        QVERIFY(!reopened.keyInSecretService());
        QCOMPARE(reopened.getItem(u"k"_s), QByteArray("v"));
    }

private:
    static EncryptedLocalStoreOptions options()
    {
        EncryptedLocalStoreOptions options;
        options.secretServiceName = u"Tessavo test"_s;
        options.secretServiceWaitMs = 20000; // a slow machine must not fall back to the file
        return options;
    }

    // Members are destroyed in reverse order, so this folder outlives both processes that use it.
    QTemporaryDir _home;
    QProcess _bus;
    QProcess _keyring;
    std::optional<QTemporaryDir> _profile;
};

QTEST_GUILESS_MAIN(TestEncryptedLocalStoreSecretService)
#include "tst_encryptedlocalstore_secretservice.moc"

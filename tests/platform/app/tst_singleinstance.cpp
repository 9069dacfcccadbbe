// One copy per program and profile, with real processes: this test program also runs as the
// copy being started (see main).
#include "platform/app/Relaunch.h"
#include "platform/app/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

namespace {

const char* const PROBE_FOLDER = "TESSAVO_PROBE_FOLDER";
const char* const PROBE_PROFILE = "TESSAVO_PROBE_PROFILE";
const char* const PROBE_RESTART_LOG = "TESSAVO_PROBE_RESTART_LOG";
// As a copy that is ending: holds the lock without answering, for this many ms (-1: ever).
const char* const PROBE_ENDING_MS = "TESSAVO_PROBE_ENDING_MS";

// A restarted copy's output goes to a file: the test no longer reads its standard output.
void logLine(const QByteArray& line)
{
    // Opened for appending and closed again for each line, so the old and the new process can add
    // to the same file in turn.
    QFile log(qEnvironmentVariable(PROBE_RESTART_LOG));
    if (log.open(QIODevice::Append))
        log.write(line + '\n');
}

// As a copy that is ending: its event loop and socket are gone, its lock not yet.
int runEndingCopy()
{
    const SingleInstance instance(QStringLiteral("probe"), qEnvironmentVariable(PROBE_PROFILE),
                                  qEnvironmentVariable(PROBE_FOLDER));
    QLockFile lock(instance.lockFile());
    if (!lock.tryLock(0))
        return 1;
    std::puts("holding");
    std::fflush(stdout);
    const int endingMs = qEnvironmentVariableIntValue(PROBE_ENDING_MS);
    QThread::msleep(endingMs < 0 ? std::numeric_limits<int>::max() : endingMs);
    return 0;
}

// As a copy of a program: claims, says which role it got, and the first one keeps running
// and says when a later start asked it to come forward.
int runProbe()
{
    // A restarted copy writes into the pipe of a test process that has already ended.
    std::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsSet(PROBE_ENDING_MS))
        return runEndingCopy();
    SingleInstance instance(QStringLiteral("probe"), qEnvironmentVariable(PROBE_PROFILE),
                            qEnvironmentVariable(PROBE_FOLDER));
    QObject::connect(&instance, &SingleInstance::activationRequested, &instance, [] {
        std::puts("activated");
        std::fflush(stdout);
    });
    switch (instance.claim()) {
    case SingleInstance::Role::Second:
        std::puts("second");
        return 0;
    case SingleInstance::Role::Failed:
        std::printf("failed: %s\n", qPrintable(instance.error()));
        return 1;
    case SingleInstance::Role::First:
        break;
    }
    std::puts("first");
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet(PROBE_RESTART_LOG)) {
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
        logLine("first " + pid + " " + QCoreApplication::arguments().mid(1).join(' ').toUtf8());
        const QStringList arguments = QCoreApplication::arguments();
        if (arguments.contains("--restart") || arguments.contains("--restart-slowly")) {
            QTimer::singleShot(0, &instance, [] {
                // The new copy restarts no further.
                QStringList command = QCoreApplication::arguments();
                const bool slowly = command.contains("--restart-slowly");
                command.replace(command.indexOf(slowly ? "--restart-slowly" : "--restart"),
                                "--restarted");
                if (!slowly) {
                    logLine(Relaunch::now(command) ? "restarting" : "cannot restart");
                    return;
                }
                // A copy slow to end: the new one waits for it.
                logLine(Relaunch::start(command) ? "restarting" : "cannot restart");
                QTimer::singleShot(1000, QCoreApplication::instance(), &QCoreApplication::quit);
            });
        }
    }
    return QCoreApplication::exec();
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _folder;
    std::vector<std::unique_ptr<QProcess>> _copies;

    QProcess* start(const QString& profile, const QStringList& arguments = {},
                    const QString& restartLog = {}, std::optional<int> endingMs = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(PROBE_FOLDER, _folder.path());
        environment.insert(PROBE_PROFILE, profile);
        if (!restartLog.isEmpty())
            environment.insert(PROBE_RESTART_LOG, restartLog);
        if (endingMs)
            environment.insert(PROBE_ENDING_MS, QString::number(*endingMs));
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationFilePath(), arguments);
        _copies.push_back(std::move(process));
        return _copies.back().get();
    }

    static QByteArray firstLine(QProcess* process)
    {
        // Looks in the buffer first, since the line may have been read along with an earlier one.
        // If nothing comes for 10 seconds the result is empty and the caller's comparison fails.
        while (!process->canReadLine() && process->waitForReadyRead(10000))
            ;
        return process->readLine().trimmed();
    }

private slots:
    void cleanup()
    {
        for (auto& copy : _copies) {
            // Waiting after the kill matters: the next test may claim the same profile and must
            // not meet a copy that is still dying.
            copy->kill();
            copy->waitForFinished();
        }
        _copies.clear();
    }

    void secondStartOnOneProfileActivatesTheFirstAndEnds()
    {
        QProcess* first = start(QStringLiteral("/home/a/profile"));
        QCOMPARE(firstLine(first), QByteArray("first"));

        QProcess* second = start(QStringLiteral("/home/a/profile"));
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(second->readAll().trimmed(), QByteArray("second"));
        // The "first" line was consumed above, so this reads the next line the first copy printed.
        QCOMPARE(firstLine(first), QByteArray("activated"));
        QCOMPARE(first->state(), QProcess::Running);
    }

    void anotherProfileRunsAlongside()
    {
        QProcess* first = start(QStringLiteral("/home/a/profile"));
        QCOMPARE(firstLine(first), QByteArray("first"));
        QProcess* other = start(QStringLiteral("/home/a/other profile"));
        QCOMPARE(firstLine(other), QByteArray("first"));
        QCOMPARE(first->state(), QProcess::Running);
    }

    void aCrashedCopyDoesNotBlockTheNextStart()
    {
        QProcess* crashed = start(QStringLiteral("/home/a/profile"));
        QCOMPARE(firstLine(crashed), QByteArray("first"));
        crashed->kill(); // SIGKILL: no unlock, no socket removal
        QVERIFY(crashed->waitForFinished(10000));

        QProcess* next = start(QStringLiteral("/home/a/profile"));
        QCOMPARE(firstLine(next), QByteArray("first"));
        // That a third start becomes "second" shows that the copy started after the crash really
        // holds the profile.
        QProcess* later = start(QStringLiteral("/home/a/profile"));
        QVERIFY(later->waitForFinished(10000));
        QCOMPARE(later->readAll().trimmed(), QByteArray("second"));
    }

    // A plain start while the copy that holds the lock is ending (it answers no more): the
    // new copy takes over once the lock is free, or names the process that keeps it.
    void aCopyThatIsEndingIsTakenOver_data()
    {
        QTest::addColumn<int>("endingMs");
        QTest::newRow("ends soon") << 600;
        QTest::newRow("never ends") << -1;
    }
    void aCopyThatIsEndingIsTakenOver()
    {
        QFETCH(int, endingMs);
        QProcess* ending = start(QStringLiteral("/home/a/profile"), {}, {}, endingMs);
        QCOMPARE(firstLine(ending), QByteArray("holding"));
        QProcess* next = start(QStringLiteral("/home/a/profile"));
        const QByteArray said = firstLine(next);
        if (endingMs >= 0) {
            QCOMPARE(said, QByteArray("first"));
            return;
        }
        QVERIFY(next->waitForFinished(10000));
        QCOMPARE(next->exitCode(), 1);
        QVERIFY2(said.startsWith("failed: another copy (process " +
                                 QByteArray::number(ending->processId()) + ") runs"),
                 said.constData());
    }

    void restartRunsTheSameProgramWithItsArgumentsAndHandsTheProfileOver_data()
    {
        QTest::addColumn<QByteArray>("restart");
        QTest::newRow("old copy ends at once") << QByteArray("--restart");
        QTest::newRow("old copy slow to end") << QByteArray("--restart-slowly");
    }
    void restartRunsTheSameProgramWithItsArgumentsAndHandsTheProfileOver()
    {
        QFETCH(QByteArray, restart);
        const QString logPath = _folder.filePath("restart.log");
        QFile::remove(logPath);
        QProcess* old = start(QStringLiteral("/home/a/profile"),
                              {QString::fromLatin1(restart), "--mic", "USB"}, logPath);
        QVERIFY(old->waitForFinished(10000)); // ends after starting the new copy
        QCOMPARE(old->exitCode(), 0);
        auto lines = [&logPath] {
            QFile log(logPath);
            return log.open(QIODevice::ReadOnly) ? log.readAll().trimmed().split('\n')
                                                 : QList<QByteArray>();
        };
        QTRY_VERIFY_WITH_TIMEOUT(lines().size() >= 3, 15000);
        QCOMPARE(lines().size(), 3);
        const QList<QByteArray> first = lines()[0].split(' ');
        const QList<QByteArray> second = lines()[2].split(' ');
        QCOMPARE(lines()[1], QByteArray("restarting"));
        QCOMPARE(first.mid(2), (QList<QByteArray>{restart, "--mic", "USB"}));
        QCOMPARE(second.mid(2), (QList<QByteArray>{"--restarted", "--mic", "USB"}));
        QVERIFY(first[1] != second[1]);

        // The new copy holds the profile now.
        QProcess* later = start(QStringLiteral("/home/a/profile"));
        QVERIFY(later->waitForFinished(10000));
        QCOMPARE(later->readAll().trimmed(), QByteArray("second"));
        ::kill(pid_t(second[1].toLongLong()), SIGKILL);
    }
};

int main(int argc, char* argv[])
{
    // Created before the choice of role, because the probe's exec() and the tests' processes both
    // need an application object.
    QCoreApplication app(argc, argv);
    // Only children made by start(), and copies that inherit their environment, are meant to have
    // this set; a normal run goes on to the tests.
    if (qEnvironmentVariableIsSet(PROBE_FOLDER))
        return runProbe();
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"

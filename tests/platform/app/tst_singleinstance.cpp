// One copy per program and profile, with real processes: this test program also runs as the
// copy being started (see main).
#include "platform/app/SingleInstance.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

const char* const PROBE_FOLDER = "TESSAVO_PROBE_FOLDER";
const char* const PROBE_PROFILE = "TESSAVO_PROBE_PROFILE";

// As a copy of a program: claims, says which role it got, and the first one keeps running
// and says when a later start asked it to come forward.
int runProbe()
{
    SingleInstance instance(QStringLiteral("probe"), qEnvironmentVariable(PROBE_PROFILE),
                            qEnvironmentVariable(PROBE_FOLDER));
    QObject::connect(&instance, &SingleInstance::activationRequested, [] {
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
    return QCoreApplication::exec();
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _folder;
    std::vector<std::unique_ptr<QProcess>> _copies;

    QProcess* start(const QString& profile)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(PROBE_FOLDER, _folder.path());
        environment.insert(PROBE_PROFILE, profile);
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationFilePath(), {});
        _copies.push_back(std::move(process));
        return _copies.back().get();
    }

    static QByteArray firstLine(QProcess* process)
    {
        while (!process->canReadLine() && process->waitForReadyRead(10000))
            ;
        return process->readLine().trimmed();
    }

private slots:
    void cleanup()
    {
        for (auto& copy : _copies) {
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
        QProcess* later = start(QStringLiteral("/home/a/profile"));
        QVERIFY(later->waitForFinished(10000));
        QCOMPARE(later->readAll().trimmed(), QByteArray("second"));
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(PROBE_FOLDER))
        return runProbe();
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"

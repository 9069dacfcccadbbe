// What a new user sees: the programs' messages when an address is taken or unreachable, the
// defaults in --help, and scripts/run twice side by side on one machine.
#include "tests/support/BuiltProgram.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Starts the built programs as child processes and checks what they print and how they exit. The
// address rows are templates: the test first takes a port through HeldPort, then fills the
// placeholders with what was really taken, and runProgram gives back the merged output to compare.
// The last test starts the run script twice and polls both outputs through the event loop until
// the reporters are in. initTestCase must succeed first, as the receiver rows read the password
// file it writes. This limit is for one wait, not for a whole test.
constexpr int WAIT_MS = 60000;

// A loopback address of the range the other integration tests draw from, with `port` held
// on it, so a program started there finds it taken.
struct HeldPort
{
    // Listens for as long as the struct lives, so the port stays taken while the program under
    // test runs.
    QTcpServer server;
    QString address;

    // Draws a last octet from 20 to 249 (the upper bound is exclusive) and tries again when the
    // listen fails, up to 20 times. With port 0 the system picks a free port, so port() has a
    // meaning only after this returned true.
    bool hold(quint16 port)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            address = QString("127.0.0.%1").arg(QRandomGenerator::global()->bounded(20, 250));
            if (server.listen(QHostAddress(address), port))
                return true;
        }
        return false;
    }
    quint16 port() const { return server.serverPort(); }
};

// Runs a program to its end (or until `until` shows in its output) and gives all it wrote.
QString runProgram(const QString& path, const QStringList& arguments, int* exitCode,
                   const QString& until = {})
{
    // If the start fails, *exitCode is left as the caller set it and the returned text says so.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, arguments);
    if (!process.waitForStarted())
        return "cannot start " + path;
    QString output;
    if (until.isEmpty()) {
        process.waitForFinished(WAIT_MS);
        output = QString::fromUtf8(process.readAll());
    } else {
        const QDeadlineTimer deadline(WAIT_MS);
        // Searches all the output so far, not just the last piece, so a text split over two reads
        // is still found. A program that ends by itself also ends the loop.
        while (!output.contains(until) && !deadline.hasExpired() &&
               process.state() == QProcess::Running) {
            // A short wait, so that the deadline and the process state are looked at again even
            // when nothing is written.
            process.waitForReadyRead(100);
            output += QString::fromUtf8(process.readAll());
        }
        process.terminate();
        process.waitForFinished(WAIT_MS);
        // Picks up what was written after the loop's last read, up to the exit.
        output += QString::fromUtf8(process.readAll());
    }
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return output;
}

} // namespace

class TestNewcomer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure in initTestCase keeps QtTest from running the test functions at all, so
        // missing programs are reported once here.
        QVERIFY2(!builtProgramsFolder().isEmpty(), "the programs were not found in the build tree");
        QVERIFY(_dir.isValid());
        QFile password(_dir.filePath("password"));
        QVERIFY(password.open(QIODevice::WriteOnly));
        password.write("not-used\n");
        password.close();
        password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void takenOrUnreachableAddressIsNamed_data()
    {
        QTest::addColumn<QString>("programName");
        QTest::addColumn<quint16>("heldPort");      // 0: any free one, taken
        QTest::addColumn<QStringList>("arguments"); // %A: the held address, %P: its port
        QTest::addColumn<int>("exitCode");          // -1: runs on, stopped by the test
        QTest::addColumn<QString>("message");       // with %A and %P
        QTest::addColumn<QString>("remedy");

        // The one row with a fixed port: no --port is passed, so the sandbox goes to its default,
        // 1935, on the held address. The remedy is compared as it stands, since placeholders are
        // filled in the arguments and the message but not in it.
        QTest::newRow("sandbox media server")
            << "tessavo-sandbox" << quint16(1935) << QStringList{"--address", "%A"} << 3
            << "media server: cannot listen on %A:1935: "
            << "--address 127.0.0.2";
        // The held port goes to --web-port alone; the media server gets port 0, so that it does
        // not meet the held one.
        QTest::newRow("sandbox web API")
            << "tessavo-sandbox" << quint16(0)
            << QStringList{"--address", "%A", "--port", "0", "--web-port", "%P"} << 2
            << "web API: cannot listen on %A:%P: "
            << "--web-port";
        QTest::newRow("sandbox control port")
            << "tessavo-sandbox" << quint16(0)
            << QStringList{"--address", "%A", "--port", "0", "--control-port", "%P"} << 2
            << "control port: cannot listen on %A:%P: "
            << "--control-port";
        // The receiver runs on after this message, so the test waits for the text, stops the
        // program and leaves the exit code unchecked.
        QTest::newRow("receiver socket")
            << "tessavo-receiver" << quint16(0)
            << QStringList{"--headless",      "--apiBase",   "https://%A:1", "--user", "u",
                           "--password-file", "%W/password", "--socket",     "%A:%P"}
            << -1 << "socket: cannot listen on %A:%P: "
            << "--socket";
        // %F is a port that was just let go, so the connection has no listener to reach; %P would
        // reach the held server instead.
        QTest::newRow("receiver web API unreachable")
            << "tessavo-receiver" << quint16(0)
            << QStringList{"--headless", "--apiBase",       "https://%A:%F", "--user",
                           "u",          "--password-file", "%W/password"}
            << -1 << "cannot connect to the web API at %A:%F: "
            << "apiBase";
    }

    void takenOrUnreachableAddressIsNamed()
    {
        QFETCH(QString, programName);
        QFETCH(quint16, heldPort);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, remedy);

        HeldPort held;
        // Has to come before expand is used: the address and port are known only now.
        QVERIFY(held.hold(heldPort));
        // A port that nothing listens on: held a moment, then let go.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress(held.address)));
        const QString freePort = QString::number(closed.serverPort());
        closed.close();
        auto expand = [&](QString text) {
            return text.replace("%A", held.address)
                .replace("%P", QString::number(held.port()))
                .replace("%F", freePort)
                .replace("%W", _dir.path());
        };
        QStringList expanded;
        for (const QString& argument : arguments)
            expanded << expand(argument);
        // A fresh folder for each row keeps settings from passing between rows; it outlives the
        // program, which has ended when runProgram returns.
        QTemporaryDir profile;
        expanded << "--profile" << profile.path();

        int code = 0;
        const QString expected = expand(message);
        // A negative exit code turns the expected message into the text to stop at; otherwise the
        // empty string lets the program run to its own end.
        const QString output = runProgram(builtProgram(programName), expanded, &code,
                                          exitCode < 0 ? expected : QString());
        QVERIFY2(output.contains(expected), qPrintable(output));
        QVERIFY2(output.contains(remedy), qPrintable(output));
        if (exitCode >= 0)
            QCOMPARE(code, exitCode);
        // Qt's own complaints are left out: its version of the same, and a missing sound server.
        QVERIFY2(!output.contains("qt.httpserver"), qPrintable(output));
        QVERIFY2(!output.contains("PulseAudioService"), qPrintable(output));
    }

    void helpShowsDefaults_data()
    {
        QTest::addColumn<QString>("programName");
        QTest::addColumn<QStringList>("defaults");
        QTest::newRow("sandbox") << "tessavo-sandbox"
                                 << QStringList{"(default: 127.0.0.1)", "(default: 1935)",
                                                "(default: 3)", "(default: speex)",
                                                "(default: built in)"};
        QTest::newRow("receiver") << "tessavo-receiver"
                                  << QStringList{
                                         "(default: https://api.tessavo.com)",
                                         "(default: recordings.tessavo.com)",
                                         "(default: https://cdn.tessavo.com)",
                                         "(default: tessavo.conf in the user's config folder)",
                                         "(default: no socket)"};
    }

    // Line breaks are replaced together with the spaces around them, so "(default: built" and an
    // indented "in)" on the next line read as "(default: built in)".
    void helpShowsDefaults()
    {
        QFETCH(QString, programName);
        QFETCH(QStringList, defaults);
        // Starts as a failure: runProgram does not touch it when the program cannot be started,
        // and 0 would then pass the check.
        int code = -1;
        // The parser wraps long lines; the defaults are read with the line breaks taken out.
        const QString help = runProgram(builtProgram(programName), {"--help"}, &code)
                                 .replace(QRegularExpression("\\s*\\n\\s*"), " ");
        QCOMPARE(code, 0);
        for (const QString& text : defaults)
            QVERIFY2(help.contains(text), qPrintable(text + " not in: " + help));
    }

    void versionOfEveryProgram_data()
    {
        QTest::addColumn<QString>("programName");
        QTest::addColumn<QString>("shownName");
        // The receiver goes by its application id.
        QTest::newRow("receiver") << "tessavo-receiver"
                                  << "com.tessavo.receiver";
        QTest::newRow("sandbox") << "tessavo-sandbox"
                                 << "tessavo-sandbox";
        QTest::newRow("play") << "tessavo-play"
                              << "tessavo-play";
    }

    void versionOfEveryProgram()
    {
        QFETCH(QString, programName);
        QFETCH(QString, shownName);
        int code = -1;
        const QString output = runProgram(builtProgram(programName), {"--version"}, &code);
        QCOMPARE(code, 0);
        // Compares the whole output, with stderr merged in, so one extra warning line fails the
        // test as well.
        QCOMPARE(output.trimmed(), shownName + " " + TESSAVO_VERSION);
    }

    // Two runs side by side: 127.0.0.1:1935 is taken (by this test, or already by someone
    // else), so each takes another address of its own, and both admit their reporters.
    void runScriptTwiceSideBySide()
    {
        QTcpServer first;
        first.listen(QHostAddress("127.0.0.1"), 1935); // taken either way
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TESSAVO_RUN_BIN", builtProgramsFolder());
        // An address inherited from the caller's environment would reach both runs alike, while
        // the test wants each to find its own.
        environment.remove("TESSAVO_RUN_ADDRESS");
        // If a check fails and returns early, destroying a QProcess kills the script it still
        // runs.
        std::unique_ptr<QProcess> runs[2];
        QString outputs[2];
        for (auto& run : runs) {
            run = std::make_unique<QProcess>();
            run->setProcessEnvironment(environment);
            run->setProcessChannelMode(QProcess::MergedChannels);
            run->start(TESSAVO_SOURCE_DIR "/scripts/run", QStringList{});
            QVERIFY(run->waitForStarted());
        }
        // Adds what is new to the run's text and counts over all of it, so it can be called again
        // and again. A match needs two words between "] " and " admitted: ", and there must be
        // exactly three.
        auto admitted = [&](int i) {
            outputs[i] += QString::fromUtf8(runs[i]->readAll());
            return outputs[i].count(QRegularExpression("\\] \\S+ \\S+ admitted: ")) == 3;
        };
        // The second run is read only once the first has its three reporters; until then its
        // output waits in the QProcess buffer.
        QTRY_VERIFY2_WITH_TIMEOUT(admitted(0) && admitted(1),
                                  qPrintable(outputs[0] + "\n----\n" + outputs[1]), WAIT_MS);

        const QRegularExpression took(
            "the sandbox took (127\\.0\\.0\\.\\d+) \\(127\\.0\\.0\\.1:1935");
        const auto tookFirst = took.match(outputs[0]);
        const auto tookSecond = took.match(outputs[1]);
        QVERIFY2(tookFirst.hasMatch() && tookSecond.hasMatch(),
                 qPrintable(outputs[0] + "\n----\n" + outputs[1]));
        QVERIFY(tookFirst.captured(1) != tookSecond.captured(1));

        for (auto& run : runs) {
            run->terminate();
            QVERIFY(run->waitForFinished(WAIT_MS));
        }
    }

private:
    // Holds the password file for the whole test run; %W in the rows stands for its path.
    QTemporaryDir _dir;
};

QTEST_GUILESS_MAIN(TestNewcomer)
#include "tst_newcomer.moc"

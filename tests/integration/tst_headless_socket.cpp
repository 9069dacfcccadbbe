// tessavo-receiver --headless against tessavo-sandbox with three reporters, driven only through
// the remote-control socket; the sandbox's console only lets reporters in and tells what they
// hear.
#include "tests/support/PulseAudioFixture.h"
#include "tests/support/sandbox/HeadlessProgram.h"
#include "tests/support/sandbox/SandboxFixture.h"

#include "tests/support/socket/RemoteControlFrameReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <cstdio>

namespace {

// An upper bound rather than a delay: each wait that uses it returns as soon as its condition
// holds.
constexpr int WAIT_MS = 60000;
// Has to span the gap between two bursts, or a reporter that does hear the cue would look silent.
// Raising it slows the check for silence, which takes a whole window.
constexpr int CUE_WINDOW_MS = 4000;

// A message without a user gives an empty string, because each missing step of the chain reads as
// an empty value. Such a message never matches a search for a particular id.
QString userId(const QJsonObject& message)
{
    return message.value("user").toObject().value("Id").toString();
}

} // namespace

// The remote-control client: plain JSON out, framed JSON in.
class SocketClient
{
public:
    SocketClient()
    {
        // One readyRead may bring several framed messages, so the loop drains the reader until it
        // reports something other than Ok.
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            reader.feed(socket.readAll());
            QByteArray text;
            while (reader.next(&text) == RemoteControlFrameReader::Status::Ok)
                messages << QJsonDocument::fromJson(text).object();
        });
    }

    // One request per arrival: the next goes once the receiver has said it took this one.
    bool send(const QJsonObject& request)
    {
        // Taken before the write, so that the increment this request causes is the one waited for.
        // The count rises in the test's standard error handler, which runs while qWaitFor spins
        // the event loop. Requests go out with no length or separator, so two written back to back
        // could arrive as one.
        const int before = arrivals;
        socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
        socket.flush();
        return QTest::qWaitFor([&] { return arrivals > before; }, WAIT_MS);
    }

    // Index of the first message from `from` on with this action (and user), or -1.
    qsizetype find(const QString& action, const QString& id = {}, qsizetype from = 0) const
    {
        for (qsizetype i = from; i < messages.size(); ++i) {
            if (messages.at(i).value("action") == action &&
                (id.isEmpty() || userId(messages.at(i)) == id))
                return i;
        }
        return -1;
    }
    // Messages are kept for the whole run, so a caller expecting a fresh one passes the
    // messages.size() it noted before sending. With from left at 0, an older notification for the
    // same user would satisfy the wait at once.
    bool waitFor(const QString& action, const QString& id = {}, qsizetype from = 0)
    {
        return QTest::qWaitFor([&] { return find(action, id, from) >= 0; }, WAIT_MS);
    }

    // Gives the ids in the order the receiver lists them. A failed exchange gives the single entry
    // "no reply", so it can't be mistaken for an empty list of users and shows up in the failed
    // comparison.
    QStringList connectedUsers()
    {
        const qsizetype from = messages.size();
        if (!send({{"action", "get-connected-users"}}) || !waitFor("get-connected-users", {}, from))
            return {"no reply"};
        QStringList ids;
        for (const QJsonValue& user :
             messages.at(find("get-connected-users", {}, from)).value("connected_users").toArray())
            ids << user.toObject().value("Id").toString();
        return ids;
    }

    QTcpSocket socket;
    RemoteControlFrameReader reader;
    QList<QJsonObject> messages;
    int arrivals = 0; // the receiver's "Received:" diagnostics, one per arrival it took
};

// The slots share one receiver, one sandbox and one socket client, and Qt Test runs them in the
// order they are declared. Each builds on the state the one before it left: the reporters admitted
// first are needed by the cue, disconnect and shutdown tests, so reordering the slots breaks them.
class TestHeadlessSocket : public QObject
{
    Q_OBJECT

private:
    PulseAudioFixture pulse;
    SandboxFixture sandbox;
    HeadlessProgram program;
    // These references point into program, which must therefore be declared before them.
    QProcess& receiver = program.process;
    QStringList& receiverLog = program.lines;
    SocketClient client;
    QStringList reporterIds; // reporters 1 to 3

    // Searches the log from its start each time, so a line printed before the call counts too. The
    // first matching line wins, and match is written only on success.
    bool waitForLog(const QRegularExpression& pattern, QRegularExpressionMatch* match = nullptr)
    {
        auto found = [&] {
            for (const QString& line : std::as_const(receiverLog)) {
                const auto m = pattern.match(line);
                if (m.hasMatch()) {
                    if (match)
                        *match = m;
                    return true;
                }
            }
            return false;
        };
        return QTest::qWaitFor(found, WAIT_MS);
    }

    // The reporter's cue level as it reports it; -1 while it hears no cue.
    int cueLevel(int reporter)
    {
        // A status with no digits after "cue level" doesn't match, and that includes a negative
        // level, so both give -1.
        const QStringList reply = sandbox.command(QString("reporter %1 status").arg(reporter));
        static const QRegularExpression level("cue level (\\d+)");
        const auto m = level.match(reply.join('\n'));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    // The cue comes in bursts, and a reporter reports its level only for a second after each:
    // it hears the cue when it reports a level within a few seconds.
    bool hearsCue(int reporter)
    {
        return QTest::qWaitFor([&] { return cueLevel(reporter) > 0; }, CUE_WINDOW_MS);
    }
    QString reporterStatus(int reporter)
    {
        return sandbox.command(QString("reporter %1 status").arg(reporter)).join('\n');
    }

    // The last 12 lines of the log, for failure messages: 30 lines start at index 18, while 5
    // lines start at 0 and are shown whole.
    QString failure() const
    {
        return "receiver said:\n" + receiverLog.mid(qMax(0, receiverLog.size() - 12)).join('\n');
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(pulse.start(440), qPrintable(pulse.error())); // the cue microphone hears a tone
        SandboxFixture::Options options;
        options.mode = SandboxFixture::Mode::ChildProcess;
        options.reporters = 3;
        options.reportersJoin = false; // they join once the socket client listens
        QVERIFY2(sandbox.start(options), qPrintable(sandbox.errorString()));
        reporterIds = sandbox.reporterIds();
        QCOMPARE(reporterIds.size(), 3);

        // Keeps the log on standard output apart from the diagnostics on standard error, which the
        // handler below reads by itself.
        receiver.setProcessChannelMode(QProcess::SeparateChannels);
        // Diagnostics go to standard error: the socket's tell when a request arrived, the rest
        // is passed on.
        QObject::connect(&receiver, &QProcess::readyReadStandardError, &receiver, [this] {
            // canReadLine and readLine act on the current read channel, so it is switched here and
            // put back to standard output afterwards. An incomplete line stays buffered until the
            // rest of it arrives.
            receiver.setReadChannel(QProcess::StandardError);
            while (receiver.canReadLine()) {
                const QByteArray line = receiver.readLine();
                if (line.contains("tessavo.socket: Received:"))
                    ++client.arrivals;
                else if (!line.contains("tessavo.socket: "))
                    fputs(line.constData(), stderr);
            }
            receiver.setReadChannel(QProcess::StandardOutput);
        });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A later rule overrides an earlier one, so the order matters: all tessavo debug output
        // goes off, then the socket's comes back on. Without its "Received:" lines,
        // SocketClient::send would time out.
        environment.insert("QT_LOGGING_RULES", "tessavo.*.debug=false;tessavo.socket.debug=true");
        receiver.setProcessEnvironment(environment);
        // Port 0 lets the system pick a free port, and the real number is read from the
        // "listening" line below. The environment has to be set before this start to take effect.
        QVERIFY2(program.start(sandbox, {"--socket", "127.0.0.1:0"}),
                 qPrintable(program.errorString()));

        QRegularExpressionMatch listening;
        QVERIFY2(
            waitForLog(QRegularExpression("socket: listening to IP 127\\.0\\.0\\.1 on port (\\d+)"),
                       &listening),
            qPrintable(failure()));
        QVERIFY2(waitForLog(QRegularExpression("status: Waiting for incoming connection\\.\\.\\.")),
                 qPrintable(failure()));
        QVERIFY2(!receiverLog.contains(QRegularExpression("microphone: none$")),
                 qPrintable(failure()));

        client.socket.connectToHost(QHostAddress::LocalHost, listening.captured(1).toUShort());
        QVERIFY(client.socket.waitForConnected(5000));
        // No reporter joins until the receiver itself has reported the client, so the first
        // announcements have somebody to go to.
        QVERIFY2(waitForLog(QRegularExpression("socket: connected to 127\\.0\\.0\\.1")),
                 qPrintable(failure()));
    }

    void reportersAreAnnouncedInAdmissionOrder()
    {
        // Each reporter joins only after the one before was announced, which fixes the admission
        // order that the list comparison at the end relies on.
        for (int n = 1; n <= 3; ++n) {
            QVERIFY(sandbox.command(QString("reporter %1 join").arg(n)).contains("ok"));
            QVERIFY2(client.waitFor("notify-new-connection", reporterIds.at(n - 1)),
                     qPrintable(failure()));
        }
        for (const QString& id : reporterIds) {
            const qsizetype cueOn = client.find("notify-outgoing-stream-activated", id);
            // Checked first because a missing message gives -1, which would pass the order check
            // below as being earlier than any index.
            QVERIFY2(cueOn >= 0, qPrintable(id));
            QVERIFY2(cueOn < client.find("notify-new-connection", id), qPrintable(id));
        }
        QCOMPARE(client.connectedUsers(), reporterIds);
    }

    void cueRequestsChangeWhatTheReporterHears()
    {
        // Every admitted reporter hears the newsroom's tone.
        for (int n = 1; n <= 3; ++n)
            QVERIFY2(QTest::qWaitFor([&] { return hearsCue(n); }, WAIT_MS),
                     qPrintable(reporterStatus(n)));

        qsizetype from = client.messages.size();
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // argument.
        QVERIFY((client.send(
            {{"action", "deactivate-outgoing-stream"}, {"user_id", reporterIds.at(0)}})));
        QVERIFY(client.waitFor("notify-outgoing-stream-deactivated", reporterIds.at(0), from));
        // hearsCue is false only after a full window without a level above 0, so a pause between
        // bursts doesn't pass for silence. The outer wait repeats such windows, leaving time for
        // the cue to stop.
        QVERIFY2(QTest::qWaitFor([&] { return !hearsCue(1); }, WAIT_MS),
                 qPrintable(reporterStatus(1)));
        QVERIFY2(hearsCue(2), qPrintable(reporterStatus(2))); // the others still do

        from = client.messages.size();
        QVERIFY((
            client.send({{"action", "activate-outgoing-stream"}, {"user_id", reporterIds.at(0)}})));
        QVERIFY(client.waitFor("notify-outgoing-stream-activated", reporterIds.at(0), from));
        QVERIFY2(QTest::qWaitFor([&] { return hearsCue(1); }, WAIT_MS),
                 qPrintable(reporterStatus(1)));

        // Already on: nothing at all comes back.
        from = client.messages.size();
        QVERIFY((
            client.send({{"action", "activate-outgoing-stream"}, {"user_id", reporterIds.at(0)}})));
        // The list request also serves as a marker: by the time its reply is in, a notification
        // caused by the request before it should have arrived, so the search below isn't made too
        // early.
        QCOMPARE(client.connectedUsers().size(), 3);
        QCOMPARE(client.find("notify-outgoing-stream-activated", {}, from), -1);
    }

    void disconnectUserBringsNotifyDisconnected()
    {
        const QString third = reporterIds.at(2);
        qsizetype from = client.messages.size();
        QVERIFY((client.send({{"action", "disconnect-user"}, {"user_id", third}})));
        QVERIFY2(client.waitFor("notify-disconnected", third, from), qPrintable(failure()));
        // The two who stay keep their order.
        QCOMPARE(client.connectedUsers(), reporterIds.mid(0, 2));

        from = client.messages.size();
        // The same request again, now for an id that is no longer connected, has to bring an error
        // naming that id.
        QVERIFY((client.send({{"action", "disconnect-user"}, {"user_id", third}})));
        QVERIFY(client.waitFor("error", {}, from));
        QCOMPARE(client.messages.at(client.find("error", {}, from)).value("text").toString(),
                 "User " + third + " not found");

        // Back for the shutdown.
        from = client.messages.size();
        QVERIFY(sandbox.command("reporter 3 join").contains("ok"));
        QVERIFY2(client.waitFor("notify-new-connection", third, from), qPrintable(failure()));
    }

    void sigtermRemovesEveryReporterBeforeExit()
    {
        QCOMPARE(client.connectedUsers().size(), 3);
        // On Unix this sends SIGTERM, which the receiver must turn into an orderly exit with code
        // 0, not a death by signal.
        receiver.terminate();
        QVERIFY2(receiver.waitForFinished(WAIT_MS), qPrintable(failure()));
        QCOMPARE(receiver.exitStatus(), QProcess::NormalExit);
        QCOMPARE(receiver.exitCode(), 0);
        // Adds the output still unread when the process ended, so that the searches below see the
        // last lines of the shutdown.
        for (const QString& line : QString::fromUtf8(receiver.readAllStandardOutput()).split('\n'))
            if (!line.trimmed().isEmpty())
                receiverLog << line.trimmed();

        const qsizetype shutDown = receiverLog.indexOf(QRegularExpression(".* shell: shut down"));
        QVERIFY2(shutDown >= 0, qPrintable(failure()));
        for (const QString& id : reporterIds) {
            // indexOf with an expression matches whole lines, hence the leading ".*" and the
            // closing parenthesis right at the end.
            const qsizetype removed =
                receiverLog.indexOf(QRegularExpression(QString(".* removed: .* \\(%1\\)").arg(id)));
            QVERIFY2(removed >= 0 && removed < shutDown, qPrintable(id + "\n" + failure()));
            QVERIFY2(sandbox.waitForOutput(QString("(%1): was removed").arg(id)),
                     qPrintable(sandbox.output().join('\n')));
        }
        // The socket learns of the closed connection only when the event loop runs, so its state
        // is polled.
        QTRY_COMPARE_WITH_TIMEOUT(client.socket.state(), QAbstractSocket::UnconnectedState, 5000);
    }

    void cleanupTestCase()
    {
        // Still running only if the shutdown test didn't get to end it. It is killed before the
        // sandbox and the sound server it uses are stopped.
        if (receiver.state() != QProcess::NotRunning) {
            receiver.kill();
            receiver.waitForFinished();
        }
        sandbox.stop();
        pulse.stop();
    }
};

// Needs no display, but still provides the event loop that the sockets, the process signals and
// qWaitFor depend on.
QTEST_GUILESS_MAIN(TestHeadlessSocket)
#include "tst_headless_socket.moc"

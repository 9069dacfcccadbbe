/*
 * Runs a program as a child process and talks to it through its standard streams: start() passes
 * the sign-in by arguments and a password file, and say() writes commands to its input. Its output
 * is collected in lines while Qt's event loop runs, and find(), count() and tail() look only at
 * what has been collected so far. waitFor() keeps the loop running until a match arrives.
 */
#include "HeadlessProgram.h"

#include "SandboxFixture.h"
#include "SandboxWebApiFixture.h"

#include "tests/support/BuiltProgram.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

HeadlessProgram::HeadlessProgram(const QString& name) : _name(name)
{
    // A line without its line end stays in the process's buffer until the rest comes. Trimming
    // also takes leading spaces, so a pattern anchored with ^ starts at the first visible
    // character.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] {
        while (process.canReadLine())
            lines << QString::fromUtf8(process.readLine()).trimmed();
    });
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

HeadlessProgram::~HeadlessProgram()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // A clean exit gets 20 seconds; after a kill, the last wait lets the process end before its
    // QProcess is destroyed.
    if (!process.waitForFinished(20000))
        process.kill();
    process.waitForFinished(5000);
}

QString HeadlessProgram::profileFolder() const
{
    return _folder.filePath(QStringLiteral("profile"));
}

bool HeadlessProgram::start(const SandboxFixture& sandbox, const QStringList& extraArguments)
{
    const QString program = builtProgram(_name);
    if (program.isEmpty()) {
        _error = _name + QStringLiteral(" was not found in the build tree");
        return false;
    }
    QFile password(_folder.filePath(QStringLiteral("password")));
    // The permissions are narrowed while the file is still empty, so the password is never in a
    // file that others may read.
    if (!password.open(QIODevice::WriteOnly) ||
        !password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        password.write(SandboxWebApiFixture::PRIMARY_PASSWORD.toUtf8() + '\n') < 0) {
        _error =
            QStringLiteral("the password file could not be written: ") + password.errorString();
        return false;
    }
    // Closing flushes the buffered password to disk before the program is started to read it.
    password.close();
    process.start(program,
                  QStringList{QStringLiteral("--headless"), QStringLiteral("--config"),
                              sandbox.configFile(), QStringLiteral("--profile"), profileFolder(),
                              QStringLiteral("--user"), SandboxWebApiFixture::PRIMARY_USERNAME,
                              QStringLiteral("--password-file"), password.fileName()} +
                      extraArguments);
    if (!process.waitForStarted()) {
        _error = process.errorString();
        return false;
    }
    return true;
}

// The pattern may match anywhere in a line. To find only replies to a command, pass the
// lines.size() taken before it: with 12 lines so far, a search from 12 skips the old ones.
qsizetype HeadlessProgram::find(const QString& pattern, qsizetype from) const
{
    const QRegularExpression expression(pattern);
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (expression.match(lines.at(i)).hasMatch())
            return i;
    }
    return -1;
}

int HeadlessProgram::count(const QString& pattern) const
{
    return int(lines.filter(QRegularExpression(pattern)).size());
}

bool HeadlessProgram::waitFor(const QString& pattern, qsizetype from, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return find(pattern, from) >= 0; }, timeoutMs);
}

void HeadlessProgram::say(const QString& command)
{
    process.write(command.toUtf8() + '\n');
    process.waitForBytesWritten();
}

QString HeadlessProgram::tail(qsizetype count) const
{
    return lines.mid(qMax(0, lines.size() - count)).join(u'\n');
}

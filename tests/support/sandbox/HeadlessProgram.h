#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SandboxFixture;

// One of this build's programs (tessavo-receiver, tessavo-remote) run --headless against a
// sandbox, signed in as the seed's primary receiver with a password file in a folder of its own,
// and the lines it prints on standard output. Its standard error is passed on. The destructor
// ends it.
class HeadlessProgram
{
public:
    static constexpr int WAIT_MS = 60000;

    explicit HeadlessProgram(const QString& name = QStringLiteral("tessavo-receiver"));
    ~HeadlessProgram();
    HeadlessProgram(const HeadlessProgram&) = delete;
    HeadlessProgram& operator=(const HeadlessProgram&) = delete;

    // Starts it with the extra arguments after the sign-in ones; false with errorString().
    bool start(const SandboxFixture& sandbox, const QStringList& extraArguments = {});
    QString errorString() const { return _error; }

    // --profile: there before the start, so that preferences can be written into it.
    QString profileFolder() const;
    // A folder of its own for the test's files (recordings, ...).
    QString filePath(const QString& name) const { return _folder.filePath(name); }

    // Index of the first line from `from` on that matches the pattern, or -1.
    qsizetype find(const QString& pattern, qsizetype from = 0) const;
    int count(const QString& pattern) const;
    bool waitFor(const QString& pattern, qsizetype from = 0, int timeoutMs = WAIT_MS) const;
    // A line to its console.
    void say(const QString& command);
    // The last lines it printed, for a failure's message.
    QString tail(qsizetype lines = 15) const;

    QProcess process;
    QStringList lines;

private:
    QString _name;
    QTemporaryDir _folder;
    QString _error;
};

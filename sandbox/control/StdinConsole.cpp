/*
 * Feeds standard input to an executor line by line from the event loop, without a thread of its
 * own, and prints the replies.
 */
#include "StdinConsole.h"

#include "SandboxConsole.h"

#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

StdinConsole::StdinConsole(Executor executor) : _execute(std::move(executor)) {}

StdinConsole::~StdinConsole() = default;

void StdinConsole::start()
{
    _notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, _notifier.get(),
                     [this] { readAvailable(); });
}

void StdinConsole::readAvailable()
{
    char chunk[4096];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) {
        // At end of input the descriptor stays readable, so the notifier would keep firing if left
        // enabled.
        _notifier->setEnabled(false);
        return;
    }
    _buffer.append(chunk, got);
    qsizetype end;
    QTextStream out(stdout);
    while ((end = _buffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(_buffer.left(end)).trimmed();
        _buffer.remove(0, end + 1);
        for (const QString& reply : _execute(line))
            out << reply << '\n';
        // Flushed per command, so a program on a pipe gets the reply before the next command runs.
        out.flush();
    }
    if (_buffer.size() > SandboxConsole::MAX_LINE) {
        _buffer.clear();
        out << "error: line too long\n";
    }
}

#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

// Reads command lines from standard input and prints their replies on standard output.
// At the end of input it stops reading; the sandbox goes on.
class StdinConsole
{
public:
    using Executor = std::function<QStringList(const QString& line)>;

    explicit StdinConsole(Executor executor);
    ~StdinConsole();
    StdinConsole(const StdinConsole&) = delete;
    StdinConsole& operator=(const StdinConsole&) = delete;

    void start();

private:
    void readAvailable();

    Executor _execute;
    std::unique_ptr<QSocketNotifier> _notifier;
    QByteArray _buffer;
};

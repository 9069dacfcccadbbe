#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class IReceiverConnection;
class QSocketNotifier;

// The headless remote's steering: one command a line on standard input, acting on the
// connection in place through the same operations as the remote home screen's buttons.
// The replies go to the given writer.
class RemoteConsole
{
public:
    static constexpr qsizetype MAX_LINE = 4096;

    using ConnectionSource = std::function<IReceiverConnection*()>;
    using Writer = std::function<void(const QString& reply)>;

    RemoteConsole(ConnectionSource connection, Writer write);
    ~RemoteConsole();
    RemoteConsole(const RemoteConsole&) = delete;
    RemoteConsole& operator=(const RemoteConsole&) = delete;

    // Starts reading standard input; at its end the console stops, the remote goes on.
    void start();
    // Runs one command line; gives its replies.
    QStringList execute(const QString& line);

private:
    void readAvailable();

    ConnectionSource _connection;
    Writer _write;
    std::unique_ptr<QSocketNotifier> _notifier;
    QByteArray _buffer;
};

#pragma once

// What the test relays have in common: a process in a temporary folder that serves RTMP on a
// free loopback port, the application "live".

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

class RelayProcess
{
public:
    RelayProcess() = default;
    RelayProcess(const RelayProcess&) = delete;
    RelayProcess& operator=(const RelayProcess&) = delete;
    ~RelayProcess() { stop(); }

    void stop()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.terminate();
        if (!_process.waitForFinished(5000))
            _process.kill();
    }

    QString url(const QString& stream = {}) const
    {
        const QString app = QStringLiteral("rtmp://127.0.0.1:%1/live").arg(_port);
        return stream.isEmpty() ? app : app + u'/' + stream;
    }
    QString error() const { return _error; }

protected:
    quint16 takeFreePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        _port = probe.serverPort();
        return _port;
    }

    // Starts the program and waits until it listens; false with error() when it does not.
    bool run(const QString& name, const QString& program, const QStringList& arguments, int waitMs)
    {
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.setWorkingDirectory(_dir.path());
        _process.start(program, arguments);
        if (!_process.waitForStarted(5000)) {
            _error = _process.errorString();
            return false;
        }
        const bool up = QTest::qWaitFor(
            [this] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, _port);
                return socket.waitForConnected(200);
            },
            waitMs);
        if (!up)
            _error =
                name + QStringLiteral(" did not listen: ") + QString::fromUtf8(_process.readAll());
        return up;
    }

    QTemporaryDir _dir;
    QProcess _process;
    quint16 _port = 0;
    QString _error;
};

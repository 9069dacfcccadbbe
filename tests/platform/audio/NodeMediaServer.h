#pragma once

// node-media-server (installed into tests/peers by scripts/install-deps) as a second live relay
// on a free loopback port, for the audio tests.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

class NodeMediaServer
{
public:
    ~NodeMediaServer() { stop(); }

    // Where install-deps puts it; empty when it is not there.
    static QString program()
    {
        const QString app =
            QStringLiteral(TESSAVO_PEERS_DIR "/node-media-server/node_modules/node-media-server/"
                                             "bin/app.js");
        return QFile::exists(app) ? app : QString();
    }

    // False with error() when it is not installed or does not come up.
    bool start()
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty() || program().isEmpty()) {
            _error = QStringLiteral("node-media-server is not installed (scripts/install-deps)");
            return false;
        }
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            _port = probe.serverPort();
        }
        QFile conf(_dir.filePath(QStringLiteral("config.json")));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        conf.write(QStringLiteral("{\"bind\": \"127.0.0.1\", \"notify\": {\"url\": \"\"},\n"
                                  " \"store\": {\"path\": \"%1/data\", \"maxHistory\": 100},\n"
                                  " \"auth\": {\"play\": false, \"publish\": false, "
                                  "\"secret\": \"test\"},\n"
                                  " \"rtmp\": {\"port\": %2}, \"webadmin\": {\"enable\": false},\n"
                                  " \"record\": {\"auto\": false, \"path\": \"%1/record\"}}\n")
                       .arg(_dir.path())
                       .arg(_port)
                       .toUtf8());
        conf.close();
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.setWorkingDirectory(_dir.path());
        _process.start(
            node, {program(), QStringLiteral("-c"), conf.fileName(), QStringLiteral("--no-admin")});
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
            15000);
        if (!up)
            _error = QStringLiteral("node-media-server did not listen: ") +
                     QString::fromUtf8(_process.readAll());
        return up;
    }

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

private:
    QTemporaryDir _dir;
    QProcess _process;
    quint16 _port = 0;
    QString _error;
};

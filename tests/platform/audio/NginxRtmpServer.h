#pragma once

// nginx with the RTMP module as a live relay on a free loopback port, for the audio tests.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

class NginxRtmpServer
{
public:
    static inline const QString MODULE =
        QStringLiteral("/usr/lib/nginx/modules/ngx_rtmp_module.so");

    ~NginxRtmpServer() { stop(); }

    // False with error() when it does not come up.
    bool start()
    {
        const QString nginx = QStandardPaths::findExecutable(
            QStringLiteral("nginx"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
        if (nginx.isEmpty() || !QFile::exists(MODULE)) {
            _error = QStringLiteral("nginx with the RTMP module is needed (scripts/install-deps)");
            return false;
        }
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            _port = probe.serverPort();
        }
        QFile conf(_dir.filePath(QStringLiteral("nginx.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        conf.write(QStringLiteral("load_module %1;\n"
                                  "daemon off;\n"
                                  "master_process off;\n"
                                  "worker_processes 1;\n"
                                  "pid %2/nginx.pid;\n"
                                  "error_log %2/error.log info;\n"
                                  "events { worker_connections 64; }\n"
                                  "rtmp {\n"
                                  "  server {\n"
                                  "    listen 127.0.0.1:%3;\n"
                                  "    application live { live on; publish_notify on; }\n"
                                  "  }\n"
                                  "}\n")
                       .arg(MODULE, _dir.path())
                       .arg(_port)
                       .toUtf8());
        conf.close();
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(nginx,
                       {QStringLiteral("-p"), _dir.path(), QStringLiteral("-c"), conf.fileName(),
                        QStringLiteral("-e"), _dir.filePath(QStringLiteral("error.log"))});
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
            10000);
        if (!up)
            _error =
                QStringLiteral("nginx did not listen: ") + QString::fromUtf8(_process.readAll());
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

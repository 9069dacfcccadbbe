#pragma once

// nginx with the RTMP module as a live relay on a free loopback port, for the tests and the
// benchmarks that measure against it.

#include "RelayProcess.h"

#include <QFile>
#include <QStandardPaths>

class NginxRtmpServer final : public RelayProcess
{
public:
    static inline const QString MODULE =
        QStringLiteral("/usr/lib/nginx/modules/ngx_rtmp_module.so");

    static QString program()
    {
        return QStandardPaths::findExecutable(
            QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"),
                                      QStringLiteral("/usr/local/sbin"), QStringLiteral("/sbin")});
    }
    static bool installed() { return !program().isEmpty() && QFile::exists(MODULE); }

    // False with error() when it does not come up. Players hear when a publisher starts and
    // stops (publish_notify).
    bool start()
    {
        if (!installed()) {
            _error = QStringLiteral("nginx with the RTMP module is needed (scripts/install-deps)");
            return false;
        }
        takeFreePort();
        QFile conf(_dir.filePath(QStringLiteral("nginx.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        conf.write(
            QStringLiteral("load_module %1;\n"
                           "daemon off;\n"
                           "master_process off;\n"
                           "worker_processes 1;\n"
                           "pid %2/nginx.pid;\n"
                           "error_log %2/error.log info;\n"
                           "events { worker_connections 1024; }\n"
                           "rtmp {\n"
                           "  access_log %2/access.log;\n"
                           "  server {\n"
                           "    listen 127.0.0.1:%3;\n"
                           "    chunk_size 4096;\n"
                           "    application live { live on; record off; publish_notify on; }\n"
                           "  }\n"
                           "}\n")
                .arg(MODULE, _dir.path())
                .arg(_port)
                .toUtf8());
        conf.close();
        return run(QStringLiteral("nginx"), program(),
                   {QStringLiteral("-p"), _dir.path(), QStringLiteral("-c"), conf.fileName(),
                    QStringLiteral("-e"), _dir.filePath(QStringLiteral("error.log"))},
                   10000);
    }

    // The end of what nginx logged, for a failure's message.
    QString errorLog() const
    {
        QFile log(_dir.filePath(QStringLiteral("error.log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(2000))
                                             : QString();
    }
    qint64 processId() const { return _process.processId(); }
};

/*
 * Writes an nginx configuration into the temporary folder, starts nginx on it and reports whether
 * the port answers. The port is picked before the configuration is written, because the text
 * carries it; the base class then launches the process, polls the port and stops it on
 * destruction.
 */
#pragma once

// nginx with the RTMP module as a live relay on a free loopback port, for the audio tests.

#include "RelayProcess.h"

#include <QFile>
#include <QStandardPaths>

class NginxRtmpServer final : public RelayProcess
{
public:
    static inline const QString MODULE =
        QStringLiteral("/usr/lib/nginx/modules/ngx_rtmp_module.so");

    // False with error() when it does not come up.
    bool start()
    {
        const QString nginx = QStandardPaths::findExecutable(
            QStringLiteral("nginx"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
        // Both are checked first, since nginx would exit on a load_module line whose file is
        // absent.
        if (nginx.isEmpty() || !QFile::exists(MODULE)) {
            _error = QStringLiteral("nginx with the RTMP module is needed (scripts/install-deps)");
            return false;
        }
        // Sets _port, which the listen line below and url() both use.
        takeFreePort();
        QFile conf(_dir.filePath(QStringLiteral("nginx.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        // Without a daemon or master process, the process that QProcess started is the one that
        // listens, so stop() reaches it.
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
        // Flushes the text to disk before nginx reads it.
        conf.close();
        return run(QStringLiteral("nginx"), nginx,
                   {QStringLiteral("-p"), _dir.path(), QStringLiteral("-c"), conf.fileName(),
                    QStringLiteral("-e"), _dir.filePath(QStringLiteral("error.log"))},
                   10000);
    }
};

#pragma once

// node-media-server (installed into tests/peers by scripts/install-deps) as a second live relay
// on a free loopback port, for the audio tests.

#include "tests/support/RelayProcess.h"

#include <QFile>
#include <QStandardPaths>

class NodeMediaServer final : public RelayProcess
{
public:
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
        takeFreePort();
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
        return run(QStringLiteral("node-media-server"), node,
                   {program(), QStringLiteral("-c"), conf.fileName(), QStringLiteral("--no-admin")},
                   15000);
    }
};

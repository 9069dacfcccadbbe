#pragma once

#include "reporters/ToneSource.h"

#include <QString>

// How one sandbox runs; every address is a loopback address.
struct SandboxOptions
{
    QString address = QStringLiteral("127.0.0.1");
    quint16 rtmpPort = 1935;
    quint16 webApiPort = 0;  // 0: a free one
    quint16 controlPort = 0; // 0: a free one
    quint16 contentPort = 0; // the content host (updates); 0: a free one
    bool controlPortEnabled = true;
    QString seedFile;         // the web API seed with every account
    QString profileFolder;    // certificates, the accounts file, default recordings
    QString recordingsFolder; // empty: <profile>/recordings
    qint64 recordingsIdleTimeoutMs = 10 * 60 * 1000;
    int reporters = 3;     // N reporter accounts of the seed; -1: all
    int firstReporter = 1; // the seed's reporter number they start at
    // Reporters only, joining another sandbox's media server at this address
    // ("rtmp://<host>/Pendrake"), when several processes share the reporters of one sandbox;
    // nothing else is served. Empty: the whole sandbox.
    QString reportersOf;
    bool reportersJoin = true;    // join at start, or wait for "reporter <n> join"
    bool reportersSilent = false; // their streams start without audio
    ToneSource::Codec codec = ToneSource::Codec::Speex;
    QString writeConfig; // a settings file for the receiver
};

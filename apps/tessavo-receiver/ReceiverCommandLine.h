#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the receiver was asked to do on its command line. The settings of AppSettings
// (--config, --profile, --apiBase, ...) are accepted here and read there.
struct ReceiverCommandLine
{
    struct SocketAddress
    {
        QString address = QStringLiteral("127.0.0.1");
        int port = 0;
    };

    bool headless = false;
    QString user;
    QString passwordFile;
    QString microphone; // empty: the system's default
    std::optional<SocketAddress> socket;
    // Window only: answer the commands of a driving script on standard input (tests,
    // screenshots), and pretend a scene graph backend fails ("default", "software", "start").
    bool testHooks = false;
    QString forcedRendererFailure;

    // Parses the arguments (the program first). --help and --version print and exit here.
    // On an error, gives none with the reason.
    static std::optional<ReceiverCommandLine> parse(const QStringList& arguments, QString* error);
    // "[ADDR:]PORT"; none for anything else.
    static std::optional<SocketAddress> parseSocket(const QString& text);
};

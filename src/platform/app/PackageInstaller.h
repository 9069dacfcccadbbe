#pragma once

#include "platform/app/IUpdateInstaller.h"

#include <QStringList>

#include <memory>

class QProcess;

// Runs a command with the package file as its last argument; exit status 0 is success.
class PackageInstaller final : public IUpdateInstaller
{
public:
    // How long going away waits for an installation under way to end.
    static constexpr int INSTALL_WAIT_MS = 5 * 60 * 1000;

    explicit PackageInstaller(QStringList command);
    ~PackageInstaller() override;

    // The system's: "apt-get install --yes FILE", through pkexec (a password prompt of the
    // desktop) unless the program runs as root. Empty, with the reason, when neither applies.
    static QStringList systemCommand(QString* problem);

    void install(const QString& packageFile, const QObject* context, Done done) override;

private:
    QStringList _command;
    std::unique_ptr<QProcess> _process;
};

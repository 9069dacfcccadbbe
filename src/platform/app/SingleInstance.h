#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QDeadlineTimer;
class QLocalServer;
class QLockFile;

// One running copy per program and profile: the first start holds a lock and listens for
// later starts, which ask it to bring its window forward and then end.
class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    static constexpr int RELAUNCH_WAIT_MS = 10000;

    enum class Role
    {
        First,  // this copy runs; later starts reach it
        Second, // another copy runs and was asked to come forward: end this one
        Failed  // another copy holds the lock but does not answer (see error())
    };

    // program and profile (an absolute folder) name the copy; folder holds the lock and the
    // socket, the user's runtime folder when empty.
    SingleInstance(const QString& program, const QString& profile, QString folder = {},
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock or, when another copy has it, asks that copy to come forward. Waits at
    // most waitMs for a copy that is still starting to answer.
    Role claim(int waitMs = 3000);
    const QString& error() const { return _error; }
    QString lockFile() const;

signals:
    // A later start of the same program and profile asked this copy to come forward.
    void activationRequested();

private:
    static constexpr int ASK_TRY_MS = 500;

    Role listenAsFirst();
    bool listen();
    // One try; the copy that holds the lock may still be starting, or ending.
    bool askFirstToActivate(const QDeadlineTimer& deadline);

    QString _base; // folder and name, without the suffix
    std::unique_ptr<QLockFile> _lock;
    std::unique_ptr<QLocalServer> _server;
    QString _error;
};

#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// A small tmpfs that only this process sees, for tests of a full disk: a mount namespace of
// its own (and, for a user who is not root, a user namespace in which the user is root), so
// the mount needs no privilege and vanishes with the process.
class PrivateTmpfs
{
public:
    // Call before any thread starts (before the application object): a process with threads
    // may not enter a new user namespace. Empty on success, else why it could not mount.
    static QString mount(const QString& folder, const QByteArray& options);
    static void unmount(const QString& folder);

    // The main() of a test with a tmpfs at mountPoint(), or, when none could be mounted,
    // the reason in problem().
    template <typename Test> static int exec(int argc, char** argv, const QByteArray& options)
    {
        QTemporaryDir folder;
        if (!folder.isValid())
            return 1;
        s_mountPoint = folder.path();
        s_problem = mount(s_mountPoint, options);
        QCoreApplication app(argc, argv);
        Test test;
        const int status = QTest::qExec(&test, argc, argv);
        if (s_problem.isEmpty())
            unmount(s_mountPoint);
        return status;
    }
    static QString mountPoint() { return s_mountPoint; }
    static QString problem() { return s_problem; }

private:
    static inline QString s_mountPoint;
    static inline QString s_problem;
};

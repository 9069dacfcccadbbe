#pragma once

#include <QString>

// The mode of the run, fixed by the application id that the program gave itself at start
// (the application name of QCoreApplication).
class Globals
{
public:
    static inline const QString RECEIVER_APPLICATION_ID = QStringLiteral("com.tessavo.receiver");
    static inline const QString REMOTE_APPLICATION_ID = QStringLiteral("com.tessavo.remotecontrol");

    Globals() = delete;

    // True exactly when the running application's id is the remote's; read anew every time.
    static bool isRemote();
    static bool isRemote(const QString& applicationId)
    {
        return applicationId == REMOTE_APPLICATION_ID;
    }
};

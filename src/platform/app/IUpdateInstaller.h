#pragma once

#include <QString>

#include <functional>

class QObject;

// Hands a verified package to the system's package installer.
class IUpdateInstaller
{
public:
    // ok, or the reason it failed.
    using Done = std::function<void(bool ok, const QString& error)>;

    virtual ~IUpdateInstaller() = default;
    // Returns at once; done comes later, exactly once, unless context is gone by then.
    virtual void install(const QString& packageFile, const QObject* context, Done done) = 0;
};

#pragma once

#include <QString>

#include <functional>

// Hands a verified package to the system's package installer.
class IUpdateInstaller
{
public:
    // ok, or the reason it failed.
    using Done = std::function<void(bool ok, const QString& error)>;

    virtual ~IUpdateInstaller() = default;
    // Returns at once; done comes later, exactly once.
    virtual void install(const QString& packageFile, Done done) = 0;
};

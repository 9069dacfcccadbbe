#pragma once

#include "IShellWebApi.h"

// The shell's web API: the one APIClient of the run, whichever instance is current.
class ShellWebApi final : public IShellWebApi
{
public:
    APIRequestHandle findOne(const QString& model, const QString& identifier) override;
    void logout() override;
    IEventDispatcher& events() override;
};

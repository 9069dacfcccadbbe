#pragma once

#include <QString>

#include <memory>
#include <optional>

class AppSettings;
class QCoreApplication;
class SingleInstance;

// The start of either program up to its own part: the application object (a widgets one for
// the window's tray and menus), its names, the settings, this copy's claim on its profile and
// the log filters.
class ProgramStart
{
public:
    // program: what error lines start with; applicationId: selects the mode and the profile.
    ProgramStart(int& argc, char** argv, const char* program, const QString& applicationId);
    ~ProgramStart();
    ProgramStart(const ProgramStart&) = delete;
    ProgramStart& operator=(const ProgramStart&) = delete;

    // Whether the run goes without a window: asked so, or no display to show one on (said).
    bool headless(bool asked) const;
    // Reads the settings and claims the profile. The exit code when the start ends here: bad
    // settings, or a copy already running on the profile (asked to come forward).
    std::optional<int> claimProfile();
    const AppSettings& settings() const { return *_settings; }
    // This copy's claim, held for the run; later starts on the profile ask it to come forward.
    SingleInstance& instance() const { return *_instance; }

    // "<program>: <text>" on standard error.
    static void printError(const QString& text);

private:
    std::unique_ptr<QCoreApplication> _application;
    bool _windowed = false;
    std::unique_ptr<AppSettings> _settings;
    std::unique_ptr<SingleInstance> _instance;
};

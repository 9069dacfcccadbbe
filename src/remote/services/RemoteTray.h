#pragma once

#include <QObject>

#include <functional>
#include <memory>

class ISystemTrayService;

// The remote's tray service for the whole run: registered for the screens, its "Restart" and
// "Exit" carried out, and disposed when the window closes and again before the program ends.
// Its "preparingUpdate" is the home screen's alone: the reporters belong to the running
// receiver, so the remote's update disconnects nobody.
class RemoteTray
{
public:
    struct Actions
    {
        // Starts this program again and ends this copy at once.
        std::function<void()> restart;
        // The shell's exit sequence.
        std::function<void()> exitSequence;
    };

    // service may be null (no desktop): then nothing is registered and nothing happens.
    RemoteTray(std::unique_ptr<ISystemTrayService> service, Actions actions);
    ~RemoteTray();
    RemoteTray(const RemoteTray&) = delete;
    RemoteTray& operator=(const RemoteTray&) = delete;

    ISystemTrayService* service() const { return _service.get(); }
    // Safe to call again; the service stays registered until the end of the run.
    void dispose();

private:
    std::unique_ptr<ISystemTrayService> _service;
    Actions _actions;
    std::unique_ptr<QObject> _listening;
};

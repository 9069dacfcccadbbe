#pragma once

#include "receiver/IShellView.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ChannelSlot;
class Clock;
class HeadlessLog;
class IReceiverConnection;

// The remote's shell view without screens: logs the mirrored list as it changes, the status
// and every "No Receiver Found!", and hands the current connection to the console.
class HeadlessRemoteView final : public IShellView
{
public:
    HeadlessRemoteView(Clock& clock, const HeadlessLog& log, std::function<void(int)> exit);
    ~HeadlessRemoteView() override;

    void dimScreen(const QString& message) override;
    void undimScreen() override;
    void showHomeScreen() override;
    void popToLoginScreen() override;
    void connectionReady(IReceiverConnection& connection,
                         RemoteControlSocketService& socketService) override;
    void loginChainStopped(const QString& lookup, int httpStatus) override;
    void exitApplication() override;

    // The connection in place; none before the shell made one.
    IReceiverConnection* connection() const { return _connection; }

private:
    // One line for the slots once the current event and its syncs are done, if they changed.
    void scheduleSlotsLine();
    void logSlots();

    Clock& _clock;
    const HeadlessLog& _log;
    std::function<void(int)> _exit;
    IReceiverConnection* _connection = nullptr;
    // Pending lines go with the connection they were about.
    std::unique_ptr<QObject> _context;
    bool _slotsLineScheduled = false;
    QString _lastSlots;
    // Slots whose changes are heard, held so that no other slot takes their place.
    QList<std::shared_ptr<ChannelSlot>> _followed;
};

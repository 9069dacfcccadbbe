#pragma once

#include "ReceiverCommandLine.h"

#include "receiver/IShellView.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class HeadlessLog;
class Event;
class IReceiverConnection;
class RemoteControlSocketService;

// The shell's view without screens: logs what happens on the connection and the socket,
// and starts the socket on every new connection when one was asked for.
class HeadlessView final : public IShellView
{
public:
    using SocketAddress = ReceiverCommandLine::SocketAddress;

    HeadlessView(const HeadlessLog& log, std::optional<SocketAddress> socket,
                 std::function<void(int exitCode)> exit);
    ~HeadlessView() override;

    void dimScreen(const QString& message) override;
    void undimScreen() override;
    void showHomeScreen() override;
    void popToLoginScreen() override;
    void connectionReady(IReceiverConnection& connection,
                         RemoteControlSocketService& socketService) override;
    // Also told of every fresh connection (the browser control page).
    void setConnectionReady(
        std::function<void(IReceiverConnection&, RemoteControlSocketService&)> connectionReady)
    {
        _connectionReady = std::move(connectionReady);
    }
    void loginChainStopped(const QString& lookup, int httpStatus) override;
    void exitApplication() override;

private:
    void logUser(const QString& kind, const Event& event) const;
    // A line when the user on air has changed since the last one.
    void logOnAir(const IReceiverConnection& connection);

    const HeadlessLog& _log;
    std::optional<SocketAddress> _socket;
    std::function<void(int)> _exit;
    std::function<void(IReceiverConnection&, RemoteControlSocketService&)> _connectionReady;
    QString _lastSocketStatus;
    QString _onAirId; // empty: nobody
};

#pragma once

#include <functional>

struct RtmpCommand;
struct RtmpMessage;
struct SharedObjectMessage;
struct UserControl;

// Sorts the application messages of a client session by where they go: stream messages to the
// streams, User Control events about streams, decoded shared-object messages, and decoded
// commands and data of the connection itself. Aggregates are split first; what cannot be
// decoded is logged and dropped, never fatal.
class MessageRouter
{
public:
    struct Routes
    {
        std::function<void(const RtmpMessage&)> stream;
        std::function<void(const UserControl&)> streamControl;
        std::function<void(const SharedObjectMessage&)> sharedObject;
        std::function<void(const RtmpCommand&)> command;
        // Asked between the parts of an aggregate: a route may have ended the session.
        std::function<bool()> stillOpen;
    };

    explicit MessageRouter(Routes routes) : _routes(std::move(routes)) {}

    void route(const RtmpMessage& message) const;

private:
    Routes _routes;
};

#pragma once

struct SharedObjectMessage;

// A client session joined to shared objects; told of every change.
class ISharedObjectParty
{
public:
    virtual ~ISharedObjectParty() = default;
    virtual void deliverSharedObjectMessage(const SharedObjectMessage& message) = 0;
};

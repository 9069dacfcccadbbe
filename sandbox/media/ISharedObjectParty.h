#pragma once

struct SharedObjectNotice;

// A client session joined to shared objects; told of every change.
class ISharedObjectParty
{
public:
    virtual ~ISharedObjectParty() = default;
    virtual void deliverSharedObjectNotice(const SharedObjectNotice& notice) = 0;
};

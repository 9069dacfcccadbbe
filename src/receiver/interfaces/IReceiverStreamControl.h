#pragma once

#include "shared/net/ORVUser.h"

class IMicrophone;

// What only the receiver mode's connection offers the home screen besides IReceiverConnection:
// the cue's microphone, the incoming buffer and the delay reports to the user on air.
class IReceiverStreamControl
{
public:
    virtual ~IReceiverStreamControl() = default;

    // The microphone of the cue streams published from now on; null for none.
    virtual void setMicMicrophone(IMicrophone* microphone) = 0;
    virtual double incomingStreamBufferTime() const = 0;
    // Applies at once to the stream being played and to every later one.
    virtual void setIncomingStreamBufferTime(double seconds) = 0;
    virtual void sendLatencyToUser(const ORVUserPtr& user, double latency) = 0;
};

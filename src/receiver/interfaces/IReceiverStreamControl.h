#pragma once

#include "shared/net/ORVUser.h"

class IMicrophone;

// What only the receiver mode's connection offers the home screen besides IReceiverConnection:
// the cue's microphone, the incoming buffer, the delay reports to the user on air and the
// preview (pre-fade listen) of a user who is not on air.
class IReceiverStreamControl
{
public:
    virtual ~IReceiverStreamControl() = default;

    // The microphone of the cue streams published from now on; null for none.
    virtual void setMicMicrophone(IMicrophone* microphone) = 0;
    // The cue streams that go out from this connection now.
    virtual int outgoingStreamCount() const = 0;
    virtual double incomingStreamBufferTime() const = 0;
    // Applies at once to the stream being played and to every later one.
    virtual void setIncomingStreamBufferTime(double seconds) = 0;
    virtual void sendLatencyToUser(const ORVUserPtr& user, double latency) = 0;

    // Whether previews can be heard: the connection has a device of its own to play them on.
    virtual bool canPreview() const = 0;
    // Plays a connected user who is not on air on the preview device, in place of any earlier
    // preview; null ends the preview. The audio on air is not touched. The preview also ends
    // when its user goes on air or leaves, and with the connection; PREVIEW_CHANGED tells.
    virtual void previewUser(const ORVUserPtr& user) = 0;
    // The user being previewed, or null.
    virtual ORVUserPtr previewedUser() const = 0;
};

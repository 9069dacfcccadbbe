#pragma once

#include "platform/audio/IMicrophone.h"

// How the newsroom's microphone is set up for the cue, by the window and headless alike: at
// 44 kHz, and with a silence level of 0, so that it never counts as silent.
namespace CueMicrophone {

constexpr int RATE_KHZ = 44;

inline void prepare(IMicrophone& microphone)
{
    microphone.setRate(RATE_KHZ);
    microphone.setSilenceLevel(0);
}

} // namespace CueMicrophone

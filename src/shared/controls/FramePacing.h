#pragma once

#include <QtGlobal>

#include <algorithm>

// When the next frame may be asked for. A display that paces its frames (vsync) holds the
// request until its next refresh; a virtual or remote one without vsync would draw back to
// back as fast as the processor allows. Asking a little before the next refresh is due keeps
// the first at its full rate and holds the second to about the same.
namespace FramePacing {

// How long before the refresh is due the request goes out, so a paced display never misses it.
constexpr qint64 LEAD_NS = 4'000'000;

// Milliseconds to wait before asking for the next frame, sinceLastFrameNs after the last one
// began, on a display that refreshes every periodNs.
inline int delayMs(qint64 sinceLastFrameNs, qint64 periodNs)
{
    const qint64 waitNs = periodNs - LEAD_NS - std::max<qint64>(sinceLastFrameNs, 0);
    return waitNs <= 0 ? 0 : int((waitNs + 999'999) / 1'000'000);
}

} // namespace FramePacing

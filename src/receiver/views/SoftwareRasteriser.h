#pragma once

#include <QByteArray>

// Whether an OpenGL renderer draws on the processor (Mesa's llvmpipe, softpipe or swrast, as
// on a virtual machine or a remote desktop without a graphics card). Such a renderer redraws
// the whole window for every frame of the meters; the software scene graph redraws only what
// changed, for a fraction of the processor time.
namespace SoftwareRasteriser {

inline bool named(const QByteArray& renderer)
{
    const QByteArray lower = renderer.toLower();
    return lower.contains("llvmpipe") || lower.contains("softpipe") || lower.contains("swrast") ||
           lower.contains("software rasterizer");
}

// Whether the value of Mesa's LIBGL_ALWAYS_SOFTWARE makes it draw on the processor: a yes
// as Mesa reads one (1, true, yes, y in any case); anything else leaves the driver to choose.
inline bool forcedBy(const QByteArray& value)
{
    const QByteArray lower = value.trimmed().toLower();
    return lower == "1" || lower == "true" || lower == "yes" || lower == "y";
}

} // namespace SoftwareRasteriser

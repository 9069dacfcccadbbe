/*
 * Builds the file names and scales of the three atlases; only the receiver's art depends on the
 * display, and only the kit's atlas on the base path.
 */
#include "ThemeAssets.h"

using namespace Qt::Literals::StringLiterals;

ThemeAssets::Atlas ThemeAssets::receiverAtlas(double contentScaleFactor, bool tablet)
{
    if (contentScaleFactor >= 2.0 || tablet)
        return {RECEIVER_ATLAS_2X + u".png"_s, RECEIVER_ATLAS_2X + u".xml"_s, 2.0};
    return {RECEIVER_ATLAS + u".png"_s, RECEIVER_DESCRIPTOR, 1.0};
}

QString ThemeAssets::normalizedBasePath(const QString& basePath)
{
    if (basePath.isEmpty())
        return DEFAULT_BASE_PATH;
    return basePath.endsWith(u'/') ? basePath : basePath + u'/';
}

QList<ThemeAssets::Atlas> ThemeAssets::queue(double contentScaleFactor, bool tablet,
                                             const QString& basePath)
{
    // The base ends in a slash, so the names can be appended directly: "skins" gives
    // "skins/KitAtlas0.png".
    const QString base = normalizedBasePath(basePath);
    return {{SCALE9_ATLAS + u".png"_s, SCALE9_ATLAS + u".xml"_s, 1.0},
            receiverAtlas(contentScaleFactor, tablet),
            {base + KIT_ATLAS + u".png"_s, base + KIT_ATLAS + u".xml"_s, 1.0}};
}

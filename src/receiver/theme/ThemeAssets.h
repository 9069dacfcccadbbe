#pragma once

#include <QList>
#include <QString>

// Which atlas files the theme loads, in order: the nine-slice skins, the receiver's art at the
// display's scale, then the kit's own atlas under the base path.
class ThemeAssets
{
public:
    struct Atlas
    {
        QString image;      // file name relative to the theme's folder
        QString descriptor; // likewise
        double scale = 1.0; // textures are taken at this scale factor
    };

    static inline const QString SCALE9_ATLAS = QStringLiteral("Scale9Atlas0");
    static inline const QString RECEIVER_ATLAS = QStringLiteral("ReceiverAtlas0");
    // The 1x descriptor's name has a double "s".
    static inline const QString RECEIVER_DESCRIPTOR = QStringLiteral("ReceiverAtlass0.xml");
    static inline const QString RECEIVER_ATLAS_2X = QStringLiteral("ReceiverAtlas@2x0");
    static inline const QString KIT_ATLAS = QStringLiteral("KitAtlas0");
    static inline const QString DEFAULT_BASE_PATH = QStringLiteral("./");

    // The 2x receiver art when the content scale factor is 2 or more, or on a tablet.
    static Atlas receiverAtlas(double contentScaleFactor, bool tablet);
    // "./" when empty; a missing trailing "/" is added.
    static QString normalizedBasePath(const QString& basePath);
    static QList<Atlas> queue(double contentScaleFactor, bool tablet, const QString& basePath);
};

#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>

// One atlas sheet with its descriptor (<SubTexture name x y width height>): the textures cut
// from it by name. Load errors name the file that failed.
class TextureAtlas
{
public:
    bool load(const QString& imageFile, const QString& descriptorFile, double scale,
              QString* error);

    bool contains(const QString& name) const { return _regions.contains(name); }
    // The texture at the atlas's scale (device pixel ratio set); null when unknown.
    QImage texture(const QString& name) const;
    QStringList names() const { return _regions.keys(); }
    double scale() const { return _scale; }

private:
    QImage _sheet;
    QHash<QString, QRect> _regions;
    double _scale = 1.0;
};

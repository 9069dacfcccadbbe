#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

// Lays textures out in rows on one sheet and writes the sheet with its descriptor
// (<TextureAtlas imagePath><SubTexture name x y width height/></TextureAtlas>).
class AtlasPacker
{
public:
    struct Texture
    {
        QString name;
        QImage image;
        QRect place; // set by pack()
    };

    void add(const QString& name, const QImage& image);
    // Places every texture; gives the sheet's size (a power of two wide).
    QSize pack(int padding = 2);
    QImage sheet() const;
    QString descriptor(const QString& imagePath) const;
    const QList<Texture>& textures() const { return _textures; }

private:
    QList<Texture> _textures;
    QSize _size;
};

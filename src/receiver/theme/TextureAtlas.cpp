/*
 * Reads a sheet image and its XML descriptor into a table of named rectangles, then cuts textures
 * out of the sheet on request. Loading works on local variables and hands them to the members only
 * when every check has passed, so a failed load leaves an earlier atlas as it was.
 */
#include "TextureAtlas.h"

#include <QFile>
#include <QImageReader>
#include <QXmlStreamReader>

using namespace Qt::Literals::StringLiterals;

bool TextureAtlas::load(const QString& imageFile, const QString& descriptorFile, double scale,
                        QString* error)
{
    QImageReader reader(imageFile, "PNG");
    QImage sheet = reader.read();
    if (sheet.isNull()) {
        *error = u"%1: %2"_s.arg(imageFile, reader.errorString());
        return false;
    }
    QFile file(descriptorFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"%1: %2"_s.arg(descriptorFile, file.errorString());
        return false;
    }
    QHash<QString, QRect> regions;
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != u"TextureAtlas"_s) {
        if (!xml.hasError())
            xml.raiseError(u"not a texture atlas"_s);
    } else {
        while (xml.readNextStartElement()) {
            if (xml.name() == u"SubTexture"_s) {
                const QXmlStreamAttributes a = xml.attributes();
                // A missing or unreadable number becomes 0, so a region without a width or height
                // is empty and refused below.
                const QRect region(a.value(u"x"_s).toInt(), a.value(u"y"_s).toInt(),
                                   a.value(u"width"_s).toInt(), a.value(u"height"_s).toInt());
                const QString name = a.value(u"name"_s).toString();
                // In a sheet 64 pixels wide, x 60 with width 4 still fits, and width 5 does not.
                if (name.isEmpty() || region.isEmpty() || !sheet.rect().contains(region)) {
                    xml.raiseError(u"texture \"%1\" lies outside the sheet"_s.arg(name));
                    break;
                }
                regions.insert(name, region);
            }
            // Moves past the element's end, so that the next read finds a sibling and not a child.
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError() || regions.isEmpty()) {
        *error =
            u"%1: %2"_s.arg(descriptorFile, xml.hasError() ? xml.errorString() : u"no textures"_s);
        return false;
    }
    _sheet = sheet.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    _regions = regions;
    _scale = scale;
    return true;
}

QImage TextureAtlas::texture(const QString& name) const
{
    const auto found = _regions.constFind(name);
    if (found == _regions.cend())
        return {};
    QImage image = _sheet.copy(*found);
    // At scale 2 a region 96 pixels wide is drawn 48 units wide.
    image.setDevicePixelRatio(_scale);
    return image;
}

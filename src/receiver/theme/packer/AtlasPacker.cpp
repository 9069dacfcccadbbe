/*
 * Collects images, gives each a place in rows on one sheet, then draws the sheet and writes the
 * matching XML. The order of calls is add, pack, then sheet and descriptor, since both outputs
 * read the places that pack stores. A texture added later needs another pack.
 */
#include "AtlasPacker.h"

#include <QPainter>
#include <QXmlStreamWriter>

#include <algorithm>

void AtlasPacker::add(const QString& name, const QImage& image)
{
    _textures.append({name, image, {}});
}

QSize AtlasPacker::pack(int padding)
{
    // Tallest first, so each row wastes little height.
    QList<Texture*> order;
    qint64 area = 0;
    for (Texture& t : _textures) {
        // The sort moves pointers only, so the places land in the stored textures, which keep the
        // order they were added in.
        order.append(&t);
        area += qint64(t.image.width() + padding) * (t.image.height() + padding);
    }
    std::stable_sort(order.begin(), order.end(), [](const Texture* a, const Texture* b) {
        return a->image.height() > b->image.height();
    });
    // Starts from the padded area: three 30 by 30 textures with padding 2 take 3 * 32 * 32 = 3072,
    // which 64 * 64 holds.
    int width = 64;
    while (qint64(width) * width < area)
        width *= 2;
    // The area says nothing about a long, flat texture, so the widest one must fit with padding on
    // both sides.
    for (const Texture* t : order)
        width = std::max(width, t->image.width() + 2 * padding);
    int x = padding;
    int y = padding;
    int rowHeight = 0;
    for (Texture* t : order) {
        // In the same example the second texture would need 34 + 30 + 2 = 66 of 64, so it starts a
        // new row at y 34.
        if (x + t->image.width() + padding > width) {
            x = padding;
            y += rowHeight + padding;
            rowHeight = 0;
        }
        t->place = QRect(QPoint(x, y), t->image.size());
        x += t->image.width() + padding;
        rowHeight = std::max(rowHeight, t->image.height());
    }
    _size = QSize(width, y + rowHeight + padding);
    return _size;
}

QImage AtlasPacker::sheet() const
{
    QImage sheet(_size, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    for (const Texture& t : _textures)
        painter.drawImage(t.place.topLeft(), t.image);
    return sheet;
}

QString AtlasPacker::descriptor(const QString& imagePath) const
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("TextureAtlas"));
    xml.writeAttribute(QStringLiteral("imagePath"), imagePath);
    for (const Texture& t : _textures) {
        xml.writeEmptyElement(QStringLiteral("SubTexture"));
        xml.writeAttribute(QStringLiteral("name"), t.name);
        xml.writeAttribute(QStringLiteral("x"), QString::number(t.place.x()));
        xml.writeAttribute(QStringLiteral("y"), QString::number(t.place.y()));
        xml.writeAttribute(QStringLiteral("width"), QString::number(t.place.width()));
        xml.writeAttribute(QStringLiteral("height"), QString::number(t.place.height()));
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return text;
}

/*
 * Paints an image scaled to cover the item, keeping its proportions and cutting off the overhang
 * evenly.
 */
#include "UserPictureItem.h"

#include <QPainter>

UserPictureItem::UserPictureItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void UserPictureItem::setImage(const QImage& image)
{
    // Compares the identity of the image data, not its pixels, which keeps the check cheap.
    if (image.cacheKey() == _image.cacheKey())
        return;
    _image = image;
    emit imageChanged();
    update();
}

void UserPictureItem::paint(QPainter* painter)
{
    if (_image.isNull())
        return;
    const QSizeF target = size();
    const QSizeF scaled = QSizeF(_image.size()).scaled(target, Qt::KeepAspectRatioByExpanding);
    QRectF source({}, _image.size());
    // Crop the picture's middle so that it fills the item.
    const double sx = _image.width() / scaled.width();
    // A 200 x 100 image in a 50 x 50 item scales to 100 x 50, so both factors are 2 and the middle
    // 100 x 100 pixels are drawn.
    const double sy = _image.height() / scaled.height();
    source.setSize({target.width() * sx, target.height() * sy});
    source.moveCenter(QRectF({}, _image.size()).center());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF({}, target), _image, source);
}

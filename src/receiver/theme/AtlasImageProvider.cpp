/*
 * Turns an image id into a finished texture: splits the name from the query, fetches the texture
 * from the theme, multiplies it by the tint and scales it to the requested size. The theme is held
 * by reference and must outlive the provider.
 */
#include "AtlasImageProvider.h"

#include "TessavoMobileTheme.h"

#include <QPainter>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

AtlasImageProvider::AtlasImageProvider(const TessavoMobileTheme& theme)
    : QQuickImageProvider(QQuickImageProvider::Image), _theme(theme)
{
}

QImage AtlasImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QString name = id.section(u'?', 0, 0);
    const QUrlQuery query(id.section(u'?', 1));
    QImage image = _theme.textureImage(name);
    if (image.isNull())
        return image;
    const QString tint = query.queryItemValue(u"tint"_s);
    if (!tint.isEmpty())
        image = tinted(image, QColor(u'#' + tint));
    // The requested size is taken in device-independent pixels: an 88x88 image at ratio 2 measures
    // 44x44, so a request for 22x22 is scaled to 44x44 real pixels and keeps its ratio.
    if (requestedSize.isValid() && requestedSize != image.size() / image.devicePixelRatio()) {
        const double ratio = image.devicePixelRatio();
        image =
            image.scaled(requestedSize * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(ratio);
    }
    if (size)
        *size = image.size();
    return image;
}

QImage AtlasImageProvider::tinted(const QImage& image, const QColor& tint)
{
    if (!tint.isValid())
        return image;
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    // The fill leaves out the tint's alpha and is opaque, so this step changes only the shades:
    // grey 128 under a tint of 255, 0, 0 becomes 128, 0, 0.
    painter.fillRect(result.rect(), QColor(tint.red(), tint.green(), tint.blue()));
    // Multiplying fills the transparent parts too: keep the texture's own alpha.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, image);
    painter.end();
    if (tint.alpha() < 255) {
        QImage faded(result.size(), QImage::Format_ARGB32_Premultiplied);
        faded.fill(Qt::transparent);
        QPainter fade(&faded);
        fade.setOpacity(tint.alphaF());
        fade.drawImage(0, 0, result);
        fade.end();
        result = faded;
    }
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

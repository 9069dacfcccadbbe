/*
 * Decodes PNG or JPEG bytes into an image of bounded size. The signature picks the format, the
 * size is checked before any pixels are decoded, and larger pictures are scaled down during
 * reading. A failure gives a null image and writes its reason to the error pointer, which must not
 * be null.
 */
#include "UserPictureDecoder.h"

#include <QBuffer>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace {

// The format by the file's signature, not by what any installed decoder would take it for.
QByteArray servedFormat(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpeg";
    return {};
}

} // namespace

QImage UserPictureDecoder::decode(const QByteArray& bytes, QString* error)
{
    const QByteArray format = servedFormat(bytes);
    if (format.isEmpty()) {
        *error = u"not a PNG or JPEG picture"_s;
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Keeps the reader to the format found above instead of probing the content itself.
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid()) {
        *error = u"not an image"_s;
        return {};
    }
    if (size.width() > MAX_DECODED_SIDE || size.height() > MAX_DECODED_SIDE) {
        *error = u"%1 x %2 pixels is too large"_s.arg(size.width()).arg(size.height());
        return {};
    }
    // The bound is a square, so it holds even if the automatic transform then swaps width and
    // height.
    if (size.width() > KEPT_SIDE || size.height() > KEPT_SIDE)
        reader.setScaledSize(size.scaled(KEPT_SIDE, KEPT_SIDE, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        *error = reader.errorString();
    return image;
}

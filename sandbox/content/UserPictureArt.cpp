/*
 * Draws a small PNG whose hue and filled cells come from the SHA-256 of a name, so equal names
 * give equal pictures without anything being stored.
 */
#include "UserPictureArt.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>

QByteArray UserPictureArt::png(const QString& name)
{
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
    const auto byte = [&hash](int i) { return static_cast<quint8>(hash.at(i)); };
    // Scales byte 0 to a hue from 0 to 359; a byte of 128 gives 180.
    const QColor ink = QColor::fromHsv(byte(0) * 359 / 255, 150, 190);
    QImage image(SIDE, SIDE, QImage::Format_RGB32);
    image.fill(QColor(0xf2f2f2));
    QPainter painter(&image);
    constexpr int cells = 5;
    constexpr int margin = 14;
    const int cell = (SIDE - 2 * margin) / cells;
    // Columns 0..2 from the hash, mirrored to 4..3: symmetric like a face.
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Bytes 1 to 15 each decide one cell by their lowest bit.
            if (!(byte(1 + row * 3 + column) & 1))
                continue;
            for (int x : {column, cells - 1 - column})
                painter.fillRect(margin + x * cell, margin + row * cell, cell, cell, ink);
        }
    }
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

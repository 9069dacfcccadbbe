/*
 * Turns a text into a grid of QR modules with libqrencode and paints it, centred, on white. The
 * grid is rebuilt when the text changes, and painting only reads it.
 */
#include "QrCodeItem.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void QrCodeItem::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    // Grid and size change together, which keeps the index in dark() within range.
    _modules = encode(text, &_size);
    emit textChanged();
    update();
}

bool QrCodeItem::dark(int x, int y) const
{
    if (x < 0 || y < 0 || x >= _size || y >= _size)
        return false;
    // Stored row by row: with size 21, x 2 and y 1 give index 23.
    return _modules.at(y * _size + x);
}

QVector<bool> QrCodeItem::encode(const QString& text, int* size)
{
    *size = 0;
    if (text.isEmpty())
        return {};
    const QByteArray utf8 = text.toUtf8();
    // Medium error correction: a screen photographed at an angle still reads.
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), QRcode_free);
    // Encoding failed: size stays 0 and only the white background is painted.
    if (!code)
        return {};
    QVector<bool> modules(code->width * code->width);
    // Only the lowest bit of each byte tells dark from light.
    for (int i = 0; i < modules.size(); ++i)
        modules[i] = (code->data[i] & 1) != 0;
    *size = code->width;
    return modules;
}

void QrCodeItem::paint(QPainter* painter)
{
    painter->fillRect(boundingRect(), Qt::white);
    if (_size == 0)
        return;
    const int side = _size + 2 * QUIET_ZONE;
    // Whole pixels per module: 300 px over a side of 29 gives 10, leaving 10 px to split.
    const int module = std::max(1, int(std::min(width(), height())) / side);
    const int offsetX = (int(width()) - module * side) / 2 + module * QUIET_ZONE;
    const int offsetY = (int(height()) - module * side) / 2 + module * QUIET_ZONE;
    for (int y = 0; y < _size; ++y) {
        for (int x = 0; x < _size; ++x) {
            if (dark(x, y))
                painter->fillRect(offsetX + x * module, offsetY + y * module, module, module,
                                  Qt::black);
        }
    }
}

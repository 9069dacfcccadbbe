/*
 * Paints the message with QPainter alone; the window and render() share one paint routine, so the
 * image matches what is on the screen.
 */
#include "FatalMessageWindow.h"

#include <QPainter>

FatalMessageWindow::FatalMessageWindow(QString text) : _text(std::move(text))
{
    setTitle(QStringLiteral("Tessavo Receiver"));
    resize(480, 320);
}

void FatalMessageWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRect(QPoint(0, 0), size()));
}

QImage FatalMessageWindow::render() const
{
    // The image is sized in device pixels but painted in window units: 480 by 320 at ratio 2 gives
    // 960 by 640.
    QImage image(size() * devicePixelRatio(), QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio());
    QPainter painter(&image);
    paint(painter, QRect(QPoint(0, 0), size()));
    return image;
}

void FatalMessageWindow::paint(QPainter& painter, const QRect& area) const
{
    painter.fillRect(area, Qt::white);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    // Each line centred on its own, leading blanks kept as the message has them.
    painter.drawText(area, Qt::AlignCenter | Qt::TextDontClip, _text);
}

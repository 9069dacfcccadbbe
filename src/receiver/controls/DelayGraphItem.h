#pragma once

#include "ConnectionRowModel.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QPolygonF>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The small graph of a row's last minute of delay: one line from the oldest half second at the
// left to now at the right, scaled to the minute's peak, broken where nothing was measured.
// It draws again only when the row says its history moved on, at most twice a second.
class DelayGraphItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ConnectionRowModel* row READ row WRITE setRow NOTIFY rowChanged)
    Q_PROPERTY(QColor color MEMBER _color NOTIFY colorChanged)

public:
    static constexpr double INSET = 1;

    explicit DelayGraphItem(QQuickItem* parent = nullptr);

    ConnectionRowModel* row() const { return _row; }
    void setRow(ConnectionRowModel* row);

    // The graph's lines in item coordinates, one polyline per unbroken run.
    QList<QPolygonF> lines() const;
    void paint(QPainter* painter) override;

signals:
    void rowChanged();
    void colorChanged();

private:
    QPointer<ConnectionRowModel> _row;
    QColor _color{0x2e, 0x7d, 0x32};
};

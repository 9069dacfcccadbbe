/*
 * Turns the row's delay points into polylines and paints them. A history signal from the row or a
 * new colour only schedules a repaint; paint() then has lines() compute the geometry afresh from
 * the row and the item's current size, so nothing is cached between frames.
 */
#include "DelayGraphItem.h"

#include "ConnectionListModel.h"
#include "ConnectionRowModel.h"
#include "receiver/models/DelayHistory.h"

#include <QPainter>

DelayGraphItem::DelayGraphItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    connect(this, &DelayGraphItem::colorChanged, this, [this] { update(); });
}

void DelayGraphItem::setRow(ConnectionRowModel* row)
{
    if (row == _row)
        return;
    // Without this the old row's history signal would go on repainting a graph that no longer
    // shows it.
    if (_row)
        _row->disconnect(this);
    _row = row;
    if (_row)
        connect(_row, &ConnectionRowModel::delayHistoryChanged, this, [this] { update(); });
    emit rowChanged();
    update();
}

QList<QPolygonF> DelayGraphItem::lines() const
{
    QList<QPolygonF> result;
    if (!_row || width() <= 0 || height() <= 0)
        return result;
    const QList<QPointF> points = _row->delayPoints();
    const double peak = _row->delayPeakMs();
    const double span = double(DelayHistory::SPAN_MS);
    QPolygonF run;
    double previousX = 0;
    for (const QPointF& point : points) {
        // A half second without a measurement breaks the line.
        if (!run.isEmpty() && point.x() - previousX > double(DelayHistory::STEP_MS)) {
            result << run;
            run.clear();
        }
        previousX = point.x();
        // A point at -span lands on the left edge, one at -span / 2 in the middle and one at 0 on
        // the right edge.
        const double x = (point.x() + span) / span * width();
        // Inset by the pen, so that the peak's line is not cut at the top.
        const double y = INSET + (peak > 0 ? 1 - point.y() / peak : 1) * (height() - 2 * INSET);
        run << QPointF(x, y);
    }
    if (!run.isEmpty())
        result << run;
    return result;
}

void DelayGraphItem::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(_color, 1.5));
    for (const QPolygonF& run : lines()) {
        // A polyline needs two points to show, so a lone measurement is drawn as a dot.
        if (run.size() == 1)
            painter->drawPoint(run.first());
        else
            painter->drawPolyline(run);
    }
}

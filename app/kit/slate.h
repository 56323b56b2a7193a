#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace ui {

// The slate ground of tiles, buttons, panels and card faces: the slate texture multiplied by a
// tint, over a base colour.

// Fills box with base (when it is not transparent), then the tinted slate at opacity. The caller
// clips to the shape.
void paintSlate(QPainter &painter, const QRectF &box, const QColor &tint,
                const QColor &base = Qt::transparent, qreal opacity = 1);

// A slate plate cut to a rounded or bevelled (corner-cut) outline.
struct SlateLook
{
    enum class Corners { Rounded, Bevelled };
    Corners corners = Corners::Rounded;
    qreal radius = 0;
    QColor tint;
    QColor base = Qt::transparent;
};

// The plate of a box of size at pixel ratio ratio: painted once per size, ratio, look and slate
// picture and kept in the pixmap cache, so a paint copies it.
QPixmap slatePlate(QSizeF size, const SlateLook &look, qreal ratio);

// The thin gold frame over box, stretched by nine-slice with divisor (the picture's pixels per
// point at the corners).
void drawThinFrame(QPainter &painter, const QRectF &box, qreal divisor);

} // namespace ui

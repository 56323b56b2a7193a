/*
 * Paints the slate texture with a tint and builds ready-cut plates from it. slatePlate draws
 * through paintSlate into an image clipped to the wanted outline and stores the result in the
 * pixmap cache, so later calls with the same look, size and ratio skip the painting. The thin
 * frame is a separate nine-slice drawing over a box.
 */
#include "app/kit/slate.h"

#include "app/kit/images.h"
#include "app/kit/paint.h"
#include "app/kit/widgets.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace ui {

void paintSlate(QPainter &painter, const QRectF &box, const QColor &tint, const QColor &base,
                qreal opacity)
{
    if (base.alpha() > 0)
        painter.fillRect(box, base);
    const qreal previous = painter.opacity();
    // Opacity multiplies with what the painter already had, so 0.5 inside 0.5 draws the texture at
    // 0.25. The base above is not affected by this parameter.
    painter.setOpacity(previous * opacity);
    drawTintedTexture(painter, box, images().pixmap(chrome::slateTile), tint);
    painter.setOpacity(previous);
}

QPixmap slatePlate(QSizeF size, const SlateLook &look, qreal ratio)
{
    const QPixmap slate = images().pixmap(chrome::slateTile);
    // The key must name everything that changes the pixels, or one plate would be returned for
    // another. The slate's cache key is part of it, so a different slate picture leads to a new
    // plate.
    const QString key = QStringLiteral("slateplate:%1x%2:%3:%4:%5:%6:%7:%8")
                            .arg(qRound(size.width() * ratio))
                            .arg(qRound(size.height() * ratio))
                            .arg(int(look.corners))
                            .arg(look.radius)
                            .arg(look.tint.rgba())
                            .arg(look.base.rgba())
                            .arg(slate.cacheKey())
                            .arg(ratio);
    QPixmap plate;
    if (QPixmapCache::find(key, &plate))
        return plate;
    QImage canvas((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, painting stays in logical units: a 100 by 40 box at ratio 2 fills 200 by
    // 80 pixels.
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    {
        // The block ends the painter before the image is turned into a pixmap.
        QPainter painter(&canvas);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRectF box(QPointF(0, 0), size);
        if (look.corners == SlateLook::Corners::Bevelled) {
            painter.setClipPath(bevelPath(box, look.radius));
        } else {
            QPainterPath shape;
            shape.addRoundedRect(box, look.radius, look.radius);
            painter.setClipPath(shape);
        }
        paintSlate(painter, box, look.tint, look.base);
    }
    plate = QPixmap::fromImage(canvas);
    QPixmapCache::insert(key, plate);
    return plate;
}

void drawThinFrame(QPainter &painter, const QRectF &box, qreal divisor)
{
    drawNineSlice(painter, box, images().pixmap(chrome::thinFrame), chrome::thinFrameCentre,
                  divisor);
}

} // namespace ui

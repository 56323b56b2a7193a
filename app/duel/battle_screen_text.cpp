/*
 * Builds one text style for the duel and uses it both to measure and to paint, so widths from
 * duelTextWidth agree with what paintDuelText draws unscaled at the same size and slant.
 */
#include "app/duel/battle_screen_text.h"

#include "app/kit/theme.h"

#include <QPainter>

#include <algorithm>

namespace duel {

ui::TextStyle duelText(qreal size, bool italic)
{
    ui::TextStyle style = ui::displayStyle(size, 700, 1.0);
    style.italic = italic;
    return style;
}

qreal duelTextWidth(const QString &text, qreal size, bool italic)
{
    return ui::measureText(duelText(size, italic), text).width();
}

void paintDuelText(QPainter &painter, const QRectF &box, const QString &text, qreal size,
                   const DuelTextOptions &options)
{
    if (text.isEmpty() || box.width() <= 0 || box.height() <= 0) {
        return;
    }
    ui::TextStyle style = duelText(size, options.italic);
    if (options.colour) {
        style.colour = *options.colour;
    }
    QRectF target = box;
    qreal scale = 1;
    if (options.fit) {
        const QSizeF natural = ui::measureText(style, text);
        if (natural.width() > 0 && natural.height() > 0) {
            // Text measuring 200 by 40 in a 100 by 30 box gets min(1, 0.5, 0.75) = 0.5.
            scale = std::min({1.0, box.width() / natural.width(), box.height() / natural.height()});
        }
    }
    painter.save();
    if (scale < 1) {
        painter.translate(box.topLeft());
        painter.scale(scale, scale);
        // The target grows by the inverse of the scale, so alignment still works against the whole
        // box: 100 by 30 at 0.5 becomes 200 by 60.
        target = QRectF(QPointF(0, 0), box.size() / scale);
    }
    if (options.shadow) {
        ui::drawShadowedText(painter, target, style, text, Qt::black, 5, options.alignment);
    } else {
        ui::drawText(painter, target, style, text, options.alignment);
    }
    painter.restore();
}

} // namespace duel

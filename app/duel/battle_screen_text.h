#pragma once

#include "app/kit/paint.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace duel {

// The duel's text: the display face, bold, light text, line height 1, over a soft black shadow.
ui::TextStyle duelText(qreal size, bool italic = false);

struct DuelTextOptions
{
    bool italic = false;
    Qt::Alignment alignment = Qt::AlignCenter;
    // One line scaled down (never up) until it fits the box.
    bool fit = false;
    std::optional<QColor> colour;
    bool shadow = true;
};
// Paints text in the duel style into box.
void paintDuelText(QPainter &painter, const QRectF &box, const QString &text, qreal size,
                   const DuelTextOptions &options = {});
// The one-line width of text in the duel style at the user's text scale.
qreal duelTextWidth(const QString &text, qreal size, bool italic = false);

} // namespace duel

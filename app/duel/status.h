#pragma once

#include "app/duel/painted_layer.h"

#include <QRectF>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace duel {

// The battlefield: the rune plate in the middle of the duel with its status line, and, while play
// is open, the drop zone ("battlefield-drop-zone") a dragged card is played on. It draws brighter,
// says "drop to play" and grows a little while an accepted card hovers it.
class Battlefield final : public QWidget
{
    Q_OBJECT

public:
    struct Content
    {
        QString status;    // the status line
        QString hoverText; // the line while a card hovers
        QString locked;    // under the status once our card is held; empty otherwise
        bool narrow = false;
        bool open = false; // a drop target
        bool operator==(const Content &) const = default;
    };
    explicit Battlefield(QWidget *parent = nullptr);

    void setContent(Content content);
    const Content &content() const { return m_content; }
    // A dragged card that the zone accepts is over it.
    void setHovering(bool hovering);
    bool hovering() const { return m_hovering; }
    // The scale the status line is drawn at (1.04 while hovering, reached over 120 ms).
    qreal scale() const { return m_scale; }
    // The text shown now.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Where the emblem, the status line and the locked line go (at the plate's padding, scaled
    // down by fit when taller than the space).
    struct Geometry
    {
        QRectF inner;
        qreal emblem = 0;
        qreal gap = 0;
        qreal statusSize = 0;
        qreal lockedSize = 0;
        qreal statusHeight = 0;
        qreal lockedHeight = 0;
        qreal contentHeight = 0;
        qreal fit = 1;
    };
    Geometry contentGeometry() const;
    // The band across the plate the status line covers at any hover scale, its shadow included.
    QRect statusBand() const;

    Content m_content;
    bool m_hovering = false;
    qreal m_scale = 1;
    QVariantAnimation *m_animation = nullptr;
    // The status line's looks go back and forth (status, "drop to play", the wait for the reply):
    // the pictures of the last few are kept; a step of the hover scale passes.
    PaintedLayer m_layer{4};
};

// Paints the battlefield's plate with its rune ring into box (active: a card hovers it).
void paintBattlefieldPlate(QPainter &painter, const QRectF &box, bool active);
// Paints the diamond emblem into box.
void paintBattlefieldDiamond(QPainter &painter, const QRectF &box, bool active);

} // namespace duel

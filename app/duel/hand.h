#pragma once

#include "app/duel/painted_layer.h"

#include "app/duel/battle_screen_rules.h"
#include "app/kit/cards.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

namespace duel {

class DragController;

// The badge on the accepted card: the lock and "locked" on a recap plate ("locked-battle-card"),
// or the lock alone with the word as its tooltip ("locked-battle-card-icon") when the label does
// not fit the width.
class LockBadge final : public QWidget
{
    Q_OBJECT

public:
    explicit LockBadge(QWidget *parent = nullptr);
    void setLabel(const QString &label);
    LockBadgeLook look() const;
    // The height the badge needs.
    static qreal naturalHeight();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyLook();
    QString m_label;
};

// One card of the hand. Painted by the screen's card painter with room around the face for its
// glow; a pointer tap does nothing, a press and move drags it when it is playable, and assistive
// technology plays it with its press action.
class HandCard final : public QWidget
{
    Q_OBJECT

public:
    struct Content
    {
        keld_client::Json card;
        CardDragPayload payload;
        HandCardLook look;
        QString lockedLabel;
        bool operator==(const Content &) const = default;
    };
    HandCard(ui::CardContext context, DragController *drag,
             std::function<void(const CardDragPayload &)> play, QWidget *parent = nullptr);

    void setContent(Content content);
    const Content &content() const { return m_content; }
    const ui::CardFace &face() const { return m_face; }
    // Places the face (in the parent's coordinates); the widget reaches past it by the glow room.
    void setFaceRect(const QRectF &face);
    QRectF faceRect() const;
    // Runs the accessibility press action: plays the card when it is playable.
    void activate();
    // While dragged, the hand keeps the card faint and out of the accessibility tree.
    void setDragged(bool dragged);
    bool dragged() const { return m_dragged; }
    LockBadge *badge() const { return m_badge; }
    // The picture the pointer carries: the face in its violet aura.
    QPixmap dragPicture() const;
    // The room kept around the face for glows.
    static int glowRoom();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyLook();

    ui::CardContext m_context;
    DragController *m_drag;
    std::function<void(const CardDragPayload &)> m_play;
    Content m_content;
    ui::CardFace m_face;
    LockBadge *m_badge = nullptr;
    bool m_dragged = false;
    PaintedLayer m_layer;
    int m_version = 0; // counts changes of what the layer shows: the face and the aura
};

// Paints the violet aura of a card face of width (the glow behind a dragged or accepted card)
// around box.
void paintCardAura(QPainter &painter, const QRectF &box);

} // namespace duel

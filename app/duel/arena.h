#pragma once

#include "app/kit/paint.h"

#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

// The arena's painters and plates: the rune ring and diamond of the battlefield, the battlefield
// plate, the recap plate of the reveal texts, the violet aura behind a card and the divider.
namespace duel {

// The glowing rune ring of the battlefield plate: a blurred oval and three turned open arcs,
// brighter while a card hovers the battlefield.
struct ArenaRune
{
    bool active = false;
    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const ArenaRune &old) const { return old.active != active; }
};

// The diamond emblem: a four-pointed star with inward-curving sides, a blurred gold fill and a
// thin outline (white while active). Only the width of the box is used.
struct ArenaDiamond
{
    bool active = false;
    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const ArenaDiamond &old) const { return old.active != active; }
};

// The painters' pictures at a size and device pixel ratio, painted once and kept in the pixmap
// cache. The rune ring's blur spreads a little past its box: the pixmap is the box grown by
// runeMargin on every side.
QPixmap runePixmap(QSize size, bool active, qreal dpr = 1);
QPixmap diamondPixmap(int width, bool active, qreal dpr = 1);
inline constexpr int runeMargin = 30;
inline constexpr int diamondMargin = 18;

// Paints a plate drawn by draw (into a box of the plate's size at the origin) at box, drawing it
// once per name, size, pixel ratio and asset bundle and keeping it in the pixmap cache.
void paintCachedPlate(QPainter &painter, const QRectF &box, const QString &name,
                      const std::function<void(QPainter &, const QRectF &)> &draw);

// The battlefield plate: the panel picture stretched as a nine-slice (borders at a fifth), the rune
// ring over it, and the content at a padding of 23 across and 6 above and below, at the full inner
// width and scaled down to fit when taller than the space. The picture layer is painted once per
// size and flag; a flag change repaints only when it differs.
class ArenaPlate final : public QWidget
{
    Q_OBJECT

public:
    explicit ArenaPlate(QWidget *content = nullptr, QWidget *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    // Where the content goes and the scale it is drawn at (1 when it fits).
    QRectF contentBox() const;
    qreal contentScale() const { return m_scale; }
    // Lays the content out again (after it changed its height).
    void relayout();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPixmap layer() const;

    bool m_active = false;
    QPointer<QWidget> m_content;
    qreal m_scale = 1;
    QSize m_contentSize;
};

// The plate behind the reveal's texts and the lock badge: the panel picture stretched as a
// nine-slice (borders at a ninth) behind the child, centred with paddingX across and 8 above and
// below.
class RecapPlate final : public QWidget
{
    Q_OBJECT

public:
    RecapPlate(QWidget *child, qreal paddingX, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // Paints the plate into box (for views that paint their own content).
    static void paint(QPainter &painter, const QRectF &box);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_child;
    qreal m_paddingX;
};

// The violet glow behind a card: the thin frame stretched over the card's box, recoloured and
// blurred (sigma 6), spreading past the box. Cards narrower than 60 get none.
namespace aura {
inline constexpr qreal minimumSize = 60;
// How far the glow spreads past the card's box.
int margin();
// The glow for a card box of size (card width at least minimumSize), margin() larger each side;
// null below minimumSize. Painted once per size and kept in the pixmap cache.
QPixmap pixmap(QSizeF cardSize);
// Paints the glow of a card at cardBox (nothing below minimumSize).
void paint(QPainter &painter, const QRectF &cardBox);
} // namespace aura

// A card with its aura: a widget margin() larger than the card on every side, so the glow is not
// clipped, with the child in the middle. setCardGeometry() places the card itself.
class CardAura final : public QWidget
{
    Q_OBJECT

public:
    CardAura(QWidget *child, qreal size, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    void setSize(qreal size);
    bool glows() const { return m_size >= aura::minimumSize; }
    // Places the card at rect (in the parent's coordinates) and the aura around it.
    void setCardGeometry(const QRect &rect);
    QRect cardGeometry() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_child;
    qreal m_size;
};

// The divider line: a box 27 x 14 with a horizontal line fading in and out of gold and a small
// gold diamond in the middle.
class DuelDividerLine final : public QWidget
{
    Q_OBJECT

public:
    explicit DuelDividerLine(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {27, 14}; }
    static void paint(QPainter &painter, const QRectF &box);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A row of its content's width: a divider line, the text (shrinking when short of room) and a
// second line, 9 apart.
class DuelDivider final : public QWidget
{
    Q_OBJECT

public:
    DuelDivider(QString text, ui::TextStyle style, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    ui::TextStyle m_style;
};

} // namespace duel

/*
 * Draws the plate in the middle of the duel with its diamond emblem, status line and optional
 * locked line. New content and hover changes both pass through shownText(), which picks the line
 * that is measured, painted and given as the accessible name. contentGeometry() works out the
 * layout afresh from the current content and size, so painting and the partial repaint of the
 * status line agree. The hover animation writes the status line's scale and repaints just its
 * band, while changes of content or hover repaint the whole widget.
 */
#include "app/duel/status.h"

#include "app/duel/arena.h"
#include "app/duel/battle_screen_text.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/kit/paint.h"
#include "app/kit/pictures.h"

#include <QAccessible>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace duel {

namespace {

// The two points are opposite corners, not a corner and a size: the stretched middle runs from x
// 145 to 660 and y 92 to 298, in the panel picture's own pixels.
const QRectF panelCentre{QPointF(145, 92), QPointF(660, 298)};
// The status line's scale while an accepted card hovers.
constexpr qreal hoverScale = 1.04;

} // namespace

// A missing panel picture skips the plate, but the rune ring is still drawn.
void paintBattlefieldPlate(QPainter &painter, const QRectF &box, bool active)
{
    const QPixmap panel = ui::images().pixmap(ui::pictures::inAssets(ui::pictures::panel));
    if (!panel.isNull()) {
        ui::drawNineSlice(painter, box, panel, panelCentre, 5);
    }
    // The ratio comes from whatever the painter draws on, a widget or a cached picture, so the
    // ring is made at that target's pixel density.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap rune = runePixmap(box.size().toSize(), active, ratio);
    painter.drawPixmap(box.topLeft() - QPointF(runeMargin, runeMargin), rune);
}

void paintBattlefieldDiamond(QPainter &painter, const QRectF &box, bool active)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The width alone sets the diamond's size, so box is expected to be square, as the emblem's 33
    // x 33 or 22 x 22 is.
    const QPixmap diamond = diamondPixmap(qRound(box.width()), active, ratio);
    painter.drawPixmap(box.topLeft() - QPointF(diamondMargin, diamondMargin), diamond);
}

Battlefield::Battlefield(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("battlefield"));
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(120);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toDouble();
        // Only the status line grows and shrinks.
        update(statusBand());
    });
}

void Battlefield::setContent(Content content)
{
    if (content == m_content) {
        return;
    }
    // Compared before the move below, while m_content still holds the old status.
    const bool announce = !content.open && content.status != m_content.status;
    m_content = std::move(content);
    setObjectName(m_content.open ? QStringLiteral("battlefield-drop-zone")
                                 : QStringLiteral("battlefield"));
    // Closing the zone ends a hover before the accessible name is set, so the name is the status
    // and not the hover text.
    if (!m_content.open) {
        setHovering(false);
    }
    setAccessibleName(shownText());
    if (announce) {
        // Play is closed: the status is announced as it changes.
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void Battlefield::setHovering(bool hovering)
{
    // A closed zone never hovers, whatever the caller passes.
    hovering = hovering && m_content.open;
    if (hovering == m_hovering) {
        return;
    }
    m_hovering = hovering;
    setAccessibleName(shownText());
    const qreal target = hovering && !ui::displaySettings().reducedMotion() ? hoverScale : 1.0;
    // A running animation has to stop first, or its next step would overwrite the scale set here.
    m_animation->stop();
    if (ui::displaySettings().reducedMotion()) {
        m_scale = target;
    } else {
        // Starts from the scale reached so far, so a card leaving at 1.02 shrinks from 1.02 to 1
        // without a jump.
        m_animation->setStartValue(m_scale);
        m_animation->setEndValue(target);
        m_animation->start();
    }
    // The hover also changes the plate, the diamond and the text, so the status band alone would
    // not be enough.
    update();
}

QString Battlefield::shownText() const
{
    return m_hovering ? m_content.hoverText : m_content.status;
}

Battlefield::Geometry Battlefield::contentGeometry() const
{
    Geometry g;
    const bool narrow = m_content.narrow;
    g.emblem = narrow ? 22 : 33;
    g.gap = narrow ? 2 : 5;
    g.statusSize = narrow ? 25 : 43;
    g.lockedSize = narrow ? 15 : 21;
    g.inner = QRectF(rect()).adjusted(23, 6, -23, -6);
    // The height is measured for the text shown now, wrapped to the inner width, so a hover text
    // with more lines moves the layout.
    g.statusHeight =
        ui::measureText(duelText(g.statusSize, true), shownText(), g.inner.width()).height();
    g.lockedHeight = m_content.locked.isEmpty() ? 0 : ui::lineHeightOf(duelText(g.lockedSize));
    // With an emblem of 33, a gap of 5, a status 72 high and no locked line this is 110; in an
    // inner height of 88 the fit is 0.8.
    g.contentHeight = g.emblem + g.gap + g.statusHeight + g.lockedHeight;
    // Content taller than the plate is scaled down to fit.
    g.fit = g.contentHeight > g.inner.height() && g.contentHeight > 0
                ? g.inner.height() / g.contentHeight
                : 1.0;
    return g;
}

QRect Battlefield::statusBand() const
{
    const Geometry g = contentGeometry();
    // The content is centred in the inner box, and this steps down to the middle of the status
    // line. With an emblem of 33, a gap of 5, a status 50 high, no locked line and a fit of 1, it
    // lies -44 + 33 + 5 + 25 = 19 below the centre, and the half height below is 42. The 1.04
    // there has to follow hoverScale.
    const qreal centre = g.inner.center().y()
                         + g.fit * (-g.contentHeight / 2 + g.emblem + g.gap + g.statusHeight / 2);
    // The line at its largest scale, with room for its shadow.
    const qreal half = g.fit * g.statusHeight / 2 * 1.04 + 16;
    return QRectF(0, centre - half, width(), 2 * half).toAlignedRect().intersected(rect());
}

void Battlefield::paintEvent(QPaintEvent *)
{
    {
        // The plate and its rune ring change only with the size and the hover: a picture per
        // size and state, so a new status line or a step of the hover scale copies it.
        QPainter painter(this);
        paintCachedPlate(painter, rect(),
                         m_hovering ? QStringLiteral("battlefield-plate-active")
                                    : QStringLiteral("battlefield-plate"),
                         [active = m_hovering](QPainter &plate, const QRectF &box) {
                             paintBattlefieldPlate(plate, box, active);
                         });
    }
    // The key holds what the drawing depends on besides the size; narrow and hover share one
    // number from 0 to 3. The last argument is true at the two resting scales and false for the
    // steps between them.
    m_layer.paint(
        *this,
        QStringList{shownText(), m_content.locked,
                    QString::number(int(m_content.narrow) + 2 * int(m_hovering)),
                    QString::number(m_scale)}
            .join(QLatin1Char('|')),
        [&](QPainter &painter) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const Geometry g = contentGeometry();
            painter.save();
            // With the origin at the centre, the fit shrinks the content evenly towards the
            // middle.
            painter.translate(g.inner.center());
            painter.scale(g.fit, g.fit);
            qreal top = -g.contentHeight / 2;
            // Widened by the fit so that the scaled line still spans the inner box: 400 at a fit
            // of 0.8 gives 500 units, painted 400 wide.
            const qreal w = g.inner.width() / g.fit;
            paintBattlefieldDiamond(painter, QRectF(-g.emblem / 2, top, g.emblem, g.emblem),
                                    m_hovering);
            top += g.emblem + g.gap;
            painter.save();
            // The origin moves to the line's own middle, so the hover scale grows it in place and
            // leaves the diamond and the locked line where they are.
            painter.translate(0, top + g.statusHeight / 2);
            painter.scale(m_scale, m_scale);
            DuelTextOptions options;
            options.italic = true;
            paintDuelText(painter, QRectF(-w / 2, -g.statusHeight / 2, w, g.statusHeight),
                          shownText(), g.statusSize, options);
            painter.restore();
            top += g.statusHeight;
            if (!m_content.locked.isEmpty()) {
                paintDuelText(painter, QRectF(-w / 2, top, w, g.lockedHeight), m_content.locked,
                              g.lockedSize);
            }
            painter.restore();
        },
        1, m_scale == 1 || m_scale == hoverScale);
}

} // namespace duel

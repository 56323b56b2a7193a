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

const QRectF panelCentre{QPointF(145, 92), QPointF(660, 298)};

} // namespace

void paintBattlefieldPlate(QPainter &painter, const QRectF &box, bool active)
{
    const QPixmap panel = ui::images().pixmap(ui::pictures::inAssets(ui::pictures::panel));
    if (!panel.isNull()) {
        ui::drawNineSlice(painter, box, panel, panelCentre, 5);
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap rune = runePixmap(box.size().toSize(), active, ratio);
    painter.drawPixmap(box.topLeft() - QPointF(runeMargin, runeMargin), rune);
}

void paintBattlefieldDiamond(QPainter &painter, const QRectF &box, bool active)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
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
        update();
    });
}

void Battlefield::setContent(Content content)
{
    if (content == m_content) {
        return;
    }
    const bool announce = !content.open && content.status != m_content.status;
    m_content = std::move(content);
    setObjectName(m_content.open ? QStringLiteral("battlefield-drop-zone")
                                 : QStringLiteral("battlefield"));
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
    hovering = hovering && m_content.open;
    if (hovering == m_hovering) {
        return;
    }
    m_hovering = hovering;
    setAccessibleName(shownText());
    const qreal target = hovering && !ui::displaySettings().reducedMotion() ? 1.04 : 1.0;
    m_animation->stop();
    if (ui::displaySettings().reducedMotion()) {
        m_scale = target;
    } else {
        m_animation->setStartValue(m_scale);
        m_animation->setEndValue(target);
        m_animation->start();
    }
    update();
}

QString Battlefield::shownText() const
{
    return m_hovering ? m_content.hoverText : m_content.status;
}

void Battlefield::paintEvent(QPaintEvent *)
{
    m_layer.paint(*this,
                  QStringList{shownText(), m_content.locked,
                              QString::number(int(m_content.narrow) + 2 * int(m_hovering)),
                              QString::number(m_scale)}
                      .join(QLatin1Char('|')),
                  [&](QPainter &painter) {
                      painter.setRenderHint(QPainter::SmoothPixmapTransform);
                      const QRectF box = rect();
                      paintBattlefieldPlate(painter, box, m_hovering);

                      const bool narrow = m_content.narrow;
                      const qreal emblem = narrow ? 22 : 33;
                      const qreal gap = narrow ? 2 : 5;
                      const qreal statusSize = narrow ? 25 : 43;
                      const qreal lockedSize = narrow ? 15 : 21;
                      const QRectF inner = box.adjusted(23, 6, -23, -6);
                      const QString text = shownText();
                      const qreal statusHeight =
                          ui::measureText(duelText(statusSize, true), text, inner.width()).height();
                      const qreal lockedHeight =
                          m_content.locked.isEmpty() ? 0 : ui::lineHeightOf(duelText(lockedSize));
                      const qreal contentHeight = emblem + gap + statusHeight + lockedHeight;
                      // Content taller than the plate is scaled down to fit.
                      const qreal fit = contentHeight > inner.height() && contentHeight > 0
                                            ? inner.height() / contentHeight
                                            : 1.0;
                      painter.save();
                      painter.translate(inner.center());
                      painter.scale(fit, fit);
                      qreal top = -contentHeight / 2;
                      const qreal w = inner.width() / fit;
                      paintBattlefieldDiamond(painter, QRectF(-emblem / 2, top, emblem, emblem),
                                              m_hovering);
                      top += emblem + gap;
                      painter.save();
                      painter.translate(0, top + statusHeight / 2);
                      painter.scale(m_scale, m_scale);
                      DuelTextOptions options;
                      options.italic = true;
                      paintDuelText(painter, QRectF(-w / 2, -statusHeight / 2, w, statusHeight),
                                    text, statusSize, options);
                      painter.restore();
                      top += statusHeight;
                      if (!m_content.locked.isEmpty()) {
                          paintDuelText(painter, QRectF(-w / 2, top, w, lockedHeight),
                                        m_content.locked, lockedSize);
                      }
                      painter.restore();
                  });
}

} // namespace duel

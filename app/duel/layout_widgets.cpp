/*
 * Paints the duel's clock, round label and health plates, and describes the health bars to
 * assistive technology. Each widget ignores content equal to what it holds; otherwise it stores
 * it, updates its accessible name or that of its bar, and asks for a repaint, which goes through a
 * kept picture identified by a string of the shown values. The health plate has an order to keep:
 * its bar is placed first, the text and badge row is measured upwards from the bar, and both the
 * painting and the badge markers use that row. None of these widgets takes mouse input.
 */
#include "app/duel/layout_widgets.h"

#include "app/duel/arena.h"
#include "app/duel/battle_screen_text.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/kit/paint.h"
#include "app/kit/pictures.h"
#include "app/kit/theme.h"
#include "app/kit/widgets.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>

namespace duel {

namespace {

const QColor warnColour = QColor::fromRgba(0xFFFFA292);
const QColor trackColour = QColor::fromRgba(0xFF131723);
const QColor fillColour = QColor::fromRgba(0xFFE84568);

// The result can be null, so callers check it before drawing and still paint their text without
// the picture.
QPixmap picture(const QString &name)
{
    return ui::images().pixmap(ui::pictures::inAssets(name));
}

} // namespace

// ---------------------------------------------------------------------------------------------

TimerFace::TimerFace(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("battle-timer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TimerFace::setContent(const QString &text, int seconds)
{
    // The seconds affect only the colour, but they are compared too, since the same text may need
    // a different colour.
    if (text == m_text && seconds == m_seconds) {
        return;
    }
    m_text = text;
    m_seconds = seconds;
    setAccessibleName(text);
    update();
}

QColor TimerFace::textColour() const
{
    // The warning colour starts at 5 seconds, not below it.
    return m_seconds > 5 ? ui::palette::lightText : warnColour;
}

void TimerFace::paintEvent(QPaintEvent *)
{
    // The clock shows one of a few texts: each face is kept (per size and text scale), so a tick
    // copies a picture instead of scaling the dial and shaping the text again.
    QPainter painter(this);
    // The name holds the colour rather than the seconds, so all moments that look alike share one
    // picture. Anything else that changes the face's look would have to join this name.
    const QString name = QStringLiteral("duel-timer:%1:%2:%3")
                             .arg(m_text, textColour().name())
                             .arg(ui::displaySettings().textScale());
    paintCachedPlate(painter, rect(), name, [&](QPainter &face, const QRectF &whole) {
        // Keeps the dial square and centred: a 100 by 80 widget gives a side of 80 starting at x =
        // 10. The text box inside is then 51.2 by 48, with text size 29.6.
        const qreal side = std::min(whole.width(), whole.height());
        const QRectF box((whole.width() - side) / 2, (whole.height() - side) / 2, side, side);
        const QPixmap dial = picture(ui::pictures::timer);
        if (!dial.isNull()) {
            ui::drawContain(face, box, dial);
        }
        DuelTextOptions options;
        options.fit = true;
        options.colour = textColour();
        paintDuelText(face, box.adjusted(side * 0.18, side * 0.2, -side * 0.18, -side * 0.2),
                      m_text, 0.37 * side, options);
    });
}

// ---------------------------------------------------------------------------------------------

RoundLabel::RoundLabel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("battle-round"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RoundLabel::setContent(const QString &text, qreal size, bool parchment)
{
    if (text == m_text && size == m_size && parchment == m_parchment) {
        return;
    }
    m_text = text;
    m_size = size;
    m_parchment = parchment;
    setAccessibleName(text);
    update();
}

void RoundLabel::paintEvent(QPaintEvent *)
{
    // The string carries the three values the drawing below reads from the members; a further one
    // would need to be added here.
    m_layer.paint(*this, QStringLiteral("%1|%2|%3").arg(m_text).arg(m_size).arg(m_parchment),
                  [&](QPainter &painter) {
                      painter.setRenderHint(QPainter::SmoothPixmapTransform);
                      DuelTextOptions options;
                      options.fit = true;
                      if (!m_parchment) {
                          paintDuelText(painter, rect(), m_text, m_size, options);
                          return;
                      }
                      // The strip hugs the text: its natural width plus the padding, never wider
                      // than the box.
                      const qreal textWidth = duelTextWidth(m_text, m_size);
                      // The 32 is the 16 of padding on each side that the text box below takes off
                      // again. A text 100 wide in a 200 wide label gets a strip of 132 starting at
                      // 34; one 190 wide is held to 200, leaving 168 for the text.
                      const qreal stripWidth = std::min(qreal(width()), textWidth + 32);
                      const QRectF strip((width() - stripWidth) / 2, 0, stripWidth, height());
                      const QPixmap parchment = picture(ui::pictures::parchment);
                      if (!parchment.isNull()) {
                          painter.drawPixmap(strip, parchment, parchment.rect());
                      }
                      options.colour = ui::palette::darkInk;
                      options.shadow = false;
                      paintDuelText(painter, strip.adjusted(16, 4, -16, -4), m_text, m_size,
                                    options);
                  });
}

// ---------------------------------------------------------------------------------------------

class HealthPlate::Bar final : public QWidget
{
public:
    explicit Bar(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // A plain field without a setter, so whoever changes it must also call update(). It is
    // expected within 0 to 1.
    qreal fraction = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The track covers the whole bar first, so whatever the fill leaves shows as lost health:
        // at 0.35 a bar 200 wide is filled for 70.
        painter.fillRect(rect(), trackColour);
        painter.fillRect(QRectF(0, 0, width() * fraction, height()), fillColour);
    }
};

namespace {

// The health bar reads as a progress bar whose value is the share in percent.
class BarAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit BarAccessible(QWidget *bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar)
    {}
    // Qt asks for the value through this cast; without the override it would not find the value
    // interface that this class adds.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface *>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }
    // Read from a dynamic property, which needs no access to the plate's private bar class. The
    // value runs from 0 to 1, matching the limits below, and is 0 until the plate has set the
    // property.
    QVariant currentValue() const override { return widget()->property("share").toDouble(); }
    // The bar only reports health, so requests to change it are ignored.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }
};

// The bar class has no Q_OBJECT, so Qt knows it only as a QWidget and the class name cannot single
// it out; the object name does. Returning null for everything else lets Qt go on to its other
// factories.
QAccessibleInterface *barAccessible(const QString &, QObject *object)
{
    const QString name = object->objectName();
    if (object->isWidgetType()
        && (name == QLatin1String("battle-health-you")
            || name == QLatin1String("battle-health-opponent"))) {
        return new BarAccessible(static_cast<QWidget *>(object));
    }
    return nullptr;
}

} // namespace

HealthPlate::HealthPlate(bool opponent, QWidget *parent)
    : QWidget(parent)
{
    // A static local runs its initialiser once, so the factory is installed a single time however
    // many plates are made.
    static const bool installed = [] {
        QAccessible::installFactory(barAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(opponent ? QStringLiteral("battle-plate-opponent")
                           : QStringLiteral("battle-plate-you"));
    m_bar = new Bar(this);
    // These names must stay equal to the ones barAccessible looks for, or the bars lose their
    // progress bar role.
    m_bar->setObjectName(opponent ? QStringLiteral("battle-health-opponent")
                                  : QStringLiteral("battle-health-you"));
}

void HealthPlate::setContent(Content content)
{
    if (content == m_content) {
        return;
    }
    m_content = std::move(content);
    m_bar->fraction = m_content.fraction;
    m_bar->setProperty("share", m_content.fraction);
    m_bar->setAccessibleName(m_content.owner);
    // New content can change the text size, the schools or the widths while the widget keeps its
    // size, so the layout is run again by hand. The handler never reads its event, which makes
    // null acceptable here.
    resizeEvent(nullptr);
    // Setting an unchanged geometry repaints nothing, so a change of health alone needs this call.
    m_bar->update();
    update();
}

void HealthPlate::resizeEvent(QResizeEvent *)
{
    const qreal x = m_content.size;
    const qreal barHeight = x >= 27 ? 5 : 3;
    // The row is as high as the larger text's line, or a badge if that is higher. rowLook repeats
    // this formula and the padding; both places must change together.
    const qreal rowHeight = std::max(ui::lineHeightOf(duelText(1.18 * x)), 0.68 * x);
    const qreal padding = 0.62 * x;
    const qreal contentHeight = rowHeight + 2 + barHeight;
    // Row, gap and bar are centred as one block but start no higher than 7. With a height of 82,
    // size 30 and a row of 41, the block is 48 high, starts at 17 and puts the bar at 60.
    const qreal top = std::max(7.0, (height() - contentHeight) / 2);
    m_bar->setGeometry(
        QRectF(padding, top + rowHeight + 2, std::max(0.0, width() - 2 * padding), barHeight)
            .toRect());
    // Must follow the bar's placement, because the markers' row is measured from the bar's
    // position.
    placeBadgeMarkers();
}

HealthPlate::RowLook HealthPlate::rowLook() const
{
    const qreal x = m_content.size;
    const qreal padding = 0.62 * x;
    const qreal rowHeight = std::max(ui::lineHeightOf(duelText(1.18 * x)), 0.68 * x);
    // Works back from the bar's actual position, so the result is right only once resizeEvent has
    // placed the bar for the current content.
    const QRectF row(padding, m_bar->y() - 2 - rowHeight, std::max(0.0, width() - 2 * padding),
                     rowHeight);
    // The badges keep their size unless the row is too short for them.
    const qreal badge = 0.68 * x;
    // Badges take at most a third of the row. At size 30 two schools need 2 * 20.4 + 4 = 44.8,
    // which fits a row 212.8 wide.
    const qreal badgesWidth = std::min(row.width() / 3, m_content.schools.size() * badge
                                                            + (m_content.schools.size() ? 4 : 0));
    // The badges stand in the middle of the row, moved aside when a text needs more room; the
    // texts keep a gap to them, and when the row is short of room both texts shrink by the same
    // factor.
    const qreal gap = m_content.schools.isEmpty() ? 0 : 0.3 * x;
    const qreal fill = std::max(0.0, (row.width() - badgesWidth) / 2);
    const qreal ownerNatural = duelTextWidth(m_content.owner, x) + 1;
    const qreal healthNatural = duelTextWidth(m_content.health, 1.18 * x) + 1;
    const qreal textRoom = std::max(0.0, row.width() - badgesWidth - 2 * gap);
    // In that row 150 remains for the texts after two gaps of 9; texts needing 200 together are
    // scaled by 0.75, and shorter ones keep a factor of 1.
    const qreal shrink = std::min(1.0, textRoom / std::max(1.0, ownerNatural + healthNatural));
    const qreal healthWidth = healthNatural * shrink;
    // Starts from the middle, moves right if the owner's text needs it, then left if the health
    // text would not fit. In the same row, an owner 100 wide and a health text 40 wide put the
    // badges at 109 instead of 84, within the limit of 119. Without schools this is simply the
    // border between the two texts.
    const qreal badgesLeft = std::max(
        row.left(), std::min(std::max(row.left() + fill, row.left() + ownerNatural * shrink + gap),
                             row.right() - healthWidth - gap - badgesWidth));
    RowLook look;
    look.owner =
        QRectF(row.left(), row.top(), std::max(0.0, badgesLeft - gap - row.left()), row.height());
    if (!m_content.schools.isEmpty()) {
        // When the third of the row was the limit, the badges shrink to share it: three schools in
        // a row 90 wide get (30 - 4) / 3, about 8.7 each.
        const qreal side = std::min(badge, (badgesWidth - 4) / m_content.schools.size());
        for (qsizetype i = 0; i < m_content.schools.size(); ++i) {
            look.badges.append(
                QRectF(badgesLeft + i * side, row.center().y() - side / 2, side, side));
        }
    }
    const qreal healthLeft = badgesLeft + badgesWidth + gap;
    look.health =
        QRectF(healthLeft, row.top(), std::max(0.0, row.right() - healthLeft), row.height());
    return look;
}

void HealthPlate::placeBadgeMarkers()
{
    // One named stand-in per painted badge, so assistive technology reads each school.
    while (m_badgeMarkers.size() > m_content.schools.size()) {
        delete m_badgeMarkers.takeLast();
    }
    // Existing markers are reused and only the difference in number is created or deleted; the
    // loop below renames and moves every one.
    while (m_badgeMarkers.size() < m_content.schools.size()) {
        auto *marker = new QWidget(this);
        marker->setAttribute(Qt::WA_TransparentForMouseEvents);
        marker->setAttribute(Qt::WA_NoSystemBackground);
        marker->setFocusPolicy(Qt::NoFocus);
        // A child added to a parent already on screen stays hidden until shown.
        marker->show();
        m_badgeMarkers.append(marker);
    }
    const RowLook look = rowLook();
    // Both counts now equal the number of schools, and rowLook returns one badge per school, so
    // indexing is in range. A missing school name gives an empty accessible name instead of
    // failing.
    for (qsizetype i = 0; i < m_badgeMarkers.size(); ++i) {
        QWidget *marker = m_badgeMarkers.at(i);
        marker->setObjectName(QStringLiteral("battle-plate-school-") + m_content.schools.at(i));
        marker->setAccessibleName(m_content.schoolNames.value(i));
        marker->setGeometry(look.badges.at(i).toRect());
    }
}

void HealthPlate::paintEvent(QPaintEvent *)
{
    // The bar's y is part of the string because the row hangs from it. The health share is left
    // out, as the bar is a child widget that paints itself.
    m_layer.paint(*this,
                  QStringList{m_content.owner, m_content.schools.join(QLatin1Char(',')),
                              m_content.health, QString::number(m_content.size),
                              QString::number(m_bar->y())}
                      .join(QLatin1Char('|')),
                  [&](QPainter &painter) {
                      painter.setRenderHint(QPainter::SmoothPixmapTransform);
                      const QPixmap panel = picture(ui::pictures::panel);
                      if (!panel.isNull()) {
                          painter.drawPixmap(QRectF(rect()), panel, QRectF(panel.rect()));
                      }
                      const qreal x = m_content.size;
                      // The same calculation that places the markers, so each painted badge lies
                      // under its marker.
                      const RowLook row = rowLook();
                      DuelTextOptions options;
                      options.fit = true;
                      options.alignment = Qt::AlignLeft | Qt::AlignVCenter;
                      paintDuelText(painter, row.owner, m_content.owner, x, options);
                      for (qsizetype i = 0; i < m_content.schools.size(); ++i) {
                          const QPixmap emblem =
                              ui::images().pixmap(ui::schoolEmblem(m_content.schools.at(i)));
                          // A missing emblem leaves its place empty and the other badges do not
                          // move.
                          if (!emblem.isNull()) {
                              ui::drawContain(painter, row.badges.at(i), emblem);
                          }
                      }
                      options.alignment = Qt::AlignRight | Qt::AlignVCenter;
                      // The factor 1.18 has to match the one used to measure this text in rowLook,
                      // or its reserved width would be wrong.
                      paintDuelText(painter, row.health, m_content.health, 1.18 * x, options);
                  });
}

} // namespace duel

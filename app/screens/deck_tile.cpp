/*
 * Draws one selectable deck tile and the wrapping row of school emblems and names inside it.
 * boxes() is the single source of positions: it measures the texts afresh on each call, and the
 * size hint, portrait placement, tooltip and both paint passes read from it. The tile paints its
 * plate and texts itself, a child widget shows the portrait above them, and an overlay child calls
 * back into the tile for the badge and focus ring. One animated scale about the tile's centre
 * applies to all three layers, so they must use the same transform.
 */
#include "app/screens/deck_tile.h"

#include "app/kit/accessible.h"
#include "app/kit/cards.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/kit/slate.h"
#include "app/screens/deck.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>

namespace screens {

namespace {

constexpr int scaleMillis = 170;
const QColor tileTint = QColor::fromRgba(0xFF657080);
const QColor badgeFill = QColor::fromRgba(0xFF40106E);

// One unit of the schools row that is never split across lines: either an emblem with its name, or
// the slash between two schools. The width covers the whole unit, without the gap to its
// neighbour.
struct SchoolItem
{
    QString school; // empty for the "/" between two schools
    QString name;
    qreal width = 0;
    qreal height = 0;
};

constexpr qreal schoolItemGap = 7;
constexpr qreal schoolRunGap = 2;

ui::TextStyle schoolNameStyle(const SchoolsLook &look)
{
    return ui::displayStyle(look.text, 700);
}

// The slash is set 1.3 times larger than the names, so a text size of 20 gives a slash of 26.
// Measuring and painting both take the style from here, which keeps the reserved width right.
ui::TextStyle schoolSlashStyle(const SchoolsLook &look)
{
    return ui::displayStyle(1.3 * look.text, 700, 0, ui::palette::gold);
}

// Puts a slash item between neighbouring schools, so three schools give five items. The two lists
// are matched by index, and a school beyond the end of the names shows its own id instead.
QList<SchoolItem> schoolItems(const QStringList &schools, const QStringList &names,
                              const SchoolsLook &look)
{
    QList<SchoolItem> items;
    const QString slash = QStringLiteral("/");
    for (int index = 0; index < schools.size(); ++index) {
        if (index > 0) {
            const QSizeF size = ui::measureText(schoolSlashStyle(look), slash);
            items.append({QString(), slash, size.width(), size.height()});
        }
        const QString name = index < names.size() ? names[index] : schools[index];
        const QSizeF size = ui::measureText(schoolNameStyle(look), name);
        // The 4 is the space between emblem and name. paintSchoolsRow() uses the same number to
        // find where the text starts, so the two must change together.
        items.append({schools[index], name, look.badge + 4 + size.width(),
                      std::max(look.badge, size.height())});
    }
    return items;
}

// Breaks the items into lines greedily and returns the item indexes of each line. With a width of
// 100 and items 40, 6 and 50 wide, the first two use 40 + 7 + 6 = 53, and the third would reach
// 110, so it starts a second line. The slash thus stays at the end of the first line. An item
// wider than the whole width still gets a line of its own.
QList<QList<int>> schoolRuns(const QList<SchoolItem> &items, qreal width)
{
    QList<QList<int>> runs;
    qreal used = 0;
    for (int index = 0; index < items.size(); ++index) {
        const bool fresh = runs.isEmpty() || runs.last().isEmpty();
        const qreal needed = (fresh ? 0 : schoolItemGap) + items[index].width;
        if (runs.isEmpty() || (!fresh && used + needed > width)) {
            runs.append(QList<int>());
            used = 0;
        }
        // The gap is worked out again because a break may just have happened: the first item of a
        // line has none, though the needed width above included it.
        used += (runs.last().isEmpty() ? 0 : schoolItemGap) + items[index].width;
        runs.last().append(index);
    }
    return runs;
}

// A portrait drawn at whatever square the tile gives it (the tile's width decides the side).
class DeckPortrait final : public ui::Portrait
{
public:
    DeckPortrait(const QString &characterId, ui::TextSource label, QWidget *parent)
        : ui::Portrait(characterId, 124, Options{false, ui::ChampionPose::Normal, std::move(label)},
                       parent)
    {
        // The tile is the control, so its portrait must take neither clicks nor keyboard focus.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintSquare(painter, QRectF(0, 0, width(), width()));
    }
};
} // namespace

// Adds up the tallest item of each line. Two lines of 47 give 47 + 47 + 2 = 96.
qreal schoolsRowHeight(const QStringList &schools, const QStringList &names,
                       const SchoolsLook &look, qreal width)
{
    const QList<SchoolItem> items = schoolItems(schools, names, look);
    qreal height = 0;
    const QList<QList<int>> runs = schoolRuns(items, width);
    for (const QList<int> &run : runs) {
        qreal runHeight = 0;
        for (int index : run)
            runHeight = std::max(runHeight, items[index].height);
        height += runHeight;
    }
    // Without this check an empty row would come out as one negative gap, -2, and pull the texts
    // below it upwards.
    return runs.isEmpty() ? 0 : height + (runs.size() - 1) * schoolRunGap;
}

// The width the row takes when it isn't wrapped, so a caller can tell how much room a single line
// needs.
qreal schoolsRowWidth(const QStringList &schools, const QStringList &names, const SchoolsLook &look)
{
    qreal width = 0;
    const QList<SchoolItem> items = schoolItems(schools, names, look);
    for (const SchoolItem &item : items)
        width += item.width + (width > 0 ? schoolItemGap : 0);
    return width;
}

// Repeats the line breaking of schoolsRowHeight() for the box's width. The box must therefore have
// the width its height was measured with, or the lines may run past its bottom.
void paintSchoolsRow(QPainter &painter, const QRectF &box, const QStringList &schools,
                     const QStringList &names, const SchoolsLook &look)
{
    const QList<SchoolItem> items = schoolItems(schools, names, look);
    qreal y = box.top();
    for (const QList<int> &run : schoolRuns(items, box.width())) {
        qreal runWidth = 0;
        qreal runHeight = 0;
        for (int index : run) {
            runWidth += items[index].width + (runWidth > 0 ? schoolItemGap : 0);
            runHeight = std::max(runHeight, items[index].height);
        }
        // A centred line wider than the box gets a negative offset here and starts left of the
        // box.
        qreal x = look.start ? box.left() : box.left() + (box.width() - runWidth) / 2;
        for (int index : run) {
            const SchoolItem &item = items[index];
            const qreal top = y + (runHeight - item.height) / 2;
            if (item.school.isEmpty()) {
                ui::drawText(painter, QRectF(x, top, item.width + 1, item.height),
                             schoolSlashStyle(look), item.name, Qt::AlignCenter,
                             ui::TextFit::SingleLine);
            } else {
                ui::drawContain(painter,
                                QRectF(x, y + (runHeight - look.badge) / 2, look.badge, look.badge),
                                ui::images().pixmap(ui::schoolEmblem(item.school)));
                const qreal textX = x + look.badge + 4;
                // The name gets one pixel more than it measured, but is held to the box's right
                // edge. With an emblem of 47 and a text of 80 the item is 131 wide, which leaves
                // 81 for the text.
                ui::drawText(painter,
                             QRectF(textX, y,
                                    std::min(item.width - look.badge - 4 + 1, box.right() - textX),
                                    runHeight),
                             schoolNameStyle(look), item.name, Qt::AlignLeft | Qt::AlignVCenter,
                             ui::TextFit::SingleLine);
            }
            x += item.width + schoolItemGap;
        }
        y += runHeight + schoolRunGap;
    }
}
// Only a bar 1.5 high is painted, on the middle of the box; the rest of the box's height is
// spacing. For a height of 11 the bar runs from 4.75 to 6.25 below the top, fading out towards
// both ends.
void paintGoldDivider(QPainter &painter, const QRectF &box)
{
    const qreal y = box.center().y();
    QLinearGradient line(box.left(), y, box.right(), y);
    line.setColorAt(0, ui::withAlpha(ui::palette::gold, 0));
    line.setColorAt(0.5, ui::withAlpha(ui::palette::gold, 0.85));
    line.setColorAt(1, ui::withAlpha(ui::palette::gold, 0));
    painter.fillRect(QRectF(box.left(), y - 0.75, box.width(), 1.5), line);
}

// ---------------------------------------------------------------------------------------------
// DeckChoice

struct DeckChoice::Geometry
{
    // All boxes are in the tile's unscaled coordinates. The scale is applied later, by
    // placePortrait() for the child widget and by scalePainter() for the painting.
    QRectF box;     // the portrait's clipped box
    qreal side = 0; // the portrait's side
    QRectF name;
    QRectF badge;
    QRectF schools;
    QRectF divider;
    QRectF quote;
    // The height the contents ask for, which can be less than the widget's own height when its row
    // is taller.
    qreal height = 0;
    ui::TextStyle nameStyle;
    ui::TextStyle quoteStyle;
    SchoolsLook schoolsLook;
};

// Covers the tile above its portrait; the tile paints its badge and focus ring into it.
class DeckChoice::Overlay final : public QWidget
{
public:
    explicit Overlay(DeckChoice *tile)
        : QWidget(tile)
        , m_tile(tile)
    {
        // The overlay covers the whole tile, so without this it would take the clicks and hover
        // meant for the button below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_tile->paintOverlay(painter);
    }

private:
    DeckChoice *m_tile;
};

DeckChoice::DeckChoice(Content content, QWidget *parent)
    : QAbstractButton(parent)
    , m_content(std::move(content))
{
    ui::registerAccessible<DeckChoice>([](QObject *object) -> QAccessibleInterface * {
        auto *tile = static_cast<DeckChoice *>(object);
        return new ui::SelectableButtonAccessible(
            tile, [tile] { return tile->isSelected(); }, true);
    });
    setObjectName(QStringLiteral("deck-choice-") + m_content.deckId);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // A plain parent for the portrait whose edges clip it: the portrait is square, the box is
    // lower, and the part below the box is cut off.
    m_portraitBox = new QWidget(this);
    m_portraitBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The label reads m_content when it is asked for, so it follows later calls of setContent().
    m_portrait = new DeckPortrait(
        m_content.characterId, [this] { return m_content.name; }, m_portraitBox);
    m_overlay = new Overlay(this);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(scaleMillis);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toReal();
        placePortrait();
        update();
        // The parent is repainted 40 pixels beyond the tile on each side, so anything it paints
        // around the tile is refreshed with every animation step.
        if (parentWidget())
            parentWidget()->update(QWidget::geometry().adjusted(-40, -40, 40, 40));
    });
    applyAccessibleName();
}

ui::Portrait *DeckChoice::portrait() const
{
    return m_portrait;
}

// Equal content returns at once, so frequent refreshes cost neither a repaint nor a new layout.
// The portrait isn't placed again, because its box depends on the look and not on the texts; a
// changed height arrives through resizeEvent().
void DeckChoice::setContent(Content content)
{
    if (content == m_content)
        return;
    // Compared before the move below, which replaces the old id and may empty the new content.
    const bool newCharacter = content.characterId != m_content.characterId;
    m_content = std::move(content);
    if (newCharacter)
        m_portrait->setCharacter(m_content.characterId, ui::ChampionPose::Normal);
    m_portrait->refresh();
    applyAccessibleName();
    updateGeometry();
    update();
}

// Joins the name and the schools into one spoken text, such as "Name, First / Second". The comma
// is left out when the name is empty.
void DeckChoice::applyAccessibleName()
{
    QString name = m_content.name;
    if (!m_content.schoolNames.isEmpty()) {
        name += (name.isEmpty() ? QString() : QStringLiteral(", "))
                + m_content.schoolNames.join(QStringLiteral(" / "));
    }
    setAccessibleName(name);
    setAccessibleDescription(m_content.quote);
}

// The selected state, its accessibility event and the badge change at once; only the scale takes
// time to follow. Calling it again with the same state raises no second event.
void DeckChoice::setSelected(bool selected, bool instant)
{
    const qreal target = selected ? 1.0 : idleScale;
    if (selected != m_selected) {
        m_selected = selected;
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
        update();
    }
    // Stopping comes first, since a running animation would otherwise overwrite the scale set here
    // on its next step.
    if (instant) {
        m_animation->stop();
        if (m_scale != target) {
            m_scale = target;
            placePortrait();
            update();
        }
        return;
    }
    if (m_scale == target && m_animation->state() != QAbstractAnimation::Running)
        return;
    // A repeated call while the animation is heading for the same target leaves it alone.
    // Restarting it on each refresh would stretch the movement out.
    if (m_animation->state() == QAbstractAnimation::Running
        && m_animation->endValue().toReal() == target)
        return;
    m_animation->stop();
    // Starting from the current scale lets a change of mind halfway turn round without a jump.
    m_animation->setStartValue(m_scale);
    m_animation->setEndValue(target);
    m_animation->start();
}

// The portrait is placed here directly, because a new look can leave the widget's size as it is,
// and then no resize event would do it.
void DeckChoice::setLook(bool narrow, bool large, qreal tileWidth)
{
    if (narrow == m_narrow && large == m_large && qFuzzyCompare(tileWidth, m_tileWidth))
        return;
    m_narrow = narrow;
    m_large = large;
    m_tileWidth = tileWidth;
    updateGeometry();
    placePortrait();
    update();
}

bool DeckChoice::showsLabel() const
{
    return deckTileShowsLabel(m_narrow, m_tileWidth, ui::displaySettings().textScale());
}

// Measures the badge with padding, icon and optional word. On a wide tile a word of 90 by 30 gives
// 24 + 24 + 5 + 90 = 143 wide and 30 + 8 = 38 high. paintOverlay() repeats the paddings, icon
// sizes and word style, so a change here belongs there too.
QSizeF DeckChoice::badgeSize() const
{
    const bool label = showsLabel();
    const qreal icon = label ? (m_narrow ? 15 : 24) : 15;
    const QSizeF spacing = m_narrow ? QSizeF(8, 2) : QSizeF(12, 4);
    qreal width = 2 * spacing.width() + icon;
    qreal height = icon;
    if (label) {
        ui::TextStyle word = ui::displayStyle(m_narrow ? 16 : 25, 700);
        word.italic = true;
        const QSizeF text = ui::measureText(word, m_content.selectedWord);
        width += 5 + text.width();
        height = std::max(height, text.height());
    }
    height += 2 * spacing.height();
    // The cap keeps a long word from crowding out the name or leaving the tile: 84 on a narrow
    // tile 300 wide, 264 on a wide one. Below a tile width of 36 the wide limit is negative; the
    // clamp turns it into 0, and an empty badge isn't painted.
    const qreal limit = m_narrow ? 0.28 * m_tileWidth : m_tileWidth - 36;
    return {std::max<qreal>(0, std::min(width, limit)), height};
}

// Lays out either the wide form, with the portrait above centred texts, or the narrow one, with
// the portrait beside them. The current widget height only moves the texts; the returned height
// never depends on it, so asking for a size hint after a resize can't make the tile grow further.
DeckChoice::Geometry DeckChoice::boxes() const
{
    Geometry g;
    const qreal x = m_tileWidth;
    // Large is tested before narrow here and in the sizes below, so it wins if both are set.
    const qreal nameSize = m_large ? 52 : m_narrow ? 26 : 42;
    g.nameStyle = ui::displayStyle(nameSize, 700, 0.98);
    g.quoteStyle = ui::displayStyle(m_large ? 28 : m_narrow ? 16 : 23, 600, 1.05);
    g.quoteStyle.italic = true;
    g.schoolsLook = SchoolsLook{m_large    ? 29.0
                                : m_narrow ? 17.0
                                           : 24.0,
                                m_large    ? 62.0
                                : m_narrow ? 26.0
                                           : 47.0,
                                m_narrow};
    const qreal nameGap = m_large ? 12 : 7;
    const qreal dividerHeight = m_large ? 22 : 11;
    const QSizeF badge = m_selected ? badgeSize() : QSizeF();

    if (!m_narrow) {
        const qreal side = std::max<qreal>(0, x - 24);
        g.side = side;
        // The box shows the upper 82 percent of the square portrait. At a tile width of 300 the
        // side is 276 and the box about 226 high, so the texts start near 243.
        g.box = QRectF((x - side) / 2, 10, side, 0.82 * side);
        if (m_selected) {
            g.badge = QRectF(g.box.right() - 4 - badge.width(), g.box.top() + 4, badge.width(),
                             badge.height());
        }
        const qreal left = 11;
        const qreal width = std::max<qreal>(0, x - 22);
        const qreal nameHeight = ui::measureText(g.nameStyle, m_content.name, width).height();
        const qreal schoolsHeight =
            schoolsRowHeight(m_content.schools, m_content.schoolNames, g.schoolsLook, width);
        const qreal quoteHeight = ui::measureText(g.quoteStyle, m_content.quote, width).height();
        const qreal column = nameHeight + nameGap + schoolsHeight + dividerHeight + quoteHeight;
        const qreal textTop = g.box.bottom() + 7;
        // Large tiles reserve at least 243 for the texts, so short texts don't make the tile lower
        // than that.
        const qreal natural = textTop + std::max(column, m_large ? 243.0 : 0.0) + 22;
        g.height = natural;
        // A tile made taller by its row centres its texts in the room it has.
        const qreal room = std::max<qreal>(height(), natural) - 22 - textTop;
        // Half of the spare room goes above the texts. A column of 200 in a room of 240 starts 20
        // lower.
        qreal y = textTop + (room - column) / 2;
        g.name = QRectF(left, y, width, nameHeight);
        y += nameHeight + nameGap;
        g.schools = QRectF(left, y, width, schoolsHeight);
        y += schoolsHeight;
        g.divider = QRectF(left + width * 0.12, y, width * 0.76, dividerHeight);
        y += dividerHeight;
        g.quote = QRectF(left, y, width, quoteHeight);
        return g;
    }

    g.side = 124;
    // The portrait is 124 square in a box 110 high, so its lowest 14 pixels are hidden. The texts
    // then start at 11 + 124 + 10 = 145.
    g.box = QRectF(11, 14, 124, 110);
    const qreal left = g.box.right() + 10;
    const qreal width = std::max<qreal>(0, x - left - 16);
    // A selected tile gives up part of the name's line to the badge. With a text width of 199 and
    // a badge of 60, the name wraps at 135.
    const qreal nameWidth = std::max<qreal>(0, m_selected ? width - badge.width() - 4 : width);
    const QSizeF name = ui::measureText(g.nameStyle, m_content.name, nameWidth);
    const qreal nameRow = std::max(name.height(), badge.height());
    const qreal schoolsHeight =
        schoolsRowHeight(m_content.schools, m_content.schoolNames, g.schoolsLook, width);
    const qreal quoteHeight = ui::measureText(g.quoteStyle, m_content.quote, width).height();
    const qreal column = nameRow + nameGap + schoolsHeight + dividerHeight + quoteHeight;
    // The portrait sets the lower limit: even with little text the tile is 14 + 110 + 18 = 142
    // high.
    g.height = 14 + std::max<qreal>(110, column) + 18;
    const qreal room = std::max<qreal>(height(), g.height) - 14 - 18;
    qreal y = 14 + std::max<qreal>(0, (room - column) / 2);
    g.name = QRectF(left, y + (nameRow - name.height()) / 2, nameWidth, name.height());
    if (m_selected) {
        // The badge follows the end of the measured name instead of sitting at the right edge. A
        // name 80 wide puts it at 145 + 80 + 4 = 229. The width held back above keeps it inside
        // the text column.
        g.badge = QRectF(left + std::min(name.width(), nameWidth) + 4,
                         y + (nameRow - badge.height()) / 2, badge.width(), badge.height());
    }
    y += nameRow + nameGap;
    g.schools = QRectF(left, y, width, schoolsHeight);
    y += schoolsHeight;
    g.divider = QRectF(left, y, width * 0.8, dividerHeight);
    y += dividerHeight;
    g.quote = QRectF(left, y, width, quoteHeight);
    return g;
}

int DeckChoice::tileHeight() const
{
    // Rounded up, since a fraction cut off here would take the room from the last line of the
    // quote.
    return qCeil(boxes().height);
}

QRectF DeckChoice::badgeBox() const
{
    return m_selected ? boxes().badge : QRectF();
}

QSize DeckChoice::sizeHint() const
{
    return {qCeil(m_tileWidth), tileHeight()};
}

void DeckChoice::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // The overlay must match the tile's rectangle exactly, because paintOverlay() uses the tile's
    // coordinates. Raising it keeps the badge above the portrait.
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    placePortrait();
}

// Moves and sizes the real child widgets by hand, since the tile's painter transform doesn't reach
// them. It has to run whenever the scale, the look or the tile's size changes.
void DeckChoice::placePortrait()
{
    const Geometry g = boxes();
    // The tile's scale applies about its centre, to the portrait as to the painting.
    const QPointF centre = QRectF(rect()).center();
    // Moves a corner towards the centre and shrinks the size by the same factor. With a scale of
    // 0.9 and the centre at 150, a left edge at 12 lands on 150 - 138 * 0.9 = 25.8.
    const auto scaled = [&](const QRectF &box) {
        return QRectF(centre + (box.topLeft() - centre) * m_scale, box.size() * m_scale);
    };
    const QRectF box = scaled(g.box);
    m_portraitBox->setGeometry(box.toRect());
    const int side = qRound(g.side * m_scale);
    m_portrait->setFixedSize(side, side);
    // The offset is 0 at the top, so whatever doesn't fit is cut from the bottom of the portrait
    // and not from the head.
    m_portrait->move(qRound((box.width() - side) / 2), 0);
}

bool DeckChoice::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        // paintEvent() lightens the tile under the pointer, so entering and leaving both need a
        // repaint. The event still goes on to the base class.
        update();
        break;
    case QEvent::ToolTip: {
        // The check mark alone says "selected" through its tooltip.
        auto *help = static_cast<QHelpEvent *>(event);
        const QPointF centre = QRectF(rect()).center();
        const QRectF badge = badgeBox();
        // The mouse position is in widget coordinates, so the badge's box is scaled as it is on
        // screen before the two are compared.
        const QRectF shown(centre + (badge.topLeft() - centre) * m_scale, badge.size() * m_scale);
        if (m_selected && !showsLabel() && shown.contains(help->pos()))
            QToolTip::showText(help->globalPos(), m_content.selectedWord, this, shown.toRect());
        else
            QToolTip::hideText();
        return true;
    }
    default:
        break;
    }
    return QAbstractButton::event(event);
}

// Scales about the tile's centre: a point p lands on centre + (p - centre) * scale, the same
// mapping placePortrait() uses. Both paint passes must call it before drawing, or the texts, badge
// and portrait drift apart.
void DeckChoice::scalePainter(QPainter &painter) const
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                           | QPainter::TextAntialiasing);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);
}

// Paints what lies below the child widgets. The badge and focus ring can't be drawn here, because
// the portrait would cover them.
void DeckChoice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    scalePainter(painter);
    const QRectF full = rect();

    // The frame: tinted slate under the thin gold frame.
    painter.drawPixmap(full.topLeft(),
                       ui::slatePlate(full.size(),
                                      {ui::SlateLook::Corners::Rounded, tileRadius, tileTint},
                                      devicePixelRatioF()));
    // A pressed tile is darkened even while the pointer is over it; the light hover tint shows
    // only when it isn't pressed.
    if (isDown() || underMouse()) {
        QPainterPath shape;
        shape.addRoundedRect(full, tileRadius, tileRadius);
        painter.fillPath(shape, isDown() ? QColor(0, 0, 0, 40) : QColor(255, 236, 190, 16));
    }
    ui::drawThinFrame(painter, full, 6);

    const Geometry g = boxes();
    const Qt::Alignment along = m_narrow ? Qt::AlignLeft : Qt::AlignHCenter;
    ui::drawText(painter, g.name, g.nameStyle, m_content.name, along | Qt::AlignTop);
    paintSchoolsRow(painter, g.schools, m_content.schools, m_content.schoolNames, g.schoolsLook);
    paintGoldDivider(painter, g.divider);
    ui::drawText(painter, g.quote, g.quoteStyle, m_content.quote, along | Qt::AlignTop);
}

// Runs from the overlay's paint event with a painter on the overlay, so it draws on top of the
// portrait.
void DeckChoice::paintOverlay(QPainter &painter)
{
    scalePainter(painter);
    const QRectF full = rect();
    const Geometry g = boxes();
    if (m_selected && !g.badge.isEmpty()) {
        const QPainterPath plate = ui::bevelPath(g.badge, 8);
        painter.fillPath(plate, badgeFill);
        painter.setPen(QPen(ui::palette::gold, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(plate);
        const QSizeF spacing = m_narrow ? QSizeF(8, 2) : QSizeF(12, 4);
        const QRectF inner = g.badge.adjusted(spacing.width(), spacing.height(), -spacing.width(),
                                              -spacing.height());
        if (showsLabel()) {
            const qreal icon = m_narrow ? 15 : 24;
            ui::paintPlainIcon(painter,
                               QRectF(inner.left(), inner.center().y() - icon / 2, icon, icon),
                               QStringLiteral("check"), ui::palette::gold);
            ui::TextStyle word = ui::displayStyle(m_narrow ? 16 : 25, 700);
            word.italic = true;
            // The word gets what the icon and its gap of 5 leave over, which is less than it
            // measured when badgeSize() capped the width.
            ui::drawText(painter, inner.adjusted(icon + 5, 0, 0, 0), word, m_content.selectedWord,
                         Qt::AlignLeft | Qt::AlignVCenter, ui::TextFit::SingleLine);
        } else {
            ui::paintPlainIcon(painter, QRectF(inner.center() - QPointF(7.5, 7.5), QSizeF(15, 15)),
                               QStringLiteral("check"), ui::palette::gold);
        }
    }

    if (hasFocus()) {
        painter.setPen(QPen(ui::palette::gold, 2.5));
        painter.setBrush(Qt::NoBrush);
        // The inset of 1.5 is a little more than half the pen's 2.5, so the whole stroke stays
        // inside the tile and isn't clipped at full scale.
        painter.drawRoundedRect(full.adjusted(1.5, 1.5, -1.5, -1.5), tileRadius, tileRadius);
    }
}

} // namespace screens

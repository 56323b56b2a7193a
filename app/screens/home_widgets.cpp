/*
 * Paints and sizes the home menu's tiles, deck strip, footer buttons and hero. The three button
 * widgets work alike: a setter ignores an equal value, otherwise stores it and asks for a new
 * layout and repaint, after which the layout calls heightForWidth() and Qt calls paintEvent().
 * Both of those take their metrics from the same small helpers, so a size changed in only one of
 * them makes the content stop fitting its button. The hero paints nothing itself: place()
 * positions its logo and creates, keeps or drops its champion figure.
 */
#include "app/screens/home_widgets.h"

#include "app/core/controller.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/screens/champion.h"
#include "app/screens/home.h"

#include <QAccessible>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace screens {

namespace {

void paintFocus(QWidget *widget, QPainter &painter, const QPainterPath &shape)
{
    if (!widget->hasFocus())
        return;
    painter.save();
    painter.setPen(QPen(ui::palette::gold, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

// The pressed shade is tested first, because a button held down by the pointer is normally under
// it too. Repainting on enter and leave depends on WA_Hover, which both button set-ups turn on.
void paintHover(QAbstractButton *button, QPainter &painter, const QPainterPath &shape)
{
    if (button->isDown())
        painter.fillPath(shape, QColor(0, 0, 0, 60));
    else if (button->underMouse())
        painter.fillPath(shape, QColor(255, 236, 190, 24));
}

// An equal name returns before any event goes out, so repeated refreshes do not make assistive
// technology announce the control again.
void setAccessibleText(QWidget *widget, const QString &name)
{
    if (widget->accessibleName() == name)
        return;
    widget->setAccessibleName(name);
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// HomePlate

HomePlate::HomePlate(QString picture, qreal opacity, QWidget *parent)
    : QWidget(parent)
    , m_picture(std::move(picture))
    , m_opacity(opacity)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A box 100 high gets a picture 138 high, so 19 is cut off above and below. The clip intersects
// the caller's, which keeps a tile's bevelled corners, and the opacity multiplies the painter's
// own. A null picture paints nothing and leaves the caller's background showing.
void HomePlate::paint(QPainter &painter, const QRectF &box, const QPixmap &picture, qreal opacity)
{
    if (picture.isNull() || box.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setOpacity(painter.opacity() * opacity);
    const qreal height = box.height() * 1.38;
    const QRectF target(box.left(), box.center().y() - height / 2, box.width(), height);
    painter.drawPixmap(target, picture, QRectF(picture.rect()));
    painter.restore();
}

// The widget keeps only the picture's name and asks the image store for the pixmap at each paint.
void HomePlate::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), ui::images().pixmap(m_picture), m_opacity);
}

// ---------------------------------------------------------------------------------------------
// HomeMenuTile

namespace {

// The three boxes are in the coordinates of the box given to placeTile().
struct TilePlacement
{
    QRectF glyph;
    QRectF title;
    QRectF chevron;
};

// The order of the tests matters: width class first, then tall, then roomy. A tile both wide and
// tall gets 74, either one alone gets 58, and tiny counts only when none of the others holds.
qreal tileGlyphSize(const MenuTileLook &look)
{
    if (look.wideTile)
        return look.tall ? 74 : 58;
    if (look.tall)
        return 58;
    if (look.roomy)
        return 46;
    return look.tiny ? 24 : 32;
}

qreal tilePadding(const MenuTileLook &look)
{
    return look.tiny ? 8 : look.roomy ? 22 : 14;
}

// Lays out glyph, title and chevron from left to right. With no class set, a box 360 wide puts the
// glyph at 14 to 46, the chevron from 324 and the title from 58 to 316. Horizontal positions do
// not depend on the box's height, which heightForWidth() relies on.
TilePlacement placeTile(const QRectF &box, const MenuTileLook &look)
{
    TilePlacement placement;
    const qreal padding = tilePadding(look);
    const qreal glyph = tileGlyphSize(look);
    // Without a chevron its box has no width and sits at the right padding, so the title can run
    // up to there.
    const qreal chevron = look.chevron ? (look.roomy ? 30 : 22) : 0;
    placement.glyph = QRectF(box.left() + padding, box.center().y() - glyph / 2, glyph, glyph);
    placement.chevron =
        QRectF(box.right() - padding - chevron, box.center().y() - chevron / 2, chevron, chevron);
    const qreal left = placement.glyph.right() + (look.tiny ? 6 : 12);
    qreal right = placement.chevron.left() - (look.chevron ? 8 : 0);
    // The limit can only shorten the title's box; it never pushes it over the chevron.
    if (look.titleWidth)
        right = std::min(right, left + *look.titleWidth);
    // On a very narrow tile the right end can fall left of the start, so the width is held at
    // zero.
    placement.title =
        QRectF(left, box.top() + 6, std::max(0.0, right - left), std::max(0.0, box.height() - 12));
    return placement;
}

ui::TextStyle tileTitleStyle(const MenuTileLook &look)
{
    return ui::displayStyle(look.titleSize, 700, 1.02);
}

// The title's box in a tile of width: left of the plate's art (stretched over the tile, from the
// same share of its width as the primary picture's) when the title would reach into it and every
// word of it fits there, so it wraps between words; else the whole space beside the glyph.
QRectF tileTitleBox(const QRectF &title, qreal tileLeft, qreal width, const ui::TextStyle &style,
                    const QString &text)
{
    // In a tile 360 wide starting at 0 the art begins at 223.2, and 8 less gives 215.2. A title
    // starting at 58 then has 157.2 before the art. The box stays whole if it already ends there
    // or the unwrapped title fits.
    const qreal artLeft = tileLeft + pictureArtStart * width - 8;
    if (title.right() <= artLeft || ui::measureText(style, text).width() <= artLeft - title.left())
        return title;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // One word wider than the space is enough to keep the full box, since the narrower one
        // could not hold that word whole.
        if (ui::measureText(style, word).width() > artLeft - title.left())
            return title;
    }
    QRectF kept = title;
    kept.setRight(artLeft);
    return kept;
}

// A home control pressed by pointer, keyboard or pad: focusable, hovered, named for assistive
// technology, as wide as its row and as tall as its width asks.
void setUpPressable(QAbstractButton *button, const QString &name, std::function<void()> onPressed)
{
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setAttribute(Qt::WA_Hover);
    button->setAccessibleName(name);
    // The fixed vertical policy stops a layout from stretching the button: its height comes from
    // heightForWidth() at the width it is given.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    button->setSizePolicy(policy);
    // The button is also the connection's context, so the callback goes away with it. An empty
    // callback is checked for because calling an empty std::function throws.
    QObject::connect(button, &QAbstractButton::clicked, button, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
}

} // namespace

HomeMenuTile::HomeMenuTile(QString title, QString plate, QString icon,
                           std::function<void()> onPressed, qreal minHeight,
                           std::optional<qreal> maxTitleWidth, QWidget *parent)
    : QAbstractButton(parent)
    , m_title(std::move(title))
    , m_plate(std::move(plate))
    , m_icon(std::move(icon))
    , m_minHeight(minHeight)
    , m_maxTitleWidth(maxTitleWidth)
{
    // The member is read here because the title parameter has already been moved from.
    setUpPressable(this, m_title, std::move(onPressed));
}

// A new title may wrap into a different number of lines, so the height is asked for again as well
// as the repaint.
void HomeMenuTile::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleText(this, title);
    updateGeometry();
    update();
}

// The minimum height also feeds menuTileLook(), so a change here can alter the glyph, padding and
// title size, not just the height.
void HomeMenuTile::setMinHeight(qreal minHeight)
{
    if (minHeight == m_minHeight)
        return;
    m_minHeight = minHeight;
    updateGeometry();
    update();
}

// No limit and an infinite limit compare as different, so going from one to the other still
// triggers a new layout.
void HomeMenuTile::setMaxTitleWidth(std::optional<qreal> maxTitleWidth)
{
    if (maxTitleWidth == m_maxTitleWidth)
        return;
    m_maxTitleWidth = maxTitleWidth;
    updateGeometry();
    update();
}

// Worked out afresh on each call, so a changed text scale counts at the next measurement or paint
// without being stored here.
MenuTileLook HomeMenuTile::look(qreal width) const
{
    return menuTileLook(width, m_minHeight, ui::displaySettings().textScale(), m_maxTitleWidth);
}

int HomeMenuTile::heightForWidth(int width) const
{
    const MenuTileLook tileLook = look(width);
    const TilePlacement placement = placeTile(QRectF(0, 0, width, 1000), tileLook);
    const ui::TextStyle style = tileTitleStyle(tileLook);
    const QSizeF title = ui::measureText(
        style, m_title, tileTitleBox(placement.title, 0, width, style, m_title).width());
    // The painted title box loses 7 at the top and 7 at the bottom, 1 for the frame and 6 for the
    // margin, so adding 20 leaves 6 spare. A title 50 high asks for 70 unless the look's minimum
    // is larger. Rounding up keeps a fraction from being cut off.
    return qCeil(std::max(tileLook.minHeight, title.height() + 20));
}

QSize HomeMenuTile::sizeHint() const
{
    return {360, heightForWidth(360)};
}

void HomeMenuTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                           | QPainter::TextAntialiasing);
    // The inset of 1 keeps the border stroke and its smoothed edge inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const MenuTileLook tileLook = look(width());
    QPainterPath shape = ui::bevelPath(box, 10);
    painter.save();
    // Plate, shade and hover tint are painted under this clip so they stop at the bevel. It is
    // lifted before the border is drawn, or the outer half of that stroke would be lost.
    painter.setClipPath(shape);
    // This base colour is what remains visible when the plate picture is null.
    painter.fillPath(shape, QColor(0x1C, 0x1F, 0x2E));
    HomePlate::paint(painter, box, ui::images().pixmap(m_plate));
    // A shade from the left, so the title reads over any plate.
    QLinearGradient shade(box.topLeft(), box.topRight());
    shade.setColorAt(0, QColor(10, 12, 20, 150));
    shade.setColorAt(0.65, QColor(10, 12, 20, 60));
    shade.setColorAt(1, QColor(10, 12, 20, 20));
    painter.fillRect(box, shade);
    paintHover(this, painter, shape);
    painter.restore();
    painter.setPen(QPen(ui::withAlpha(ui::palette::gold, 0.75), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    const TilePlacement placement = placeTile(box, tileLook);
    const ui::TextStyle titleStyle = tileTitleStyle(tileLook);
    ui::paintGlyph(painter, placement.glyph, m_icon, ui::palette::lightText);
    ui::drawText(painter,
                 tileTitleBox(placement.title, box.left(), box.width(), titleStyle, m_title),
                 titleStyle, m_title, Qt::AlignLeft | Qt::AlignVCenter, ui::TextFit::ShrinkToFit);
    if (tileLook.chevron)
        ui::paintPlainIcon(painter, placement.chevron, QStringLiteral("chevron_right"),
                           ui::palette::gold);
    // The ring is inset by 2 more, so it lies inside the gold border rather than on top of it.
    paintFocus(this, painter, ui::bevelPath(box.adjusted(2, 2, -2, -2), 9));
}

// ---------------------------------------------------------------------------------------------
// HomeDeckStrip

namespace {

constexpr qreal stripPadding = 10;

ui::TextStyle stripNameStyle(bool wide)
{
    return ui::displayStyle(wide ? 30 : 24, 700, 1.0);
}

ui::TextStyle stripSchoolsStyle()
{
    return ui::bodyStyle(14, 500, 1.2, QColor(0xD8, 0xC8, 0xA6));
}

ui::TextStyle stripLinkStyle()
{
    return ui::displayStyle(17, 700, 1.0, ui::palette::lightText);
}

// A line height of 20 gives 28, and one of 16 or less gives the minimum of 24. Height and painting
// both use this value.
qreal stripLabelHeight()
{
    return std::max(24.0, ui::lineHeightOf(ui::displayStyle(15, 700)) + 8);
}

} // namespace

// Set up like the other pressable controls but without an accessible name, which setContent()
// supplies along with the texts.
HomeDeckStrip::HomeDeckStrip(std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
}

void HomeDeckStrip::setContent(Content content)
{
    if (content == m_content)
        return;
    m_content = std::move(content);
    // The name reads "label: champion, schools. change deck". The strip paints its texts itself,
    // so without this name there would be no child label for assistive technology to read.
    setAccessibleText(this, m_content.label + QStringLiteral(": ") + m_content.champion
                                + QStringLiteral(", ") + m_content.schoolNames
                                + QStringLiteral(". ") + m_content.changeDeck);
    updateGeometry();
    update();
}

// Wide mode enlarges both the cards and the champion's name, so the height has to be asked for
// again.
void HomeDeckStrip::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    updateGeometry();
    update();
}

// In wide mode a strip of exactly 510 still gets the 59 card; only beyond that does it get 84.
// Otherwise the width plays no part.
qreal HomeDeckStrip::cardWidth(qreal stripWidth) const
{
    if (m_wide)
        return stripWidth > 510 ? 84 : 59;
    return 37;
}

int HomeDeckStrip::heightForWidth(int width) const
{
    // A card 84 wide is 117.6 high. Tilted by 0.12 radians it stands about 127, which fits within
    // the 129.6 that the extra 12 below gives it.
    const qreal card = cardWidth(width) * 1.4;
    // The same stack of label, name and last row that paintEvent() centres, gaps of 4 included;
    // change both together.
    const qreal texts =
        stripLabelHeight() + 4 + ui::lineHeightOf(stripNameStyle(m_wide)) + 4
        + std::max(ui::lineHeightOf(stripSchoolsStyle()), ui::lineHeightOf(stripLinkStyle()) + 8);
    return qCeil(std::max(card + 12, texts) + 2 * stripPadding);
}

QSize HomeDeckStrip::sizeHint() const
{
    return {420, heightForWidth(420)};
}

void HomeDeckStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                           | QPainter::TextAntialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QPainterPath shape = ui::bevelPath(box, 8);
    painter.fillPath(shape, QColor(12, 14, 24, 150));
    paintHover(this, painter, shape);
    painter.setPen(QPen(ui::withAlpha(ui::palette::gold, 0.45), 1));
    painter.drawPath(shape);

    // The cards, fanned.
    const qreal cardW = cardWidth(width());
    const qreal cardH = cardW * 1.4;
    // From here on x is the left edge of the next card.
    qreal x = box.left() + stripPadding + 4;
    const qreal centreY = box.center().y();
    const QPixmap frame = ui::images().pixmap(ui::pictures::inAssets(ui::pictures::cardFrame));
    for (int index = 0; index < m_content.schools.size(); ++index) {
        const QString &school = m_content.schools.at(index);
        painter.save();
        // The origin moves to the card's centre, so it turns about that point and the rectangles
        // below are relative to it.
        painter.translate(x + cardW / 2, centreY);
        // Even cards lean left by about 6.9 degrees and odd ones right by about 5.7.
        painter.rotate(qRadiansToDegrees(index % 2 == 0 ? -0.12 : 0.1));
        const QRectF card(-cardW / 2, -cardH / 2, cardW, cardH);
        QPainterPath rounded;
        rounded.addRoundedRect(card, cardW * 0.08, cardW * 0.08);
        // This inner save limits the rounded clip to the art. The frame and the emblem come after
        // its restore, so the emblem can hang over the card's lower edge.
        painter.save();
        painter.setClipPath(rounded);
        const QPixmap art =
            ui::images().pixmap(ui::pictures::inAssets(ui::pictures::cardArt(school, 1)));
        if (art.isNull())
            painter.fillRect(card, ui::palette::placeholder);
        else
            ui::drawCover(painter, card, art, Qt::AlignCenter);
        painter.restore();
        if (!frame.isNull())
            painter.drawPixmap(card, frame, QRectF(frame.rect()));
        const qreal badge = cardW * 0.42;
        const QPixmap emblem = ui::images().pixmap(ui::schoolEmblem(school));
        // Three quarters of the emblem lie on the card and one quarter below it.
        if (!emblem.isNull())
            ui::drawContain(painter, QRectF(-badge / 2, card.bottom() - badge * 0.75, badge, badge),
                            emblem);
        painter.restore();
        // Each card covers 18% of the one before: at a width of 84 the step is 68.88 and the
        // overlap 15.12.
        x += cardW * 0.82;
    }
    // After the loop x is 0.82 of a card past the last card's left edge, so 0.18 more reaches its
    // right edge, and 14 is the gap. Two cards of 84 starting at 15 end at 167.88, and the texts
    // start at 181.88. Without schools the texts start where the first card would.
    const qreal textLeft =
        m_content.schools.isEmpty() ? box.left() + stripPadding + 4 : x + cardW * 0.18 + 14;
    const qreal textWidth = std::max(0.0, box.right() - stripPadding - textLeft);

    // The texts, one under the other, centred as a block.
    const qreal labelH = stripLabelHeight();
    const qreal nameH = ui::lineHeightOf(stripNameStyle(m_wide));
    const qreal lastH =
        std::max(ui::lineHeightOf(stripSchoolsStyle()), ui::lineHeightOf(stripLinkStyle()) + 8);
    qreal y = centreY - (labelH + 4 + nameH + 4 + lastH) / 2;
    const ui::TextStyle labelStyle = ui::displayStyle(15, 700, 1.0, ui::palette::darkInk);
    const qreal labelW =
        std::min(textWidth, ui::measureText(labelStyle, m_content.label).width() + 34);
    ui::ParchmentTitle::paint(painter, QRectF(textLeft, y, labelW, labelH), m_content.label, 15,
                              true);
    y += labelH + 4;
    ui::drawText(painter, QRectF(textLeft, y, textWidth, nameH), stripNameStyle(m_wide),
                 m_content.champion, Qt::AlignLeft | Qt::AlignVCenter, ui::TextFit::SingleLine);
    y += nameH + 4;
    // The change-deck link at the right, the schools' names in the space left of it.
    const ui::TextStyle linkStyle = stripLinkStyle();
    const qreal linkTextW = ui::measureText(linkStyle, m_content.changeDeck).width();
    // The link takes its text plus 48 but at most 60% of the text space, so 300 allows 180 and
    // leaves the rest to the schools' names. Of the 48, the insets of 12 and 26 take 38, the
    // larger one making room for the chevron.
    const qreal linkW = std::min(textWidth * 0.6, linkTextW + 48);
    const QRectF link(textLeft + textWidth - linkW, y, linkW, lastH);
    const QPixmap secondary = ui::images().pixmap(ui::chrome::buttonSecondary);
    ui::drawNineSlice(painter, link, secondary, ui::chrome::buttonSecondaryCentre, 4);
    ui::drawText(painter, link.adjusted(12, 0, -26, 0), linkStyle, m_content.changeDeck,
                 Qt::AlignCenter, ui::TextFit::SingleLine);
    ui::paintPlainIcon(painter, QRectF(link.right() - 24, link.center().y() - 9, 18, 18),
                       QStringLiteral("chevron_right"), ui::palette::lightText);
    ui::drawText(painter, QRectF(textLeft, y, std::max(0.0, link.left() - 8 - textLeft), lastH),
                 stripSchoolsStyle(), m_content.schoolNames, Qt::AlignLeft | Qt::AlignVCenter,
                 ui::TextFit::SingleLine);
    paintFocus(this, painter, ui::bevelPath(box.adjusted(2, 2, -2, -2), 7));
}

// ---------------------------------------------------------------------------------------------
// HomeFooterButton

HomeFooterButton::HomeFooterButton(QString label, QString icon, std::optional<QColor> plainColour,
                                   std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(std::move(label))
    , m_icon(std::move(icon))
    , m_plainColour(std::move(plainColour))
{
    setUpPressable(this, m_label, std::move(onPressed));
}

void HomeFooterButton::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleText(this, label);
    updateGeometry();
    update();
}

// The icon and font sizes and the arrangement all enter placement(), so a change to any of them
// can change the height.
void HomeFooterButton::setLook(qreal iconSize, qreal fontSize, bool upright)
{
    if (iconSize == m_iconSize && fontSize == m_fontSize && upright == m_upright)
        return;
    m_iconSize = iconSize;
    m_fontSize = fontSize;
    m_upright = upright;
    updateGeometry();
    update();
}

ui::TextStyle HomeFooterButton::labelStyle() const
{
    return ui::displayStyle(m_fontSize, 700, 1.05);
}

// The height depends only on the width, so heightForWidth() can pass a height of 0 and ignore the
// rectangles, which would then be centred on 0. paintEvent() passes the real size and uses them.
HomeFooterButton::Placement HomeFooterButton::placement(QSizeF size) const
{
    const ui::TextStyle style = labelStyle();
    const QPointF centre(size.width() / 2, size.height() / 2);
    Placement place;
    if (m_upright) {
        // The icon over the label, both centred.
        const QSizeF text = ui::measureText(style, m_label, std::max(10.0, size.width() - 8));
        // With an icon of 21 and a label 24 high this gives 57; side by side the same pair needs
        // only the minimum of 48.
        place.height = std::max(48.0, m_iconSize + text.height() + 12);
        const qreal top = centre.y() - (m_iconSize + text.height()) / 2;
        place.icon = QRectF(centre.x() - m_iconSize / 2, top, m_iconSize, m_iconSize);
        place.label = QRectF(4, top + m_iconSize, size.width() - 8, text.height());
        return place;
    }
    // The icon beside the label, the pair centred.
    const qreal available = std::max(10.0, size.width() - m_iconSize - 16);
    const QSizeF text = ui::measureText(style, m_label, available);
    place.height = std::max({48.0, m_iconSize + 12, text.height() + 12});
    // In a button 160 wide with an icon of 21 and a text of 80, the pair is 105 wide and starts at
    // 27.5, with the label at 52.5.
    const qreal left = centre.x() - (m_iconSize + 4 + text.width()) / 2;
    place.icon = QRectF(left, centre.y() - m_iconSize / 2, m_iconSize, m_iconSize);
    // The label's box is one unit wider than the measured text, which leaves slack for rounding
    // when it is laid out again.
    place.label = QRectF(left + m_iconSize + 4, centre.y() - text.height() / 2, text.width() + 1,
                         text.height());
    return place;
}

int HomeFooterButton::heightForWidth(int width) const
{
    return qCeil(placement(QSizeF(width, 0)).height);
}

QSize HomeFooterButton::sizeHint() const
{
    return {160, heightForWidth(160)};
}

void HomeFooterButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                           | QPainter::TextAntialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    paintHover(this, painter, shape);
    // Uses the full size and not the inset box, so the label wraps at the same width that
    // heightForWidth() measured.
    const Placement place = placement(size());
    if (m_plainColour)
        ui::paintPlainIcon(painter, place.icon, m_icon, *m_plainColour);
    else
        ui::paintGlyph(painter, place.icon, m_icon, ui::palette::lightText);
    ui::drawText(painter, place.label, labelStyle(), m_label,
                 m_upright ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
    paintFocus(this, painter, shape);
}
// ---------------------------------------------------------------------------------------------
// HomeHero

HomeHero::HomeHero(std::weak_ptr<GameController> controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
{
    setObjectName(QStringLiteral("home-hero"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The hero owns the logo as its child; the size of 100 lasts only until place() sets its
    // geometry.
    m_logo = new ui::GameLogo(100, this);
    m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HomeHero::place(const QRectF &heroBox, const HomeLayout &layout, const QString &deckId,
                     const QString &characterId)
{
    m_heroBox = heroBox;
    const HeroPlacement placement = heroPlacement(layout, heroBox.width());
    const QRectF logo(heroBox.right() - placement.logoRight - placement.logoBoxWidth,
                      heroBox.top() + placement.logoTop, placement.logoBoxWidth,
                      placement.logoHeight);
    // The bottom offset counts upwards, so a negative one hangs below the hero: with a bottom of
    // 236, an offset of -10 and a side of 200, the figure spans 46 to 246.
    const QRectF figure(heroBox.left() + placement.figureLeft,
                        heroBox.bottom() - placement.figureBottom - placement.figureSide,
                        placement.figureSide, placement.figureSide);
    const bool shown = !characterId.isEmpty() && figure.width() >= 1;
    // Qt clips children to their parent, so the widget covers figure and logo together, overhangs
    // included. Rounding outwards keeps fractional edges inside.
    const QRect area = (shown ? logo.united(figure) : logo).toAlignedRect();
    setGeometry(area);

    // No champion entry (or no room yet): no figure.
    const QString key = QStringLiteral("home-hero-") + deckId;
    // The object name holds the deck alone, while this identity adds the character, so a change of
    // either one replaces the figure.
    const QString identity = key + QLatin1Char('/') + characterId;
    if (!shown) {
        if (m_figure)
            m_figure->deleteLater();
        m_figure = nullptr;
        m_figureKey.clear();
    } else if (!m_figure || m_figureKey != identity) {
        if (m_figure)
            m_figure->deleteLater();
        // The callback holds the controller weakly, so the figure does not keep it alive; once the
        // controller is gone the name is empty.
        const std::weak_ptr<GameController> weak = m_controller;
        m_figure = new ui::ChampionFigure(
            characterId, figure.width(), ui::ChampionPose::Normal,
            [weak, deckId] {
                const auto game = weak.lock();
                return game ? championName(*game, deckId) : QString();
            },
            this);
        m_figure->setObjectName(key);
        m_figure->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_figure->setFocusPolicy(Qt::NoFocus);
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_figure->show();
        m_figureKey = identity;
    }
    const QPoint origin = area.topLeft();
    // Child positions count from the hero widget's own corner, while logo and figure were computed
    // in its parent's coordinates. With the area's left at -30, a logo at 380 goes to 410.
    m_logo->setGeometry(logo.toAlignedRect().translated(-origin));
    if (m_figure) {
        const QRect rect = figure.toAlignedRect();
        m_figure->setFixedSize(rect.size());
        m_figure->move(rect.topLeft() - origin);
        // A new child is stacked on top of its siblings, so the figure is sent below the logo.
        m_figure->lower();
    }
}

} // namespace screens

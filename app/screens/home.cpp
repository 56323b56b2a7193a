#include "app/screens/home.h"

#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/core/json_fields.h"
#include "app/kit/bindings.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/screens/help.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace screens {

namespace {

constexpr qreal tileGap = 10;
constexpr qreal stackedTileGap = 6;
constexpr qreal menuGap = 12;
constexpr qreal footerGap = 14;
constexpr qreal sidePadding = 16;
constexpr qreal largeStripIndent = 145;
// The home pictures have their own art (the primary button's crossed swords, the tiles' book and
// friends) from this share of their width on; texts keep left of it where they can.
constexpr qreal pictureArtStart = 0.62;

// The factor the user's text size makes of 22, held to 1..3: how much tiles grow.
qreal tileGrowth(qreal textScale)
{
    return std::clamp(22 * textScale / 22, 1.0, 3.0);
}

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

void paintHover(QAbstractButton *button, QPainter &painter, const QPainterPath &shape)
{
    if (button->isDown())
        painter.fillPath(shape, QColor(0, 0, 0, 60));
    else if (button->underMouse())
        painter.fillPath(shape, QColor(255, 236, 190, 24));
}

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
// Pure decisions

HomeLayout homeLayout(const HomeLayoutInput &input)
{
    const qreal w = input.width;
    const qreal h = input.height;
    const bool scaledUp = 20 * input.textScale > 20;
    HomeLayout layout;
    layout.wide = w >= 860;
    layout.large = layout.wide && h >= 740 && w >= 1120;
    layout.compact = !layout.wide && h < 680;
    if (layout.wide)
        layout.heroHeight = std::clamp(0.94 * h, 320.0, 845.0);
    else if (layout.compact)
        layout.heroHeight = 220;
    else
        layout.heroHeight = std::clamp(0.365 * h, 236.0, 300.0);
    layout.bigHero = layout.wide && layout.heroHeight >= 700;
    layout.stackedFooter = scaledUp || w < 350;
    layout.uprightFooter = !layout.stackedFooter && input.locale == QLatin1String("ru")
                           && (w < 465 || (layout.wide && w < 1360));
    layout.stackedTiles = scaledUp && w < 620;
    layout.primaryPicture = 22 * input.textScale <= 28;
    layout.contentMaxWidth = layout.wide ? 1536 : 670;
    return layout;
}

HeroPlacement heroPlacement(const HomeLayout &layout, qreal heroWidth)
{
    HeroPlacement placement;
    const qreal h = layout.heroHeight;
    const qreal cap = (layout.bigHero ? 1.37 : layout.wide ? 1.29 : 0.85) * heroWidth;
    placement.figureSide = std::min(layout.wide ? h : 1.24 * h, cap);
    placement.figureLeft = layout.bigHero ? -65 : layout.wide ? -46 : -31;
    placement.figureBottom = layout.wide ? 8 : -37;
    placement.logoHeight = (layout.bigHero ? 0.33 : layout.wide ? 0.31 : 0.75) * h;
    placement.logoBoxWidth = 0.57 * heroWidth;
    placement.logoTop = layout.wide ? -10 : 4;
    placement.logoRight = layout.bigHero ? -115 : layout.wide ? -87 : 0;
    return placement;
}

PrimaryButtonLook primaryButtonLook(const HomeLayout &layout, bool hasMatch, qreal width)
{
    PrimaryButtonLook look;
    look.picture = layout.primaryPicture;
    look.contentEnd = look.picture ? pictureArtStart : 1;
    look.minHeight = layout.large ? 198 : layout.wide ? 135 : 105;
    const bool narrowResume = hasMatch && !layout.wide && layout.primaryPicture;
    if (hasMatch)
        look.fontSize = narrowResume ? 26 : 32;
    else
        look.fontSize = layout.large ? 92 : layout.wide ? 58 : 48;
    if (narrowResume) {
        look.iconSize = 36;
        look.hPadding = std::clamp(0.16 * (width - 20), 0.0, 58.0);
    } else {
        look.iconSize = layout.large ? 89 : layout.wide ? 57 : 43;
        look.hPadding = 28;
    }
    return look;
}

MenuTileLook menuTileLook(qreal tileWidth, qreal minHeight, qreal textScale,
                          std::optional<qreal> maxTitleWidth)
{
    MenuTileLook look;
    const bool unscaled = 22 * textScale <= 22;
    look.roomy = unscaled && tileWidth >= 335;
    look.wideTile = look.roomy && tileWidth > 500;
    look.tiny = tileWidth < 180;
    look.tall = look.roomy && minHeight >= 110 && tileWidth >= 370;
    look.chevron = !look.tiny;
    const bool unlimited = maxTitleWidth && std::isinf(*maxTitleWidth);
    if (look.tall && maxTitleWidth && !unlimited)
        look.titleWidth = *maxTitleWidth;
    if (look.wideTile)
        look.titleSize = look.tall ? 52 : 43;
    else if (look.tall && !unlimited)
        look.titleSize = 39;
    else if (look.roomy)
        look.titleSize = 34;
    else if (look.tiny)
        look.titleSize = 17;
    else
        look.titleSize = 21;
    look.minHeight = minHeight * tileGrowth(textScale);
    return look;
}

std::optional<QString> arenaRefusal(const ArenaState &state, bool blockedWhenQueued,
                                    bool needsConnection)
{
    if (blockedWhenQueued && state.waiting)
        return QStringLiteral("home_leave_queue_first");
    if (state.busy)
        return QStringLiteral("home_action_pending");
    if (needsConnection && !state.ready)
        return state.error ? QStringLiteral("service_error") : QStringLiteral("home_connect_first");
    return std::nullopt;
}

QString homeStoryPlate()
{
    return ui::pictures::inAssets(ui::pictures::homeStoryTile);
}

QString homeFriendPlate()
{
    return ui::pictures::inAssets(ui::pictures::homeFriendTile);
}

QString homeBattlePicture()
{
    return ui::pictures::inAssets(ui::pictures::homeBattleTile);
}

QStringList homeScreenPictures(int windowWidth)
{
    QStringList pictures{
        ui::backgroundPicture(ui::backgrounds::home, windowWidth),
        ui::pictures::inAssets(ui::pictures::logo),
        homeBattlePicture(),
        homeStoryPlate(),
        homeFriendPlate(),
        ui::chrome::buttonSecondary,
    };
    for (const char *icon : {"smart_toy_outlined", "menu_book", "group", "people", "settings"}) {
        const QString glyph = ui::glyphPicture(QLatin1String(icon));
        if (!glyph.isEmpty() && !pictures.contains(glyph))
            pictures.append(glyph);
    }
    return pictures;
}

// ---------------------------------------------------------------------------------------------
// HomePlate

HomePlate::HomePlate(QString picture, qreal opacity, QWidget *parent)
    : QWidget(parent)
    , m_picture(std::move(picture))
    , m_opacity(opacity)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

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

void HomePlate::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), ui::images().pixmap(m_picture), m_opacity);
}

// ---------------------------------------------------------------------------------------------
// HomeMenuTile

namespace {

struct TilePlacement
{
    QRectF glyph;
    QRectF title;
    QRectF chevron;
};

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

TilePlacement placeTile(const QRectF &box, const MenuTileLook &look)
{
    TilePlacement placement;
    const qreal padding = tilePadding(look);
    const qreal glyph = tileGlyphSize(look);
    const qreal chevron = look.chevron ? (look.roomy ? 30 : 22) : 0;
    placement.glyph = QRectF(box.left() + padding, box.center().y() - glyph / 2, glyph, glyph);
    placement.chevron =
        QRectF(box.right() - padding - chevron, box.center().y() - chevron / 2, chevron, chevron);
    const qreal left = placement.glyph.right() + (look.tiny ? 6 : 12);
    qreal right = placement.chevron.left() - (look.chevron ? 8 : 0);
    if (look.titleWidth)
        right = std::min(right, left + *look.titleWidth);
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
    const qreal artLeft = tileLeft + pictureArtStart * width - 8;
    if (title.right() <= artLeft || ui::measureText(style, text).width() <= artLeft - title.left())
        return title;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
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
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    button->setSizePolicy(policy);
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
    setUpPressable(this, m_title, std::move(onPressed));
}

void HomeMenuTile::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleText(this, title);
    updateGeometry();
    update();
}

void HomeMenuTile::setMinHeight(qreal minHeight)
{
    if (minHeight == m_minHeight)
        return;
    m_minHeight = minHeight;
    updateGeometry();
    update();
}

void HomeMenuTile::setMaxTitleWidth(std::optional<qreal> maxTitleWidth)
{
    if (maxTitleWidth == m_maxTitleWidth)
        return;
    m_maxTitleWidth = maxTitleWidth;
    updateGeometry();
    update();
}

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
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const MenuTileLook tileLook = look(width());
    QPainterPath shape = ui::bevelPath(box, 10);
    painter.save();
    painter.setClipPath(shape);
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

qreal stripLabelHeight()
{
    return std::max(24.0, ui::lineHeightOf(ui::displayStyle(15, 700)) + 8);
}

} // namespace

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
    setAccessibleText(this, m_content.label + QStringLiteral(": ") + m_content.champion
                                + QStringLiteral(", ") + m_content.schoolNames
                                + QStringLiteral(". ") + m_content.changeDeck);
    updateGeometry();
    update();
}

void HomeDeckStrip::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    updateGeometry();
    update();
}

qreal HomeDeckStrip::cardWidth(qreal stripWidth) const
{
    if (m_wide)
        return stripWidth > 510 ? 84 : 59;
    return 37;
}

int HomeDeckStrip::heightForWidth(int width) const
{
    const qreal card = cardWidth(width) * 1.4;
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
    qreal x = box.left() + stripPadding + 4;
    const qreal centreY = box.center().y();
    const QPixmap frame = ui::images().pixmap(ui::pictures::inAssets(ui::pictures::cardFrame));
    for (int index = 0; index < m_content.schools.size(); ++index) {
        const QString &school = m_content.schools.at(index);
        painter.save();
        painter.translate(x + cardW / 2, centreY);
        painter.rotate(qRadiansToDegrees(index % 2 == 0 ? -0.12 : 0.1));
        const QRectF card(-cardW / 2, -cardH / 2, cardW, cardH);
        QPainterPath rounded;
        rounded.addRoundedRect(card, cardW * 0.08, cardW * 0.08);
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
        if (!emblem.isNull())
            ui::drawContain(painter, QRectF(-badge / 2, card.bottom() - badge * 0.75, badge, badge),
                            emblem);
        painter.restore();
        x += cardW * 0.82;
    }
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

HomeFooterButton::Placement HomeFooterButton::placement(QSizeF size) const
{
    const ui::TextStyle style = labelStyle();
    const QPointF centre(size.width() / 2, size.height() / 2);
    Placement place;
    if (m_upright) {
        // The icon over the label, both centred.
        const QSizeF text = ui::measureText(style, m_label, std::max(10.0, size.width() - 8));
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
    const qreal left = centre.x() - (m_iconSize + 4 + text.width()) / 2;
    place.icon = QRectF(left, centre.y() - m_iconSize / 2, m_iconSize, m_iconSize);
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
// HomeScreen

namespace {

// A thin gold rule between footer buttons, vertical or horizontal by its shape.
class FooterRule final : public QWidget
{
public:
    explicit FooterRule(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool vertical = height() > width();
        QLinearGradient fade(QPointF(0, 0), vertical ? QPointF(0, height()) : QPointF(width(), 0));
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(0.5, ui::withAlpha(ui::palette::gold, 0.8));
        fade.setColorAt(1, Qt::transparent);
        painter.fillRect(rect(), fade);
    }
};

} // namespace

HomeScreen::HomeScreen(std::shared_ptr<GameController> controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("home-screen"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("home-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab and the pad move between the menu's controls, never onto the scroll area itself.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("home-content"));
    m_scroll->setWidget(m_content);
    // The scroll area fills its widget by default; the cave behind the screen shows through.
    m_content->setAutoFillBackground(false);

    m_hero = new HomeHero(controller, m_content);
    m_strip = new HomeDeckStrip([this] { go(QStringLiteral("decks")); }, m_content);
    m_strip->setObjectName(QStringLiteral("home-deck"));

    const std::weak_ptr<GameController> weak = controller;
    ui::ButtonOptions primary;
    primary.primary = true;
    primary.expand = true;
    m_primary = new ui::OstleButton(
        QString(),
        [this, weak] {
            const auto game = weak.lock();
            if (!game || game->disposed())
                return;
            if (m_state.hasMatch) {
                arenaAction(
                    QStringLiteral("resume_match"),
                    [weak] {
                        if (const auto g = weak.lock(); g && !g->disposed())
                            detached::start(g->resume(), "resume");
                    },
                    false, true)();
            } else {
                arenaAction(
                    QStringLiteral("fight_bot"),
                    [weak] {
                        if (const auto g = weak.lock(); g && !g->disposed())
                            detached::start(g->quickBot(), "bot duel");
                    },
                    true, true)();
            }
        },
        primary, m_content);
    m_primary->setObjectName(QStringLiteral("home-bot"));

    const auto goGated = [this](QString label, QString screen, bool needsConnection) {
        return [this, label, screen, needsConnection] {
            arenaAction(
                label, [this, screen] { go(screen); }, false, needsConnection)();
        };
    };
    m_story = new HomeMenuTile(
        QString(), homeStoryPlate(), QStringLiteral("menu_book"),
        [this, weak] {
            const auto game = weak.lock();
            if (!game)
                return;
            const bool any = !game->completed().empty();
            arenaAction(
                any ? QStringLiteral("continue_story") : QStringLiteral("start_story"),
                [this] { go(QStringLiteral("story")); }, false, true)();
        },
        65, std::nullopt, m_content);
    m_story->setObjectName(QStringLiteral("home-story"));
    m_friend = new HomeMenuTile(QString(), homeFriendPlate(), QStringLiteral("group"),
                                goGated(QStringLiteral("invite"), QStringLiteral("friend"), true),
                                65, std::nullopt, m_content);
    m_friend->setObjectName(QStringLiteral("home-friend"));
    m_lobby =
        new HomeMenuTile(QString(), homeStoryPlate(), QStringLiteral("people"),
                         goGated(QStringLiteral("public_lobby"), QStringLiteral("lobbies"), true),
                         65, std::nullopt, m_content);
    m_lobby->setObjectName(QStringLiteral("home-lobbies"));
    m_ratings = new HomeFooterButton(
        QString(), QStringLiteral("emoji_events"), ui::palette::gold,
        goGated(QStringLiteral("ratings"), QStringLiteral("ratings"), true), m_content);
    m_ratings->setObjectName(QStringLiteral("home-ratings"));
    m_guide = new HomeFooterButton(
        QString(), QStringLiteral("menu_book"), std::nullopt,
        [this] { go(QStringLiteral("help")); }, m_content);
    m_guide->setObjectName(QStringLiteral("home-guide"));
    m_settings = new HomeFooterButton(
        QString(), QStringLiteral("settings"), std::nullopt,
        goGated(QStringLiteral("settings"), QStringLiteral("settings"), false), m_content);
    m_settings->setObjectName(QStringLiteral("home-settings"));
    for (QWidget *&rule : m_rules)
        rule = new FooterRule(m_content);
    m_loading = new ui::TextLabel(QString(), ui::displayStyle(20, 600), Qt::AlignCenter, m_content);
    m_loading->setObjectName(QStringLiteral("home-loading"));

    // Tab and the pad go through the menu from the top.
    setTabOrder(m_strip, m_primary);
    setTabOrder(m_primary, m_story);
    setTabOrder(m_story, m_friend);
    setTabOrder(m_friend, m_lobby);
    setTabOrder(m_lobby, m_ratings);
    setTabOrder(m_ratings, m_guide);
    setTabOrder(m_guide, m_settings);

    connect(controller.get(), &GameController::updated, this, &HomeScreen::refresh);
    connect(&ui::displaySettings(), &ui::DisplaySettings::changed, this, [this] {
        placeChildren();
        update();
    });
    m_state = read();
    // Everything differs from "nothing shown yet".
    State nothing;
    nothing.locale = QStringLiteral("-");
    nothing.hasMatch = !m_state.hasMatch;
    nothing.ready = !m_state.ready;
    nothing.deckId = QStringLiteral("-");
    apply(nothing);
}

QString HomeScreen::t(const char *key) const
{
    const auto game = m_controller.lock();
    return game ? game->t(QLatin1String(key)) : QString::fromLatin1(key);
}

void HomeScreen::go(const QString &screen)
{
    if (const auto game = m_controller.lock(); game && !game->disposed())
        game->go(screen);
}

std::function<void()> HomeScreen::arenaAction(QString labelKey, std::function<void()> action,
                                              bool blockedWhenQueued, bool needsConnection)
{
    const std::weak_ptr<GameController> weak = m_controller;
    ui::Gate gate = [weak, blockedWhenQueued, needsConnection]() -> std::optional<QString> {
        const auto game = weak.lock();
        if (!game || game->disposed())
            return QStringLiteral("home_action_pending");
        return arenaRefusal(
            {game->waiting(), game->busy(), game->ready(), game->error().has_value()},
            blockedWhenQueued, needsConnection);
    };
    const auto game = m_controller.lock();
    return ui::gatedAction(this, game ? ui::lookupOf(game) : ui::TextLookup(), std::move(labelKey),
                           std::move(gate), std::move(action));
}

HomeScreen::State HomeScreen::read() const
{
    State state;
    const auto game = m_controller.lock();
    if (!game)
        return state;
    state.ready = game->ready();
    state.hasMatch = game->presentation().snapshot.has_value() && !game->finished();
    state.deckId = game->deckId();
    state.locale = game->strings().locale();
    if (const auto entry = champion(*game, state.deckId))
        state.characterId = fields::textOrNumber(*entry, "character_id").value_or(QString());
    if (state.ready) {
        HomeDeckStrip::Content &strip = state.strip;
        strip.label = game->t(QStringLiteral("home_selected_deck"));
        strip.champion = championName(*game, state.deckId);
        strip.schools = ui::deckSchools(state.deckId);
        QStringList names;
        for (const QString &school : std::as_const(strip.schools))
            names.append(game->t(school));
        strip.schoolNames = names.join(QStringLiteral(" / "));
        strip.changeDeck = game->t(QStringLiteral("social.change_deck"));
    }
    return state;
}

void HomeScreen::refresh()
{
    State next = read();
    if (next == m_state)
        return;
    const State previous = std::exchange(m_state, std::move(next));
    ++m_changes;
    apply(previous);
}

void HomeScreen::apply(const State &previous)
{
    bool relayout = false;
    if (previous.locale != m_state.locale) {
        retranslate();
        relayout = true;
    }
    if (previous.hasMatch != m_state.hasMatch) {
        m_story->setVisible(!m_state.hasMatch);
        relayout = true;
    }
    if (previous.ready != m_state.ready) {
        m_strip->setVisible(m_state.ready);
        m_loading->setVisible(!m_state.ready);
        relayout = true;
    }
    if (previous.strip != m_state.strip) {
        m_strip->setContent(m_state.strip);
        relayout = true;
    }
    if (previous.deckId != m_state.deckId || previous.characterId != m_state.characterId)
        relayout = true;
    if (relayout)
        placeChildren();
}

void HomeScreen::retranslate()
{
    m_story->setTitle(t("home_campaign"));
    m_friend->setTitle(t("home_invite"));
    m_lobby->setTitle(t("home_public_lobby"));
    m_ratings->setLabel(t("ratings"));
    m_guide->setLabel(t("home_guide"));
    m_settings->setLabel(t("settings"));
    m_loading->setText(t("loading"));
}

void HomeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    placeChildren();
}

bool HomeScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport narrows when the scroll bar shows: place the menu for the width left.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize
        && m_content->width() != m_scroll->viewport()->width())
        placeChildren();
    return QWidget::eventFilter(watched, event);
}

void HomeScreen::placeChildren()
{
    ++m_layouts;
    const qreal textScale = ui::displaySettings().textScale();
    const qreal w = width();
    const qreal h = height();
    m_layout = homeLayout({w, h, textScale, m_state.locale});
    const HomeLayout &layout = m_layout;
    const bool hasMatch = m_state.hasMatch;

    // The primary button's look.
    const PrimaryButtonLook look = primaryButtonLook(layout, hasMatch, w);
    ui::ButtonOptions options;
    options.primary = true;
    options.expand = true;
    options.minHeight = look.minHeight;
    options.fontSize = look.fontSize;
    options.iconSize = look.iconSize;
    options.hPadding = look.hPadding;
    options.image = look.picture ? homeBattlePicture() : QString();
    options.contentEnd = look.contentEnd;
    options.icon =
        hasMatch ? QStringLiteral("play_circle_outline") : QStringLiteral("smart_toy_outlined");
    options.subtitle = hasMatch ? QString() : t("bot_mode");
    const QString label = hasMatch ? t("resume_match") : t("fight_bot");
    if (m_primary->label() != label)
        m_primary->setLabel(label);
    m_primary->setOptions(options);

    // Tiles and footer sizes.
    const qreal tileHeight = layout.large ? 119 : layout.wide ? 92 : 65;
    m_story->setMinHeight(tileHeight);
    m_friend->setMinHeight(tileHeight);
    m_friend->setMaxTitleWidth(m_state.locale == QLatin1String("en")
                                   ? std::optional<qreal>(135)
                                   : std::optional<qreal>(unlimitedTitle));
    m_lobby->setMinHeight(layout.large ? 117 : layout.wide ? 83 : 65);
    const qreal footerIcon = layout.large ? 57 : layout.wide ? 37 : 21;
    const qreal footerFont = layout.large ? 30 : layout.wide ? 23 : 19;
    for (HomeFooterButton *button : {m_ratings, m_guide, m_settings})
        button->setLook(footerIcon, footerFont, layout.uprightFooter);
    m_strip->setWide(layout.wide);

    // Space: the viewport's width, the content column centred in it.
    const qreal viewportWidth = m_scroll->viewport()->width();
    const qreal contentWidth =
        std::max(0.0, std::min(viewportWidth - 2 * sidePadding, layout.contentMaxWidth));
    const qreal left = (viewportWidth - contentWidth) / 2;
    const qreal top = layout.wide ? 8 : 10;

    qreal heroWidth = contentWidth;
    qreal menuLeft = left;
    qreal menuWidth = contentWidth;
    if (layout.wide) {
        // The logo overhangs the hero's right edge: the menu starts beyond it.
        const qreal gap = -heroPlacement(layout, 0).logoRight + 14;
        heroWidth = std::max(0.0, contentWidth - gap) * 42 / 100;
        menuLeft = left + heroWidth + gap;
        menuWidth = std::max(0.0, contentWidth - heroWidth - gap);
    }

    // The menu column's height at its width.
    const auto heightOf = [](QWidget *widget, qreal width) {
        return qreal(widget->hasHeightForWidth() ? widget->heightForWidth(qRound(width))
                                                 : widget->sizeHint().height());
    };
    qreal stripIndent = layout.large ? largeStripIndent : 0;
    stripIndent = std::min(stripIndent, menuWidth * 0.3);
    const qreal stripWidth = menuWidth - stripIndent;
    const qreal stripHeight = m_state.ready ? heightOf(m_strip, stripWidth) : 0;
    const qreal primaryHeight = std::max<qreal>(look.minHeight, m_primary->sizeHint().height());
    const bool storyShown = !hasMatch;
    const bool stacked = layout.stackedTiles && storyShown;
    const qreal tileWidth = storyShown && !stacked ? (menuWidth - tileGap) / 2 : menuWidth;
    const qreal storyHeight = storyShown ? heightOf(m_story, tileWidth) : 0;
    const qreal friendHeight = heightOf(m_friend, tileWidth);
    const qreal tilesHeight =
        stacked ? storyHeight + stackedTileGap + friendHeight : std::max(storyHeight, friendHeight);
    const qreal lobbyHeight = heightOf(m_lobby, menuWidth);
    QList<qreal> footerHeights;
    const QList<HomeFooterButton *> footer{m_ratings, m_guide, m_settings};
    const qreal footerShare = layout.stackedFooter ? menuWidth : (menuWidth - 2) / 3;
    for (HomeFooterButton *button : footer)
        footerHeights.append(heightOf(button, footerShare));
    const qreal footerHeight =
        layout.stackedFooter ? footerHeights[0] + footerHeights[1] + footerHeights[2] + 2
                             : *std::max_element(footerHeights.cbegin(), footerHeights.cend());
    const qreal loadingHeight = m_state.ready ? 0 : heightOf(m_loading, menuWidth) + menuGap;
    const qreal menuHeight = (m_state.ready ? stripHeight + menuGap : 0) + primaryHeight + menuGap
                             + tilesHeight + menuGap + lobbyHeight + footerGap + footerHeight
                             + loadingHeight;

    // The hero's box and the menu's top.
    const qreal heroHeight = layout.heroHeight;
    QRectF heroBox;
    qreal menuTop = 0;
    qreal contentHeight = 0;
    if (layout.wide) {
        const qreal rowHeight = std::max(heroHeight, menuHeight);
        const qreal rowTop = std::max(top, (h - rowHeight) / 2);
        heroBox = QRectF(left, rowTop + (rowHeight - heroHeight) / 2, heroWidth, heroHeight);
        menuTop = rowTop + (rowHeight - menuHeight) / 2;
        contentHeight = rowTop + rowHeight + top;
    } else {
        heroBox = QRectF(left, top, heroWidth, heroHeight);
        // The figure overhangs the hero's bottom; the menu starts below the hero.
        menuTop = heroBox.bottom() + 6;
        contentHeight = menuTop + menuHeight + 16;
    }

    // Place the menu.
    qreal y = menuTop;
    if (m_state.ready) {
        m_strip->setGeometry(
            QRectF(menuLeft + stripIndent, y, stripWidth, stripHeight).toAlignedRect());
        y += stripHeight + menuGap;
    }
    m_primary->setGeometry(QRectF(menuLeft, y, menuWidth, primaryHeight).toAlignedRect());
    y += primaryHeight + menuGap;
    if (stacked) {
        m_story->setGeometry(QRectF(menuLeft, y, menuWidth, storyHeight).toAlignedRect());
        m_friend->setGeometry(
            QRectF(menuLeft, y + storyHeight + stackedTileGap, menuWidth, friendHeight)
                .toAlignedRect());
    } else if (storyShown) {
        m_story->setGeometry(QRectF(menuLeft, y, tileWidth, tilesHeight).toAlignedRect());
        m_friend->setGeometry(
            QRectF(menuLeft + tileWidth + tileGap, y, tileWidth, tilesHeight).toAlignedRect());
    } else {
        m_friend->setGeometry(QRectF(menuLeft, y, menuWidth, tilesHeight).toAlignedRect());
    }
    y += tilesHeight + menuGap;
    m_lobby->setGeometry(QRectF(menuLeft, y, menuWidth, lobbyHeight).toAlignedRect());
    y += lobbyHeight + footerGap;
    if (layout.stackedFooter) {
        for (int index = 0; index < 3; ++index) {
            footer[index]->setGeometry(
                QRectF(menuLeft, y, menuWidth, footerHeights[index]).toAlignedRect());
            y += footerHeights[index];
            if (index < 2) {
                m_rules[index]->setGeometry(
                    QRectF(menuLeft + menuWidth * 0.2, y, menuWidth * 0.6, 1).toAlignedRect());
                y += 1;
            }
        }
    } else {
        for (int index = 0; index < 3; ++index) {
            const qreal x = menuLeft + index * (footerShare + 1);
            footer[index]->setGeometry(QRectF(x, y, footerShare, footerHeight).toAlignedRect());
            if (index < 2)
                m_rules[index]->setGeometry(
                    QRectF(x + footerShare, y + footerHeight * 0.2, 1, footerHeight * 0.6)
                        .toAlignedRect());
        }
        y += footerHeight;
    }
    if (!m_state.ready) {
        y += menuGap;
        m_loading->setGeometry(
            QRectF(menuLeft, y, menuWidth, loadingHeight - menuGap).toAlignedRect());
    }

    // The hero: the logo and the figure overhang it and lie under the menu.
    m_hero->place(heroBox, layout, m_state.deckId, m_state.characterId);
    m_hero->lower();

    // The content is as tall as what it holds, at least as tall as the window.
    const qreal lowest = std::max(qreal(m_hero->geometry().bottom()), contentHeight);
    m_content->resize(qRound(viewportWidth), qCeil(std::max(h, lowest)));
}

HomeHero::HomeHero(std::weak_ptr<GameController> controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
{
    setObjectName(QStringLiteral("home-hero"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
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
    const QRectF figure(heroBox.left() + placement.figureLeft,
                        heroBox.bottom() - placement.figureBottom - placement.figureSide,
                        placement.figureSide, placement.figureSide);
    const bool shown = !characterId.isEmpty() && figure.width() >= 1;
    const QRect area = (shown ? logo.united(figure) : logo).toAlignedRect();
    setGeometry(area);

    // No champion entry (or no room yet): no figure.
    const QString key = QStringLiteral("home-hero-") + deckId;
    const QString identity = key + QLatin1Char('/') + characterId;
    if (!shown) {
        if (m_figure)
            m_figure->deleteLater();
        m_figure = nullptr;
        m_figureKey.clear();
    } else if (!m_figure || m_figureKey != identity) {
        if (m_figure)
            m_figure->deleteLater();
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
        m_figure->show();
        m_figureKey = identity;
    }
    const QPoint origin = area.topLeft();
    m_logo->setGeometry(logo.toAlignedRect().translated(-origin));
    if (m_figure) {
        const QRect rect = figure.toAlignedRect();
        m_figure->setFixedSize(rect.size());
        m_figure->move(rect.topLeft() - origin);
        m_figure->lower();
    }
}

} // namespace screens

/*
 * Provides the buttons, headings, panel and page shell of the support screens. The shell owns a
 * back button, a logo and a title, and places them and its child by hand: a resize or a new title
 * runs place(), which asks supportHeaderLook whether the logo fits and whether the header is
 * stacked. The controller's updates refresh the back label, and the shell holds the controller
 * weakly. Buttons measure and paint from the same options, so sizes in contentSize, sizeHint and
 * paintEvent have to change together. Slate grounds come from the pixmap cache.
 */
#include "app/kit/support_chrome.h"

#include "app/core/controller.h"
#include "app/kit/accessible.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/kit/pictures.h"
#include "app/kit/slate.h"

#include <QAccessible>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPixmapCache>
#include <QRadialGradient>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace ui {

TextStyle supportType(qreal size, const QColor &color, bool italic)
{
    // Measuring and drawing both take their style from here; a separate style for one of them
    // would make labels miss their measured width.
    TextStyle style = displayStyle(size, 700, 1.06, color);
    style.italic = italic;
    return style;
}

namespace {

// Slate multiplied by tint over dark ink, clipped to a bevelled shape.
QPixmap bevelledSlate(QSizeF size, qreal radius, const QColor &tint, qreal ratio)
{
    return slatePlate(size, {SlateLook::Corners::Bevelled, radius, tint, palette::darkInk}, ratio);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pure rules

SupportHeaderLook supportHeaderLook(bool caveArt, bool stackedHeader, qreal pageHeight)
{
    SupportHeaderLook look;
    // The logo needs both the cave art and a page at least 530 high; at 529 it goes away.
    look.logo = caveArt && pageHeight >= 530;
    // Stacking depends on the logo, so a low page falls back to the single-row header even when
    // stacking was asked for.
    look.stacked = stackedHeader && look.logo;
    return look;
}

QString supportCavePicture(QSizeF page)
{
    // A square page counts as wide, because the tall picture needs a height strictly greater than
    // the width.
    return pictures::inAssets(page.height() > page.width() ? pictures::homeCaveTall
                                                           : pictures::homeCaveWide);
}

// ---------------------------------------------------------------------------------------------
// SupportButton

SupportButton::SupportButton(QString label, std::function<void()> onPressed,
                             SupportButtonOptions options, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(std::move(label))
    , m_options(std::move(options))
{
    // The accessible object asks the button for its selected state when queried, so it keeps no
    // copy that could go stale. The cast relies on the factory being registered for this type.
    registerAccessible<SupportButton>([](QObject *object) -> QAccessibleInterface * {
        auto *button = static_cast<SupportButton *>(object);
        return new SelectableButtonAccessible(
            button, [button] { return button->isSelected(); }, false);
    });
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(m_options.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  QSizePolicy::Fixed);
    if (!m_options.framed) {
        // The button takes ownership of the effect. Framed buttons go without this shadow.
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, qRound(0.54 * 255)));
        shadow->setOffset(0, 2);
        shadow->setBlurRadius(8);
        setGraphicsEffect(shadow);
    }
    // The handler is looked up at click time, so setOnPressed can replace it without a new
    // connection.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
    applyLabel();
    setOnPressed(std::move(onPressed));
}

void SupportButton::applyLabel()
{
    // An icon-only button never draws its label, so the accessible name is what still carries the
    // text.
    setAccessibleName(m_label);
    // Only the plain icon-only button explains itself with a tooltip.
    setToolTip(m_options.iconOnly && !m_options.framed ? m_label : QString());
}

void SupportButton::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    applyLabel();
    // The label's width feeds the size hint, so the layout has to ask again.
    updateGeometry();
    update();
}

void SupportButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    // Having a handler and being enabled are tied together: an empty function disables the button,
    // and a later setOnPressed with a real one overrides an earlier setEnabled(false).
    setEnabled(bool(m_onPressed));
}

void SupportButton::setIconName(const QString &icon)
{
    if (icon == m_options.icon)
        return;
    m_options.icon = icon;
    // Going from no icon to an icon, or back, changes the content width.
    updateGeometry();
    update();
}

void SupportButton::setSelected(bool selected)
{
    if (selected == m_options.selected)
        return;
    m_options.selected = selected;
    // The state object marks which flag changed, not its new value. The option is stored
    // beforehand so that a screen reader asking in response gets the new state.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

void SupportButton::setAccent(bool accent)
{
    if (accent == m_options.accent)
        return;
    // The accent changes colours alone, so a repaint is enough and the size hint stays valid.
    m_options.accent = accent;
    update();
}

qreal SupportButton::sidePadding() const
{
    // Icon-only wins over framed: such a button has 7 a side with or without the frame.
    return m_options.iconOnly ? 7 : m_options.framed ? 18 : 8;
}

// Adds up icon, label and chevron from left to right and takes the tallest as the height. An
// unframed row with icon and chevron comes to 17 + 5 + text + 22. paintEvent repeats these sizes,
// so a change here must be made there as well.
QSizeF SupportButton::contentSize() const
{
    const qreal iconSize = m_options.iconOnly ? 22 : 17;
    qreal width = 0;
    qreal height = 0;
    if (!m_options.icon.isEmpty()) {
        width += iconSize + (m_options.iconOnly ? 0 : 5);
        height = iconSize;
    }
    if (!m_options.iconOnly) {
        const QSizeF text = measureText(supportType(m_options.fontSize), m_label);
        width += text.width();
        height = std::max(height, text.height());
    }
    if (m_options.chevronRow) {
        const qreal chevron = m_options.framed ? 27 : 22;
        width += chevron;
        height = std::max(height, chevron);
    }
    return {width, height};
}

QSize SupportButton::sizeHint() const
{
    const QSizeF content = contentSize();
    // The set height is a minimum that tall text can exceed. With height 40 and content 20 high,
    // the result is 40, or 44 when framed.
    qreal height = std::max(m_options.height, content.height() + 8);
    if (m_options.framed)
        height = std::max(height, m_options.height + 4);
    qreal width = content.width() + 2 * sidePadding();
    // An icon-only button is at least as wide as it is high: 22 + 14 = 36 grows to 40 at height
    // 40. Others are at least 44 wide.
    width = m_options.iconOnly ? std::max(width, height) : std::max<qreal>(width, 44);
    return {qCeil(width), qCeil(height)};
}

QSize SupportButton::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    if (m_options.iconOnly)
        return hint;
    // A labelled button may shrink below its text, to 44 plus padding: 80 when framed and 60 when
    // not. Icon-only buttons keep their full hint.
    return {std::min(hint.width(), 44 + qCeil(2 * sidePadding())), hint.height()};
}

bool SupportButton::event(QEvent *event)
{
    // Hover and enabled state both change the drawing, so these events repaint before the base
    // class handles them.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave
        || event->type() == QEvent::EnabledChange)
        update();
    return QAbstractButton::event(event);
}

void SupportButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                           | QPainter::TextAntialiasing);
    const QRectF box = rect();
    const bool accent = m_options.accent;
    // The inset of 0.7 is half the 1.4 outline, so the stroke stays inside the widget instead of
    // being cut at its edge.
    const QPainterPath shape = bevelPath(box.adjusted(0.7, 0.7, -0.7, -0.7), 11);
    if (m_options.framed) {
        drawNineSlice(painter, box, images().pixmap(chrome::buttonSecondary),
                      chrome::buttonSecondaryCentre, 6);
    } else {
        painter.fillPath(shape, accent ? palette::accentFill : palette::plateFill);
        // Saving here confines the clip and the 0.45 opacity to the slate; otherwise the rim and
        // label would be clipped and faded too.
        painter.save();
        painter.setClipPath(shape);
        painter.setOpacity(0.45);
        painter.drawPixmap(box.topLeft(),
                           bevelledSlate(box.size(), 11,
                                         accent ? palette::accentSlate : palette::plateSlate,
                                         devicePixelRatioF()));
        painter.restore();
        painter.setPen(QPen(accent ? palette::accentRim : palette::gold, 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    // Being pressed wins over being hovered, and a disabled button shows neither.
    if (isEnabled() && (isDown() || underMouse()))
        painter.fillPath(shape, isDown() ? QColor(0, 0, 0, 50) : QColor(255, 236, 190, 24));
    if (m_options.selected) {
        painter.setPen(QPen(withAlpha(palette::gold, 0.9), 1));
        painter.setBrush(withAlpha(palette::gold, 0.12));
        painter.drawPath(bevelPath(box.adjusted(3, 3, -3, -3), 9));
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette::lightText, 2));
        // The selected state may have left a gold brush set, which would fill the focus ring.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(bevelPath(box.adjusted(2.5, 2.5, -2.5, -2.5), 9));
    }

    const qreal alpha = isEnabled() ? 1.0 : 0.45;
    const QColor textColour = withAlpha(m_options.color.value_or(palette::lightText), alpha);
    const QColor iconColour = withAlpha(palette::gold, alpha);
    const QColor chevronColour = withAlpha(m_options.color.value_or(palette::gold), alpha);
    const QRectF inner = box.adjusted(sidePadding(), 4, -sidePadding(), -4);
    const QSizeF content = contentSize();
    // In these two cases the content starts at the left padding and the label takes the spare
    // room; otherwise the whole group is centred.
    const bool fill = m_options.chevronRow || m_options.expand;
    // The lower bound of 0 keeps content wider than the button from starting left of the padding.
    qreal x = fill ? inner.left()
                   : inner.left() + std::max<qreal>(0, (inner.width() - content.width()) / 2);
    const qreal centreY = inner.center().y();
    const qreal iconSize = m_options.iconOnly ? 22 : 17;
    const qreal chevron = m_options.chevronRow ? (m_options.framed ? 27 : 22) : 0;
    if (!m_options.icon.isEmpty()) {
        paintGlyph(painter, QRectF(x, centreY - iconSize / 2, iconSize, iconSize), m_options.icon,
                   iconColour);
        x += iconSize + (m_options.iconOnly ? 0 : 5);
    }
    if (!m_options.iconOnly) {
        TextStyle style = supportType(m_options.fontSize, textColour);
        const qreal iconPart = m_options.icon.isEmpty() ? 0 : iconSize + 5;
        // A chevron row or a wide button gives the label the room up to the chevron; otherwise
        // the row is as wide as its content and centred.
        const qreal textWidth = std::max<qreal>(0, fill ? inner.right() - chevron - x
                                                        : content.width() - iconPart - chevron);
        const Qt::Alignment alignment =
            (m_options.chevronRow ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
        drawText(painter, QRectF(x, inner.top(), textWidth, inner.height()), style, m_label,
                 alignment, TextFit::SingleLine);
    }
    if (m_options.chevronRow) {
        paintPlainIcon(painter,
                       QRectF(inner.right() - chevron, centreY - chevron / 2, chevron, chevron),
                       QStringLiteral("chevron_right"), chevronColour);
    }
}

// ---------------------------------------------------------------------------------------------
// SupportRule and SupportHeading

SupportRule::SupportRule(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    // The line ignores the mouse, so clicks on it reach the widget behind.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SupportRule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), withAlpha(palette::gold, 0.42));
}

SupportHeading::SupportHeading(QString text, QWidget *parent)
    : QWidget(parent)
{
    m_label =
        new TextLabel(std::move(text), supportType(22), Qt::AlignLeft | Qt::AlignVCenter, this);
    m_label->setHeading(true);
    m_rule = new SupportRule(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The label can wrap, so the height follows from the width and layouts have to call
    // heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SupportHeading::setText(const QString &text)
{
    m_label->setText(text);
    updateGeometry();
    // New text may leave the heading's size unchanged, and then no resize event would move the
    // rule to the label's new end.
    place();
}

QString SupportHeading::text() const
{
    return m_label->text();
}

int SupportHeading::heightForWidth(int width) const
{
    // The label may use three quarters of the width, the same share as in place(): at 400 it wraps
    // within 300. The height never drops below 1.
    return std::max(1, m_label->heightForWidth(qFloor(0.75 * width)));
}

QSize SupportHeading::sizeHint() const
{
    const QSize label = m_label->sizeHint();
    // Dividing by 0.75 reverses that share: a label 90 wide asks for 120, of which it gets 90
    // again.
    return {qCeil(label.width() / 0.75), heightForWidth(qCeil(label.width() / 0.75))};
}

void SupportHeading::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void SupportHeading::place()
{
    const int limit = qFloor(0.75 * width());
    const int natural = qCeil(measureText(supportType(22), m_label->text()).width());
    // Short text keeps its natural width so that the rule starts right after it. At width 400,
    // text of 120 puts the rule at 129 with length 271; text of 350 is held to 300 and the rule
    // starts at 309.
    const int labelWidth = std::min(limit, natural);
    m_label->setGeometry(0, 0, labelWidth, height());
    const int ruleLeft = labelWidth + 9;
    m_rule->setGeometry(ruleLeft, height() / 2, std::max(0, width() - ruleLeft), 1);
}

// ---------------------------------------------------------------------------------------------
// SupportPanel

SupportPanel::SupportPanel(QWidget *child, QMargins padding, QColor tint, QWidget *parent)
    : Frame(child, slabFrame(padding, std::move(tint)), parent)
{}

// ---------------------------------------------------------------------------------------------
// SupportScreen

SupportScreen::SupportScreen(std::shared_ptr<GameController> controller, QString title,
                             QWidget *child, SupportScreenOptions options, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_options(std::move(options))
    , m_child(child)
{
    setObjectName(QStringLiteral("support-screen"));
    SupportButtonOptions back;
    back.icon = QStringLiteral("arrow_back");
    back.iconOnly = true;
    back.fontSize = 20;
    back.height = m_options.backHeight;
    // The back handler holds the controller weakly, so the page does not keep it alive.
    const std::weak_ptr<GameController> weak = controller;
    std::function<void()> onBack = m_options.onBack;
    // A handler given in the options replaces the default, which goes home and does nothing once
    // the controller is gone or disposed.
    if (!onBack) {
        onBack = [weak] {
            if (const auto game = weak.lock(); game && !game->disposed())
                game->go(QStringLiteral("home"));
        };
    }
    m_back = new SupportButton(controller ? controller->t(QStringLiteral("back")) : QString(),
                               std::move(onBack), back, this);
    m_back->setObjectName(QStringLiteral("support-back"));
    m_logo = new GameLogo(m_options.logoHeight, this);
    m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The stacked header's title has the roomier spacing.
    m_title =
        new ParchmentTitle(std::move(title), m_options.titleSize, !headerLook().stacked, this);
    m_title->setObjectName(QStringLiteral("support-title"));
    m_title->setHeading(true);
    if (child)
        child->setParent(this);
    if (controller)
        connect(controller.get(), &GameController::updated, this, &SupportScreen::refresh);
}

void SupportScreen::setTitle(const QString &title)
{
    if (title == m_title->text())
        return;
    m_title->setText(title);
    // A different title can need a different height, which moves the child below it.
    place();
}

void SupportScreen::refresh()
{
    const auto game = m_controller.lock();
    // setLabel ignores an unchanged text, so frequent updates cause no repaint. The button is
    // icon-only, so its width does not depend on the text and the header needs no new placement.
    if (game)
        m_back->setLabel(game->t(QStringLiteral("back")));
}

SupportHeaderLook SupportScreen::headerLook() const
{
    return supportHeaderLook(m_options.caveArt, m_options.stackedHeader, height());
}

QString SupportScreen::cavePicture() const
{
    // An empty name stands for no cave art, and the painting then skips the picture.
    return m_options.caveArt ? supportCavePicture(size()) : QString();
}

void SupportScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    // The slate and cave only change with the size: kept as one picture per size.
    const qreal ratio = devicePixelRatioF();
    const QPixmap slate = images().pixmap(chrome::slateTile);
    const QString cave = cavePicture();
    const QPixmap cavePixmap = cave.isEmpty() ? QPixmap() : images().pixmap(cave);
    // Nothing in the key names the screen, so pages with the same size, ratio and pictures share
    // one entry. The pictures' cache keys make a changed slate or cave miss the old entry.
    const QString key = QStringLiteral("supportpage:%1x%2:%3:%4:%5")
                            .arg(qRound(box.width() * ratio))
                            .arg(qRound(box.height() * ratio))
                            .arg(slate.cacheKey())
                            .arg(cavePixmap.cacheKey())
                            .arg(ratio);
    QPixmap page;
    if (!QPixmapCache::find(key, &page)) {
        QImage canvas((box.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        {
            QPainter fill(&canvas);
            fill.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            const QRectF local(QPointF(0, 0), box.size());
            // The order matters: slate first, the cave over it, and the shade last so that it
            // darkens both.
            paintSlate(fill, local, palette::pageSlate, palette::darkInk);
            if (!cavePixmap.isNull())
                drawCover(fill, local, cavePixmap, Qt::AlignCenter);
            // The shade spreads from the middle of the top edge. On a 400 by 800 page the radius
            // is 416: it is clear at 208 and darkest from 416 on, because a gradient continues its
            // last colour past the radius.
            const qreal radius = 1.04 * std::min(local.width(), local.height());
            QRadialGradient shade(QPointF(local.center().x(), 0), radius);
            shade.setColorAt(0, withAlpha(palette::shadeViolet, 0.38));
            shade.setColorAt(0.5, Qt::transparent);
            shade.setColorAt(1, withAlpha(palette::darkInk, 0.78));
            fill.fillRect(local, shade);
        }
        page = QPixmap::fromImage(canvas);
        QPixmapCache::insert(key, page);
    }
    painter.drawPixmap(box.topLeft(), page);
}

void SupportScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The spacing is set before place(), which asks the title for its height.
    m_title->setCompact(!headerLook().stacked);
    place();
}

void SupportScreen::place()
{
    if (!m_title || !m_back)
        return;
    const SupportHeaderLook look = headerLook();
    // The column is capped and centred: a width of 1000 with a maximum of 600 starts at 200.
    const qreal pageWidth = std::min<qreal>(width(), m_options.maxWidth);
    const qreal left = (width() - pageWidth) / 2;
    const QSize back = m_back->sizeHint();
    const QSize logo = m_logo->sizeHint();
    m_logo->setVisible(look.logo);
    qreal y = 8;
    // Stacked: logo and back button share a line as high as the taller one, and the title goes
    // below. With a logo 60 high and a back button 44 high, the button sits at 8 + 8 = 16 and the
    // title starts at 68.
    if (look.stacked) {
        const qreal line = std::max<qreal>(logo.height(), back.height());
        m_logo->setGeometry(qRound(left + (pageWidth - logo.width()) / 2),
                            qRound(y + (line - logo.height()) / 2), logo.width(), logo.height());
        m_back->setGeometry(qRound(left + 10), qRound(y + (line - back.height()) / 2), back.width(),
                            back.height());
        y += line;
        const qreal titleWidth = std::min<qreal>(460, pageWidth);
        const int titleHeight = m_title->heightForWidth(qRound(titleWidth));
        m_title->setGeometry(qRound(left + (pageWidth - titleWidth) / 2), qRound(y),
                             qRound(titleWidth), titleHeight);
        y += titleHeight + 8;
    } else {
        // Unstacked, the logo takes a line of its own above the row with the back button and
        // title.
        if (look.logo) {
            m_logo->setGeometry(qRound(left + (pageWidth - logo.width()) / 2), qRound(y),
                                logo.width(), logo.height());
            y += logo.height();
        }
        // Room equal to the back button's share is kept free on the right, so the title is centred
        // on the column and not on what is left beside the button. With column 600, back 44 and
        // title 300, room is 496 and the title starts at 52 + 98 = 150, its middle at 300.
        const qreal trailing = m_options.backHeight + 8;
        const qreal room = std::max<qreal>(0, pageWidth - back.width() - 8 - trailing);
        const qreal titleWidth = std::min<qreal>(m_options.titleMaxWidth, room);
        const int titleHeight = m_title->heightForWidth(qRound(titleWidth));
        // The row takes the taller of button and title, and both are centred in it, so a wrapped
        // title does not leave the button at the top.
        const qreal row = std::max<qreal>(back.height(), titleHeight);
        m_back->setGeometry(qRound(left), qRound(y + (row - back.height()) / 2), back.width(),
                            back.height());
        const qreal titleLeft = left + back.width() + 8 + (room - titleWidth) / 2;
        m_title->setGeometry(qRound(titleLeft), qRound(y + (row - titleHeight) / 2),
                             qRound(titleWidth), titleHeight);
        y += row + 8;
    }
    // The child gets the full column width and the height left below the header; on a very low
    // page that height stops at 0 instead of going negative.
    if (m_child) {
        m_child->setGeometry(qRound(left), qRound(y), qRound(pageWidth),
                             std::max(0, height() - qRound(y)));
        m_child->show();
    }
}

} // namespace ui

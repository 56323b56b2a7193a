/*
 * Draws the slate-and-gold pieces of the support pages (button, rule, heading, panel, champion
 * panel, whole page) and sets their geometry by hand. Small functions of size, language and text
 * scale choose the look, and the widgets ask them again at layout and paint time, so a resize
 * needs no stored mode. The champion panel copies what its model reports into members in read(),
 * and its body measures, places and paints from those members. refresh() compares fresh values
 * with the stored ones before it repeats that work. The page builds its back button and logo
 * before its title, because setting the title already lays out the header.
 */
#include "app/screens/support_chrome.h"

#include "app/core/controller.h"
#include "app/kit/accessible.h"
#include "app/kit/bindings.h"
#include "app/kit/cards.h"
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
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace support_chrome {

// Measuring and painting both take their style from here, so a size measured with it fits the text
// drawn later. Change weight or spacing here rather than at one call, or the measured boxes and
// the painted words drift apart.
ui::TextStyle supportType(qreal size, const QColor &color, bool italic)
{
    ui::TextStyle style = ui::displayStyle(size, 700, 1.06, color);
    style.italic = italic;
    return style;
}

} // namespace support_chrome

namespace screens {

using support_chrome::supportType;

namespace {

// Text scale comparisons allow for the rounding of the factor itself.
constexpr qreal textEpsilon = 1e-9;
// Each of these colours has full alpha (0xFF). Where translucency is wanted the painting code adds
// it, as with the 0.45 opacity of the button's slate or the 0.38 of the page's violet shade.
const QColor pageSlateTint = QColor::fromRgba(0xFF747086);
const QColor shadeViolet = QColor::fromRgba(0xFF322151);
const QColor accentRim = QColor::fromRgba(0xFFEDAC62);
const QColor plainFill = QColor::fromRgba(0xFF151A24);
const QColor accentFill = QColor::fromRgba(0xFF4B1E72);
const QColor plainSlate = QColor::fromRgba(0xFF718099);
const QColor accentSlate = QColor::fromRgba(0xFF883BAF);

// A parchment title: a page heading when the support page marked it so (read each time, since
// the mark may come after the interface was made).
class TitleAccessible final : public QAccessibleWidget
{
public:
    explicit TitleAccessible(QWidget *title)
        : QAccessibleWidget(title, QAccessible::Client)
    {}
    // A title without the property reports Client, so parchment titles used outside a support page
    // are not announced as headings.
    QAccessible::Role role() const override
    {
        return widget()->property("supportHeading").toBool() ? QAccessible::Heading
                                                             : QAccessible::Client;
    }
};

// Runs for every SupportButton and SupportScreen that is constructed, so registering the same
// class name again has to be harmless. The factories are keyed by class name, and their
// static_casts hold only while each string names the very type that is cast to.
void installSupportAccessibility()
{
    ui::registerAccessible(QStringLiteral("screens::SupportButton"),
                           [](QObject *object) -> QAccessibleInterface * {
                               auto *button = static_cast<SupportButton *>(object);
                               // The button is asked through a callback, so the interface reports
                               // the selection of the moment and keeps no copy that could go
                               // stale.
                               return new ui::SelectableButtonAccessible(
                                   button, [button] { return button->isSelected(); }, false);
                           });
    ui::registerAccessible(QStringLiteral("ui::ParchmentTitle"),
                           [](QObject *object) -> QAccessibleInterface * {
                               return new TitleAccessible(static_cast<QWidget *>(object));
                           });
}

// Slate multiplied by tint over dark ink, clipped to a bevelled shape.
QPixmap bevelledSlate(QSizeF size, qreal radius, const QColor &tint, qreal ratio)
{
    return ui::slatePlate(
        size, {ui::SlateLook::Corners::Bevelled, radius, tint, ui::palette::darkInk}, ratio);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pure rules

SupportHeaderLook supportHeaderLook(bool caveArt, bool stackedHeader, qreal pageHeight)
{
    // The stacked header depends on the logo, since its first line is the logo with the back
    // button beside it. A cave page 529 high with stackedHeader set gets neither; at 530 it gets
    // both.
    SupportHeaderLook look;
    look.logo = caveArt && pageHeight >= 530;
    look.stacked = stackedHeader && look.logo;
    return look;
}

QString supportCavePicture(QSizeF page)
{
    // A square page counts as wide, because only a strictly greater height picks the tall picture.
    return ui::pictures::inAssets(page.height() > page.width() ? ui::pictures::homeCaveTall
                                                               : ui::pictures::homeCaveWide);
}

SupportChampionLook supportChampionLook(qreal width, bool change, const QString &language,
                                        qreal textScale)
{
    SupportChampionLook look;
    // With a change button the figure takes 27% of the width, otherwise 54%, kept within 66 to 138
    // or 66 to 195. At width 400 that gives 108 with the button, while without it 216 is cut to
    // 195.
    look.figure = std::clamp<qreal>(change ? 0.27 * width : 0.54 * width, 66, change ? 138 : 195);
    // The button joins the schools line only if at least 245 remains beside the figure, the
    // language is English and the size 19 text of both scales to no more than 21. At width 400
    // with the button, 292 remains, so a text scale of 1.1 (20.9) keeps it inline and 1.2 (22.8)
    // moves it below.
    look.inlineButton = change && width - look.figure >= 245 && language == QLatin1String("en")
                        && 19 * textScale <= 21 + textEpsilon;
    return look;
}

// ---------------------------------------------------------------------------------------------
// SupportButton

SupportButton::SupportButton(QString label, std::function<void()> onPressed,
                             SupportButtonOptions options, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(std::move(label))
    , m_options(std::move(options))
{
    installSupportAccessibility();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(m_options.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  QSizePolicy::Fixed);
    if (!m_options.framed) {
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, qRound(0.54 * 255)));
        shadow->setOffset(0, 2);
        shadow->setBlurRadius(8);
        setGraphicsEffect(shadow);
    }
    // The handler is looked up at click time, so setOnPressed() can swap it without touching this
    // connection.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
    applyLabel();
    // Comes last because it also sets the enabled state: a button constructed without a handler
    // starts disabled.
    setOnPressed(std::move(onPressed));
}

void SupportButton::applyLabel()
{
    // Set even for an icon-only button, whose label is never painted; this is how assistive tools
    // learn what it does.
    setAccessibleName(m_label);
    // Only the plain icon-only button explains itself with a tooltip.
    setToolTip(m_options.iconOnly && !m_options.framed ? m_label : QString());
}

void SupportButton::setLabel(const QString &label)
{
    // Owners pass the label again on every refresh, so an unchanged text must not cause a new
    // layout.
    if (label == m_label)
        return;
    m_label = label;
    applyLabel();
    // The size hint is measured from the label, so the parent layout has to ask for it again; a
    // parent that places the button by hand must do so itself.
    updateGeometry();
    update();
}

void SupportButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    // Being enabled means having a handler, so an empty function greys the button out. A direct
    // setEnabled() call lasts only until the next call here.
    setEnabled(bool(m_onPressed));
}

void SupportButton::setSelected(bool selected)
{
    if (selected == m_options.selected)
        return;
    // The new value is stored before the event goes out, since a listener may read isSelected()
    // back at once. The state in the event marks which flag changed, not its new value.
    m_options.selected = selected;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

qreal SupportButton::sidePadding() const
{
    return m_options.iconOnly ? 7 : m_options.framed ? 18 : 8;
}

// Adds up the same parts that paintEvent() lays out: icon, a gap of 5 unless icon-only, label,
// chevron. The icon sizes (22 or 17) and chevron sizes (27 or 22) appear in both places and must
// be changed together, or the label is cut off or sits off centre.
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
        const QSizeF text = ui::measureText(supportType(m_options.fontSize), m_label);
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
    // The 8 added to the content is the 4 that paintEvent() leaves above and below it. Large text
    // therefore makes the button taller than the requested height instead of being clipped.
    qreal height = std::max(m_options.height, content.height() + 8);
    if (m_options.framed)
        height = std::max(height, m_options.height + 4);
    qreal width = content.width() + 2 * sidePadding();
    // An icon-only button is at least as wide as it is high. For height 44 the icon and padding
    // need just 22 + 14 = 36, so it becomes 44 by 44. Other buttons are never narrower than 44.
    width = m_options.iconOnly ? std::max(width, height) : std::max<qreal>(width, 44);
    return {qCeil(width), qCeil(height)};
}

QSize SupportButton::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    if (m_options.iconOnly)
        return hint;
    // A labelled button may shrink to 44 plus its padding, which is 80 when framed and 60 when
    // plain, and the label then has to fit in what is left. A hint already below that stays as it
    // is.
    return {std::min(hint.width(), 44 + qCeil(2 * sidePadding())), hint.height()};
}

bool SupportButton::event(QEvent *event)
{
    // The hover events arrive because the constructor sets WA_Hover. Painting reads underMouse()
    // and isEnabled(), so each of these changes needs a repaint.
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
    // The inset of 0.7 is half the 1.4 pen used for the rim, so the stroke stays inside the widget
    // and its outer edge is not cut off.
    const QPainterPath shape = ui::bevelPath(box.adjusted(0.7, 0.7, -0.7, -0.7), 11);
    if (m_options.framed) {
        ui::drawNineSlice(painter, box, ui::images().pixmap(ui::chrome::buttonSecondary),
                          ui::chrome::buttonSecondaryCentre, 6);
    } else {
        painter.fillPath(shape, accent ? accentFill : plainFill);
        painter.save();
        painter.setClipPath(shape);
        painter.setOpacity(0.45);
        painter.drawPixmap(
            box.topLeft(),
            bevelledSlate(box.size(), 11, accent ? accentSlate : plainSlate, devicePixelRatioF()));
        painter.restore();
        painter.setPen(QPen(accent ? accentRim : ui::palette::gold, 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    if (isEnabled() && (isDown() || underMouse()))
        painter.fillPath(shape, isDown() ? QColor(0, 0, 0, 50) : QColor(255, 236, 190, 24));
    if (m_options.selected) {
        painter.setPen(QPen(ui::withAlpha(ui::palette::gold, 0.9), 1));
        painter.setBrush(ui::withAlpha(ui::palette::gold, 0.12));
        painter.drawPath(ui::bevelPath(box.adjusted(3, 3, -3, -3), 9));
    }
    // Drawn after the hover and selection layers so that the focus ring stays visible on a
    // selected or pressed button.
    if (hasFocus()) {
        painter.setPen(QPen(ui::palette::lightText, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ui::bevelPath(box.adjusted(2.5, 2.5, -2.5, -2.5), 9));
    }

    const qreal alpha = isEnabled() ? 1.0 : 0.45;
    const QColor textColour =
        ui::withAlpha(m_options.color.value_or(ui::palette::lightText), alpha);
    const QColor iconColour = ui::withAlpha(ui::palette::gold, alpha);
    const QColor chevronColour = ui::withAlpha(m_options.color.value_or(ui::palette::gold), alpha);
    const QRectF inner = box.adjusted(sidePadding(), 4, -sidePadding(), -4);
    const QSizeF content = contentSize();
    // Chevron rows and expanding buttons use the full inner width and start at its left edge.
    // Otherwise the content is centred, and the max with 0 keeps content that is too wide starting
    // at the left padding instead of running out on both sides.
    const bool fill = m_options.chevronRow || m_options.expand;
    qreal x = fill ? inner.left()
                   : inner.left() + std::max<qreal>(0, (inner.width() - content.width()) / 2);
    const qreal centreY = inner.center().y();
    const qreal iconSize = m_options.iconOnly ? 22 : 17;
    const qreal chevron = m_options.chevronRow ? (m_options.framed ? 27 : 22) : 0;
    if (!m_options.icon.isEmpty()) {
        ui::paintGlyph(painter, QRectF(x, centreY - iconSize / 2, iconSize, iconSize),
                       m_options.icon, iconColour);
        x += iconSize + (m_options.iconOnly ? 0 : 5);
    }
    if (!m_options.iconOnly) {
        ui::TextStyle style = supportType(m_options.fontSize, textColour);
        const qreal iconPart = m_options.icon.isEmpty() ? 0 : iconSize + 5;
        // A chevron row or a wide button gives the label the room up to the chevron; otherwise
        // the row is as wide as its content and centred.
        const qreal textWidth = std::max<qreal>(0, fill ? inner.right() - chevron - x
                                                        : content.width() - iconPart - chevron);
        const Qt::Alignment alignment =
            (m_options.chevronRow ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
        ui::drawText(painter, QRectF(x, inner.top(), textWidth, inner.height()), style, m_label,
                     alignment, ui::TextFit::SingleLine);
    }
    if (m_options.chevronRow) {
        ui::paintPlainIcon(painter,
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
    // The rule is decoration, so clicks on it go through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SupportRule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::withAlpha(ui::palette::gold, 0.42));
}

SupportHeading::SupportHeading(QString text, QWidget *parent)
    : QWidget(parent)
{
    m_label =
        new ui::TextLabel(std::move(text), supportType(22), Qt::AlignLeft | Qt::AlignVCenter, this);
    m_label->setHeading(true);
    m_rule = new SupportRule(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// place() is called directly because a new text of the same height causes no resize event, yet the
// rule must move to the label's new end.
void SupportHeading::setText(const QString &text)
{
    m_label->setText(text);
    updateGeometry();
    place();
}

QString SupportHeading::text() const
{
    return m_label->text();
}

int SupportHeading::heightForWidth(int width) const
{
    // The label may use at most three quarters of the width, so its height is that of the text
    // wrapped to this share; place() applies the same limit. The minimum of 1 keeps an empty
    // heading from vanishing and leaves a row for the rule.
    return std::max(1, m_label->heightForWidth(qFloor(0.75 * width)));
}

QSize SupportHeading::sizeHint() const
{
    const QSize label = m_label->sizeHint();
    // Reverses the 0.75 share: a label 150 wide asks for 200, of which it may then use 150 without
    // wrapping.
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
    // Measured with the style the label was built with in the constructor; the two sizes of 22
    // must stay equal. In a heading 400 wide, a text 120 wide keeps 120, and the rule runs from
    // 129 to the right edge. A text of 350 is held to 300 and wraps.
    const int natural = qCeil(ui::measureText(supportType(22), m_label->text()).width());
    const int labelWidth = std::min(limit, natural);
    m_label->setGeometry(0, 0, labelWidth, height());
    const int ruleLeft = labelWidth + 9;
    m_rule->setGeometry(ruleLeft, height() / 2, std::max(0, width() - ruleLeft), 1);
}

// ---------------------------------------------------------------------------------------------
// SupportPanel

// The thin frame, drawn over the child; it takes no input.
class SupportPanel::Border final : public QWidget
{
public:
    explicit Border(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        ui::drawThinFrame(painter, rect(), 8);
    }
};

SupportPanel::SupportPanel(QWidget *child, QMargins padding, QColor tint, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_tint(std::move(tint))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    // The layout takes the child over as a child of this panel, whatever parent it had before. A
    // null child is allowed and leaves an empty slab.
    if (child)
        layout->addWidget(child);
    // The frame is kept out of the layout because it has to cover the padding as well;
    // resizeEvent() therefore sizes it by hand and keeps it on top.
    m_border = new Border(this);
    m_border->raise();
}

void SupportPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_border->setGeometry(rect());
    m_border->raise();
}

void SupportPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The slate is inset so that its edges stay under the frame drawn over it. A panel no wider
    // than 10 or no higher than 16 has no slab left, and nothing is drawn.
    const QRectF slab = QRectF(rect()).adjusted(5, 8, -5, -8);
    if (slab.isEmpty())
        return;
    painter.drawPixmap(slab.topLeft(), bevelledSlate(slab.size(), 14, m_tint, devicePixelRatioF()));
}

// ---------------------------------------------------------------------------------------------
// SupportChampion

namespace {

// These margins are used twice, as the panel's padding and in heightForWidth(). They must come
// from the same constants, or the height reported no longer matches the width the body really
// gets.
constexpr int championLeft = 12;
constexpr int championTop = 8;
constexpr int championRight = 18;
constexpr int championBottom = 12;

// Paints the deck's school cards into a box s wide and 0.87 s high: the first turned left at the
// box's left, the others turned right at its right.
void paintSchoolCards(QPainter &painter, const QRectF &box, qreal s, const QStringList &schools)
{
    const QSizeF card(0.52 * s, 0.77 * s);
    for (int index = 0; index < schools.size(); ++index) {
        const QString &school = schools[index];
        const bool first = index == 0;
        // With s = 100 each card is 52 by 77, the first from 0 to 52 and the next from 48 to 100,
        // so they overlap by 4 before turning, with the later one on top. Any third card would
        // land exactly on the second.
        const qreal left = first ? box.left() : box.right() - card.width();
        const QRectF face(QPointF(left, box.center().y() - card.height() / 2), card);
        painter.save();
        // Moving the origin to the card's centre and back makes it turn about its own middle. The
        // angles are radians, about 8.6 degrees to the left and 8 to the right.
        painter.translate(face.center());
        painter.rotate(qRadiansToDegrees(first ? -0.15 : 0.14));
        painter.translate(-face.center());
        const QRectF art = face.adjusted(5, 5, -5, -5);
        // The school name comes from the deck id and becomes part of a picture path, so it is
        // checked first. A rejected name or a missing picture costs only the art; the frame and
        // the emblem are still drawn.
        if (ui::isSafeName(school)) {
            const QPixmap picture =
                ui::images().pixmap(ui::pictures::inAssets(ui::pictures::cardArt(school, 1)));
            if (!picture.isNull()) {
                painter.save();
                painter.setClipPath(ui::bevelPath(art, 6));
                ui::drawCover(painter, art, picture, Qt::AlignCenter);
                painter.restore();
            }
        }
        const QPixmap frame = ui::images().pixmap(ui::pictures::inAssets(ui::pictures::cardFrame));
        if (!frame.isNull())
            painter.drawPixmap(face, frame, QRectF(frame.rect()));
        const qreal badge = 0.3 * s;
        ui::drawContain(painter,
                        QRectF(face.center().x() - badge / 2, face.bottom() - badge, badge, badge),
                        ui::images().pixmap(ui::schoolEmblem(school)));
        painter.restore();
    }
}

} // namespace

// The panel's content: figure, texts and the change button, placed by hand.
class SupportChampion::Body final : public QWidget
{
public:
    explicit Body(SupportChampion *owner)
        : m_owner(owner)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    struct Placement
    {
        SupportChampionLook look;
        QRectF figure;
        QRectF label;
        QRectF name;
        QRectF schools;
        QRectF button;
        qreal height = 0;
    };

    // Works out every box for a given width without changing anything. Height, child geometry,
    // painting and look() all go through it, so they agree as long as no measuring is done
    // elsewhere. At width 440 with the change button, English and text scale 1, the figure is
    // 118.8, the texts start at 128.8 and the column is 311.2 wide. The boxes are first stacked
    // from 0 and then shifted together.
    Placement placement(qreal width) const
    {
        Placement p;
        const bool change = bool(m_owner->m_onChangeDeck);
        p.look = supportChampionLook(width, change, m_owner->m_language,
                                     ui::displaySettings().textScale());
        const qreal s = p.look.figure;
        // The school cards stand in for a figure only when the deck can be changed and the figure
        // variant was not asked for. place() and paintEvent() repeat this test, and the three must
        // agree.
        const bool cards = change && !m_owner->m_figureVariant;
        const QSizeF figure(s, cards ? 0.87 * s : s);
        const qreal left = s + 10;
        const qreal column = std::max<qreal>(0, width - left);
        const QSize button = m_owner->m_change ? m_owner->m_change->sizeHint() : QSize();
        qreal y = 0;
        if (change) {
            const qreal h =
                ui::measureText(labelStyle(), m_owner->t(QStringLiteral("social.selected_deck")),
                                column)
                    .height();
            p.label = QRectF(left, y, column, h);
            y += h;
        }
        const qreal nameHeight = ui::measureText(nameStyle(), m_owner->m_name, column).height();
        p.name = QRectF(left, y, column, nameHeight);
        y += nameHeight + 2;
        if (change && p.look.inlineButton) {
            // The button takes its width first and the schools wrap in the rest, less a gap of 6.
            // The row is as high as the taller of the two, and each is centred in it.
            const qreal buttonWidth = std::min<qreal>(button.width(), column);
            const qreal textWidth = std::max<qreal>(0, column - buttonWidth - 6);
            const qreal textHeight =
                ui::measureText(schoolsStyle(), m_owner->m_schoolsLine, textWidth).height();
            const qreal row = std::max<qreal>(textHeight, button.height());
            p.schools = QRectF(left, y + (row - textHeight) / 2, textWidth, textHeight);
            p.button = QRectF(left + column - buttonWidth, y + (row - button.height()) / 2,
                              buttonWidth, button.height());
            y += row;
        } else {
            const qreal textHeight =
                ui::measureText(schoolsStyle(), m_owner->m_schoolsLine, column).height();
            p.schools = QRectF(left, y, column, textHeight);
            y += textHeight;
            if (change) {
                y += 4;
                const qreal buttonWidth = std::min<qreal>(button.width(), column);
                p.button = QRectF(left + column - buttonWidth, y, buttonWidth, button.height());
                y += button.height();
            }
        }
        p.height = std::max(y, figure.height());
        // The row centres the figure and the column on each other.
        const qreal shift = (p.height - y) / 2;
        for (QRectF *box : {&p.label, &p.name, &p.schools, &p.button})
            box->translate(0, shift);
        p.figure = QRectF(QPointF(0, (p.height - figure.height()) / 2), figure);
        return p;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return qCeil(placement(width).height); }
    QSize sizeHint() const override { return {440, heightForWidth(440)}; }

    // Call this after any change to the owner's data, since resizeEvent() covers only changes of
    // size. It moves the button, and replaces the figure widget only when its side or character
    // differs from the last one built.
    void place()
    {
        const Placement p = placement(width());
        if (m_owner->m_change) {
            m_owner->m_change->setGeometry(p.button.toRect());
        }
        const bool cards = m_owner->m_onChangeDeck && !m_owner->m_figureVariant;
        const qreal side = p.look.figure;
        // A new figure for a new size or character: the portrait's recovery starts over.
        if (cards) {
            // The cards are painted, not built as widgets, so no figure may remain. The owner's
            // QPointer clears itself on deletion, which keeps figure() valid.
            delete m_owner->m_figure;
        } else if (!m_owner->m_figure || m_figureSide != side
                   || m_figureCharacter != m_owner->m_characterId) {
            delete m_owner->m_figure;
            // The label is a function that reads the name when asked, so a renamed champion or
            // another language needs no new figure. The guarded pointer makes it return an empty
            // text once the panel is gone.
            const QPointer<SupportChampion> owner = m_owner;
            ui::TextSource label = [owner] { return owner ? owner->m_name : QString(); };
            QWidget *figure = nullptr;
            if (m_owner->m_figureVariant && m_owner->m_onChangeDeck) {
                figure = new ui::ChampionFigure(m_owner->m_characterId, side,
                                                ui::ChampionPose::Normal, label, this);
            } else {
                figure = new ui::Portrait(
                    m_owner->m_characterId, side,
                    ui::Portrait::Options{true, ui::ChampionPose::Normal, label}, this);
            }
            // Clicks on the figure are left to the widgets beneath it.
            figure->setAttribute(Qt::WA_TransparentForMouseEvents);
            // A child created under a parent that is already visible stays hidden until it is
            // shown.
            figure->show();
            m_owner->m_figure = figure;
            m_figureSide = side;
            m_figureCharacter = m_owner->m_characterId;
        }
        if (m_owner->m_figure)
            m_owner->m_figure->move(p.figure.topLeft().toPoint());
        update();
    }

    static ui::TextStyle labelStyle() { return supportType(16, ui::palette::gold); }
    ui::TextStyle nameStyle() const { return supportType(m_owner->m_onChangeDeck ? 28 : 30); }
    static ui::TextStyle schoolsStyle() { return supportType(19, ui::palette::lightText, true); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                               | QPainter::TextAntialiasing);
        const Placement p = placement(width());
        if (m_owner->m_onChangeDeck && !m_owner->m_figureVariant)
            paintSchoolCards(painter, p.figure, p.look.figure, m_owner->m_schools);
        // Without a change button placement() leaves the label box empty, and shifting it keeps it
        // empty, so this test skips the caption.
        if (!p.label.isEmpty()) {
            ui::drawText(painter, p.label, labelStyle(),
                         m_owner->t(QStringLiteral("social.selected_deck")),
                         Qt::AlignLeft | Qt::AlignTop);
        }
        ui::drawText(painter, p.name, nameStyle(), m_owner->m_name, Qt::AlignLeft | Qt::AlignTop);
        ui::drawText(painter, p.schools, schoolsStyle(), m_owner->m_schoolsLine,
                     Qt::AlignLeft | Qt::AlignTop);
    }

private:
    SupportChampion *m_owner;
    qreal m_figureSide = 0;
    QString m_figureCharacter;
};

SupportChampion::SupportChampion(std::shared_ptr<GameController> controller,
                                 std::function<void()> onChangeDeck, bool figure, QWidget *parent)
    : SupportChampion(deckModelOf(controller), std::move(onChangeDeck), figure, parent)
{
    // The model has already been read by the delegated constructor, so the panel is complete
    // before the first update can arrive. Using this panel as context ends the connection when
    // either side is destroyed.
    connect(controller.get(), &GameController::updated, this, &SupportChampion::refresh);
}

SupportChampion::SupportChampion(DeckModel model, std::function<void()> onChangeDeck, bool figure,
                                 QWidget *parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_onChangeDeck(std::move(onChangeDeck))
    , m_figureVariant(figure)
{
    setObjectName(QStringLiteral("support-champion"));
    // Its first parent is temporary, as the SupportPanel takes it over below. The change button
    // belongs to the body and is positioned by place(), not by a layout.
    m_body = new Body(this);
    if (m_onChangeDeck) {
        SupportButtonOptions options;
        options.chevronRow = true;
        options.fontSize = 19;
        options.height = 44;
        m_change = new SupportButton(QString(), m_onChangeDeck, options, m_body);
        m_change->setObjectName(QStringLiteral("support-change-deck"));
    }
    m_panel =
        new SupportPanel(m_body, QMargins(championLeft, championTop, championRight, championBottom),
                         SupportPanel::defaultTint, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Must follow the creation of the panel and the change button, because read() writes the
    // accessible name and the label into them.
    read();
    connect(&ui::displaySettings(), &ui::DisplaySettings::changed, this, &SupportChampion::refresh);
}

QString SupportChampion::t(const QString &key) const
{
    return ui::textOf(m_model.lookup, key);
}

// Reads all values afresh without comparing or laying out, so a caller has to do the layout
// afterwards. The deck id comes first because the name and character are looked up by it. Every
// model callback is optional, and a missing one gives an empty text.
void SupportChampion::read()
{
    m_deckId = m_model.deckId ? m_model.deckId() : QString();
    m_language = m_model.language ? m_model.language() : QString();
    m_textScale = ui::displaySettings().textScale();
    m_name = m_model.championName ? m_model.championName(m_deckId) : QString();
    m_characterId = m_model.characterId ? m_model.characterId(m_deckId) : QString();
    // The parts of the deck id are the keys of its schools: an id of the form x-y gives two, shown
    // as their two texts joined by a slash. Empty parts are dropped, so an empty id gives no
    // schools and an empty line.
    m_schools = m_deckId.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    QStringList names;
    for (const QString &school : std::as_const(m_schools))
        names.append(t(school));
    m_schoolsLine = names.join(QStringLiteral(" / "));
    if (m_change)
        m_change->setLabel(t(QStringLiteral("social.change_deck")));
    m_panel->setAccessibleName(m_name);
}

void SupportChampion::refresh()
{
    const QString deckId = m_model.deckId ? m_model.deckId() : QString();
    const QString language = m_model.language ? m_model.language() : QString();
    const QString name = m_model.championName ? m_model.championName(deckId) : QString();
    // The controller may signal updates that do not concern this panel, so equal values end the
    // call here. The text scale is compared too, since it changes the measured heights and can
    // move the button off the schools line.
    if (deckId == m_deckId && language == m_language && name == m_name
        && m_textScale == ui::displaySettings().textScale())
        return;
    read();
    updateGeometry();
    m_body->updateGeometry();
    // Placed directly because the new contents may leave the body's size unchanged, in which case
    // no resize event would do it.
    m_body->place();
}

int SupportChampion::heightForWidth(int width) const
{
    // The body gets the width less the side margins: 480 leaves 450, and the 20 of top and bottom
    // margin is added to its height.
    return m_body->heightForWidth(width - championLeft - championRight) + championTop
           + championBottom;
}

QSize SupportChampion::sizeHint() const
{
    return {480, heightForWidth(480)};
}

SupportChampionLook SupportChampion::look() const
{
    return m_body->placement(m_body->width()).look;
}

// ---------------------------------------------------------------------------------------------
// SupportScreen

SupportScreen::SupportScreen(std::shared_ptr<GameController> controller, QString title,
                             QWidget *child, SupportScreenOptions options, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_titleText(std::move(title))
    , m_options(std::move(options))
    , m_child(child)
{
    installSupportAccessibility();
    setObjectName(QStringLiteral("support-screen"));
    SupportButtonOptions back;
    back.icon = QStringLiteral("arrow_back");
    back.iconOnly = true;
    back.fontSize = 20;
    back.height = m_options.backHeight;
    // The back handler holds the controller weakly, so the button does not keep it alive. If the
    // controller is gone or disposed, the press does nothing.
    const std::weak_ptr<GameController> weak = controller;
    std::function<void()> onBack = m_options.onBack;
    if (!onBack) {
        onBack = [weak] {
            if (const auto game = weak.lock(); game && !game->disposed())
                game->go(QStringLiteral("home"));
        };
    }
    m_back = new SupportButton(controller ? controller->t(QStringLiteral("back")) : QString(),
                               std::move(onBack), back, this);
    m_back->setObjectName(QStringLiteral("support-back"));
    m_logo = new ui::GameLogo(m_options.logoHeight, this);
    m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Needs m_back and m_logo, because it ends in place(). The text equals the stored one, but
    // with no title widget yet setTitle() still builds it.
    setTitle(m_titleText);
    if (child)
        child->setParent(this);
    if (controller)
        connect(controller.get(), &GameController::updated, this, &SupportScreen::refresh);
}

void SupportScreen::setTitle(const QString &title)
{
    if (m_title && title == m_titleText)
        return;
    m_titleText = title;
    rebuildTitle();
}

void SupportScreen::rebuildTitle()
{
    delete m_title;
    // The stacked header's title has the roomier spacing.
    m_titleCompact = !headerLook().stacked;
    m_title = new ui::ParchmentTitle(m_titleText, m_options.titleSize, m_titleCompact, this);
    m_title->setObjectName(QStringLiteral("support-title"));
    // Each rebuilt title needs the mark again, or it would be announced as an ordinary element
    // instead of a heading.
    m_title->setProperty("supportHeading", true);
    m_title->show();
    place();
}

void SupportScreen::refresh()
{
    const auto game = m_controller.lock();
    // Renews only the back button's text. The title is the owner's matter, through setTitle().
    if (game)
        m_back->setLabel(game->t(QStringLiteral("back")));
}

SupportHeaderLook SupportScreen::headerLook() const
{
    return supportHeaderLook(m_options.caveArt, m_options.stackedHeader, height());
}

QString SupportScreen::cavePicture() const
{
    return m_options.caveArt ? supportCavePicture(size()) : QString();
}

void SupportScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    // The slate and cave only change with the size: kept as one picture per size.
    const qreal ratio = devicePixelRatioF();
    const QPixmap slate = ui::images().pixmap(ui::chrome::slateTile);
    const QString cave = cavePicture();
    const QPixmap cavePixmap = cave.isEmpty() ? QPixmap() : ui::images().pixmap(cave);
    // The key holds all that can alter the picture: size in device pixels, both source images and
    // the pixel ratio. A page of 400 by 800 at ratio 2 is stored as 800x1600. Anything new that
    // affects the background must be added, or an old picture is shown; pages with equal keys
    // share one.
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
            // The inner block ends this painter before the image is converted, since an image
            // should not be copied while it is being painted on.
            QPainter fill(&canvas);
            fill.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            const QRectF local(QPointF(0, 0), box.size());
            ui::paintSlate(fill, local, pageSlateTint, ui::palette::darkInk);
            if (!cavePixmap.isNull())
                ui::drawCover(fill, local, cavePixmap, Qt::AlignCenter);
            // The shade spreads from the middle of the top edge. On a 400 by 800 page the radius
            // is 416: violet at the top fades to clear at 208, then darkens. Beyond 416 the last
            // colour continues, so the lower part stays evenly dark.
            const qreal radius = 1.04 * std::min(local.width(), local.height());
            QRadialGradient shade(QPointF(local.center().x(), 0), radius);
            shade.setColorAt(0, ui::withAlpha(shadeViolet, 0.38));
            shade.setColorAt(0.5, Qt::transparent);
            shade.setColorAt(1, ui::withAlpha(ui::palette::darkInk, 0.78));
            fill.fillRect(local, shade);
        }
        page = QPixmap::fromImage(canvas);
        // The cache may refuse or later drop the picture. The local copy is drawn either way, and
        // the next paint builds it again.
        QPixmapCache::insert(key, page);
    }
    painter.drawPixmap(box.topLeft(), page);
}

void SupportScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The header's form depends on the page height, so crossing 530 can switch the title's spacing
    // and call for a new widget. rebuildTitle() ends in place(), hence only one of the two runs.
    if (!headerLook().stacked != m_titleCompact)
        rebuildTitle();
    else
        place();
}

void SupportScreen::place()
{
    if (!m_title || !m_back)
        return;
    const SupportHeaderLook look = headerLook();
    // The content is held to maxWidth and centred; left is where that column starts, and the
    // header and child are positioned from it.
    const qreal pageWidth = std::min<qreal>(width(), m_options.maxWidth);
    const qreal left = (width() - pageWidth) / 2;
    const QSize back = m_back->sizeHint();
    const QSize logo = m_logo->sizeHint();
    m_logo->setVisible(look.logo);
    qreal y = 8;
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
        if (look.logo) {
            m_logo->setGeometry(qRound(left + (pageWidth - logo.width()) / 2), qRound(y),
                                logo.width(), logo.height());
            y += logo.height();
        }
        // Reserves on the right what the back button takes on the left, so the title is centred on
        // the page. With backHeight 44 and a page of 400, the room is 400 - 44 - 8 - 52 = 296; a
        // title 240 wide starts at 80 and ends at 320, centred on 200.
        const qreal trailing = m_options.backHeight + 8;
        const qreal room = std::max<qreal>(0, pageWidth - back.width() - 8 - trailing);
        const qreal titleWidth = std::min<qreal>(m_options.titleMaxWidth, room);
        const int titleHeight = m_title->heightForWidth(qRound(titleWidth));
        // The back button and the title are centred on the taller of the two, so a title that
        // wraps to more lines pushes the child down instead of covering it.
        const qreal row = std::max<qreal>(back.height(), titleHeight);
        m_back->setGeometry(qRound(left), qRound(y + (row - back.height()) / 2), back.width(),
                            back.height());
        const qreal titleLeft = left + back.width() + 8 + (room - titleWidth) / 2;
        m_title->setGeometry(qRound(titleLeft), qRound(y + (row - titleHeight) / 2),
                             qRound(titleWidth), titleHeight);
        y += row + 8;
    }
    if (m_child) {
        // The child gets all that remains under the header, and 0 instead of a negative height
        // when the page is shorter than the header.
        m_child->setGeometry(qRound(left), qRound(y), qRound(pageWidth),
                             std::max(0, height() - qRound(y)));
        // Setting a new parent hides a widget, so the child has to be shown explicitly.
        m_child->show();
    }
}

} // namespace screens

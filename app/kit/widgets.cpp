/*
 * Implements widgets that measure and paint themselves from pictures, an icon font and shared text
 * styles. Options are first resolved into a style or a spacing, and the size hints and the
 * painting both start from that result, so what is measured is what gets drawn. Setters that
 * change the size call updateGeometry to ask the parent layout for a new pass and update for a
 * repaint. Costly pictures, such as blurred glows, tinted slate and scaled backgrounds, are
 * composed once and then copied, under keys that name what they depend on. Several constructors
 * also register the accessibility factories, which happens once per process.
 */
#include "app/kit/widgets.h"

#include "app/kit/accessible.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/kit/slate.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ui {

// The strings are moved into the returned function, which then owns them, so the lookup can
// outlive the object it was made from.
TextLookup lookupIn(i18n::Strings strings)
{
    return [strings = std::move(strings)](const QString &key, const i18n::Params &params) {
        return strings.text(key, params);
    };
}

// An empty lookup is allowed: the key itself is shown and the parameters are ignored.
QString textOf(const TextLookup &lookup, const QString &key, const i18n::Params &params)
{
    return lookup ? lookup(key, params) : key;
}

namespace {

// Presents a TextLabel to assistive technology. The spoken name is the widget's accessible name,
// which TextLabel keeps equal to its text, so the role is the one thing decided here.
class HeadingAccessible final : public QAccessibleWidget
{
public:
    explicit HeadingAccessible(TextLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {}
    // Read each time: the label may become a heading after its interface was made.
    QAccessible::Role role() const override
    {
        // The cast needs no check because the constructor accepts nothing but a TextLabel.
        return static_cast<const TextLabel *>(widget())->isHeading() ? QAccessible::Heading
                                                                     : QAccessible::StaticText;
    }
};

// A parchment title: a page heading when its page marks it so (read each time, since the mark
// may come after the interface was made).
class TitleAccessible final : public QAccessibleWidget
{
public:
    explicit TitleAccessible(ParchmentTitle *title)
        : QAccessibleWidget(title, QAccessible::Client)
    {}
    // Overrides the role given to the base class above, which would otherwise stay fixed at Client
    // from the moment the interface was made.
    QAccessible::Role role() const override
    {
        return static_cast<const ParchmentTitle *>(widget())->isHeading() ? QAccessible::Heading
                                                                          : QAccessible::Client;
    }
};

} // namespace

// Called from widget constructors, so the factories are in place before an interface for such a
// widget can be requested. Further calls cost nothing but a test.
void installKitAccessibility()
{
    // The initialiser of a static local runs once, on the first call, even if several threads
    // arrive together; the flag's value itself carries no meaning.
    static const bool installed = [] {
        // The screen's background is not among them: it only paints its picture, and the
        // screen's content is its child, which assistive technology must reach.
        registerDecoration<GameGlyph>();
        registerDecoration<SchoolBadge>();
        registerAccessible<TextLabel>([](QObject *object) -> QAccessibleInterface * {
            return new HeadingAccessible(static_cast<TextLabel *>(object));
        });
        registerAccessible<ParchmentTitle>([](QObject *object) -> QAccessibleInterface * {
            return new TitleAccessible(static_cast<ParchmentTitle *>(object));
        });
        return true;
    }();
    Q_UNUSED(installed);
}

QString schoolEmblem(const QString &school)
{
    // The name becomes part of a file path, so it is tested before the path is built. A name that
    // fails the test gives an empty path.
    if (!isSafeName(school))
        return {};
    return pictures::inAssets(pictures::schoolEmblem(school));
}

// ---------------------------------------------------------------------------------------------
// Glyphs

QString glyphPicture(const QString &icon)
{
    // Several icon names share one picture: "play_arrow" and "chevron_right" both give "arrow". A
    // name missing here, such as "info" or "close", is drawn from the icon font instead. Code that
    // wants a true chevron therefore has to call paintPlainIcon, as OstleButton does for its
    // trailing mark.
    static const QHash<QString, QString> pictures = {
        {QStringLiteral("smart_toy"), QStringLiteral("swords")},
        {QStringLiteral("smart_toy_outlined"), QStringLiteral("swords")},
        {QStringLiteral("sports_mma"), QStringLiteral("swords")},
        {QStringLiteral("menu_book"), QStringLiteral("book")},
        {QStringLiteral("group"), QStringLiteral("friends")},
        {QStringLiteral("people"), QStringLiteral("friends")},
        {QStringLiteral("settings"), QStringLiteral("gear")},
        {QStringLiteral("home"), QStringLiteral("home")},
        {QStringLiteral("style"), QStringLiteral("decks")},
        {QStringLiteral("info_outline"), QStringLiteral("info")},
        {QStringLiteral("info_outlined"), QStringLiteral("info")},
        {QStringLiteral("play_arrow"), QStringLiteral("arrow")},
        {QStringLiteral("chevron_right"), QStringLiteral("arrow")},
        {QStringLiteral("music_note"), QStringLiteral("music")},
        {QStringLiteral("volume_up"), QStringLiteral("sound")},
        {QStringLiteral("vibration"), QStringLiteral("vibration")},
        {QStringLiteral("language"), QStringLiteral("language")},
    };
    const auto found = pictures.constFind(icon);
    if (found == pictures.cend())
        return {};
    return pictures::inAssets(pictures::glyph(*found));
}

QChar iconCodepoint(const QString &icon)
{
    // The values are positions in the Material Icons font and fit in one UTF-16 unit, so a single
    // QChar can hold them. An entry outside that range would need a string instead.
    static const QHash<QString, char16_t> codepoints = {
        {QStringLiteral("smart_toy"), 0xf06c},    {QStringLiteral("sports_mma"), 0xea2c},
        {QStringLiteral("menu_book"), 0xea19},    {QStringLiteral("group"), 0xe7ef},
        {QStringLiteral("people"), 0xe7fb},       {QStringLiteral("settings"), 0xe8b8},
        {QStringLiteral("home"), 0xe88a},         {QStringLiteral("style"), 0xe41d},
        {QStringLiteral("info"), 0xe88e},         {QStringLiteral("info_outline"), 0xe88f},
        {QStringLiteral("play_arrow"), 0xe037},   {QStringLiteral("chevron_right"), 0xe5cc},
        {QStringLiteral("music_note"), 0xe405},   {QStringLiteral("volume_up"), 0xe050},
        {QStringLiteral("vibration"), 0xe62d},    {QStringLiteral("language"), 0xe894},
        {QStringLiteral("arrow_back"), 0xe5c4},   {QStringLiteral("close"), 0xe5cd},
        {QStringLiteral("person"), 0xe7fd},       {QStringLiteral("menu"), 0xe5d2},
        {QStringLiteral("lock"), 0xe897},         {QStringLiteral("check"), 0xe5ca},
        {QStringLiteral("layers_clear"), 0xe53c}, {QStringLiteral("check_circle"), 0xe86c},
        {QStringLiteral("play_circle"), 0xe1c4},  {QStringLiteral("hourglass_empty"), 0xe88b},
        {QStringLiteral("add_link"), 0xe178},     {QStringLiteral("link"), 0xe157},
        {QStringLiteral("link_off"), 0xe16f},     {QStringLiteral("content_copy"), 0xe14d},
        {QStringLiteral("expand_more"), 0xe5cf},  {QStringLiteral("expand_less"), 0xe5ce},
        {QStringLiteral("open_in_new"), 0xe89e},  {QStringLiteral("android"), 0xe859},
        {QStringLiteral("public"), 0xe80b},       {QStringLiteral("desktop_windows"), 0xe30c},
        {QStringLiteral("devices"), 0xe1b1},      {QStringLiteral("phonelink_lock"), 0xe0dc},
        {QStringLiteral("refresh"), 0xe5d5},      {QStringLiteral("question_mark"), 0xeb8b},
        {QStringLiteral("delete"), 0xe872},       {QStringLiteral("emoji_events"), 0xea23},
        {QStringLiteral("group_add"), 0xe7f0},    {QStringLiteral("swap_horiz"), 0xe8d4},
    };
    // A null QChar tells the caller that the name is unknown, which paintPlainIcon tests for.
    const auto found = codepoints.constFind(icon);
    return found == codepoints.cend() ? QChar() : QChar(*found);
}

void paintPlainIcon(QPainter &painter, const QRectF &box, const QString &icon, const QColor &colour)
{
    QFont font(fonts::icons);
    // The shorter side sets the size, so a 24 by 20 box gives a 20 pixel icon. The lower bound of
    // 1 matters because Qt rejects a pixel size of zero or less.
    font.setPixelSize(std::max(1, qRound(std::min(box.width(), box.height()))));
    // Font and pen are changed below; saving and restoring leaves the caller's painter as it was,
    // so a button can go on to draw its label.
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    // An unknown name is drawn as text in the icon font, which may still turn it into an icon
    // through a ligature.
    const QChar codepoint = iconCodepoint(icon);
    painter.drawText(box, Qt::AlignCenter, codepoint.isNull() ? icon : QString(codepoint));
    painter.restore();
}

// Prefers a picture and falls back to the icon font when the name has none. The colour reaches the
// font icon alone; a picture keeps its own colours.
void paintGlyph(QPainter &painter, const QRectF &box, const QString &icon, const QColor &colour)
{
    const QString picture = glyphPicture(icon);
    if (picture.isEmpty()) {
        paintPlainIcon(painter, box, icon, colour);
        return;
    }
    // A picture glyph has no fallback of its own: a missing file leaves the box empty.
    drawContain(painter, box, images().pixmap(picture));
}

GameGlyph::GameGlyph(QString icon, qreal size, QWidget *parent, QColor colour)
    : QWidget(parent)
    , m_icon(std::move(icon))
    , m_size(size)
    , m_colour(std::move(colour))
{
    installKitAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The hint reads m_size, which the initialiser list has already set. The call resolves to
    // GameGlyph's own sizeHint, since the object is still under construction.
    setFixedSize(sizeHint());
}

QSize GameGlyph::sizeHint() const
{
    // Rounded up so a fractional size is not clipped: 22.5 gives a widget 23 wide, while
    // paintEvent still draws the icon at 22.5.
    const int side = qCeil(m_size);
    return {side, side};
}

void GameGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    paintGlyph(painter, QRectF(QPointF(0, 0), QSizeF(m_size, m_size)), m_icon, m_colour);
}

IconButton::IconButton(QString icon, QString tooltip, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
{
    // The button shows no text of its own, so the tooltip also serves as the name a screen reader
    // speaks.
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // PageShell::place counts on this size: it reserves 48 beside the title and centres the button
    // by it. Change the two together.
    setFixedSize(48, 48);
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by 2 so that the 1.5 wide focus ring, which straddles the circle's edge, stays inside
    // the widget.
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    // The pressed state is tested first because the pointer is normally still over the button
    // then, and the hover tint would otherwise win.
    if (isDown())
        painter.setBrush(withAlpha(palette::gold, 0.3));
    else if (underMouse())
        painter.setBrush(withAlpha(palette::gold, 0.16));
    else
        painter.setBrush(Qt::NoBrush);
    painter.setPen(hasFocus() ? QPen(palette::gold, 1.5) : Qt::NoPen);
    painter.drawEllipse(circle);
    // The inset of 12 on each side of the 48 pixel button leaves a 24 pixel icon.
    paintPlainIcon(painter, QRectF(rect()).adjusted(12, 12, -12, -12), m_icon, palette::lightText);
}

// ---------------------------------------------------------------------------------------------
// OstleButton

ButtonStyle buttonStyle(const ButtonOptions &options)
{
    ButtonStyle style;
    // The order of the tests is the order of precedence: a custom image beats parchment, which
    // beats primary, and secondary is what remains. A button with both parchment and primary set
    // thus shows parchment art at the primary size.
    if (!options.image.isEmpty()) {
        style.picture = options.image;
        style.nineSlice = false;
    } else if (options.parchment) {
        style.picture = chrome::parchment;
        style.centre = chrome::parchmentButtonCentre;
        style.divisor = 4;
    } else if (options.primary) {
        style.picture = chrome::buttonPrimary;
        style.centre = chrome::buttonPrimaryCentre;
        style.divisor = options.compact ? 4 : 2.8;
    } else {
        style.picture = chrome::buttonSecondary;
        style.centre = chrome::buttonSecondaryCentre;
        style.divisor = 4;
    }
    // Sizes follow primary even when parchment decides the art.
    if (options.compact)
        style.minHeight = options.primary ? 56 : 52;
    else
        style.minHeight = options.primary ? 88 : 68;
    // An explicit value replaces the preset completely, here and for the font size below, whether
    // it is larger or smaller.
    if (options.minHeight)
        style.minHeight = *options.minHeight;
    if (options.compact)
        style.fontSize = options.primary ? 27 : 22;
    else
        style.fontSize = options.primary ? 38 : 28;
    if (options.fontSize)
        style.fontSize = *options.fontSize;
    style.vPadding = options.compact ? 12 : 16;
    style.textColour = options.parchment ? palette::darkInk : palette::lightText;
    style.iconSize = options.iconSize.value_or(options.compact ? 23 : 28);
    // "play_arrow" is a request for a trailing mark, not a leading icon. With it, a parchment
    // button gets a chevron after the label and other buttons get the play glyph. An icon such as
    // "home" leads instead, and can be combined with trailingArrow to have a mark at both ends.
    const bool playArrow = options.icon == QLatin1String("play_arrow");
    style.leadingGlyph = !options.icon.isEmpty() && !playArrow;
    if (playArrow || options.trailingArrow)
        style.trailing = options.parchment ? TrailingMark::Chevron : TrailingMark::PlayGlyph;
    if (!options.subtitle.isEmpty()) {
        // The base is the explicit font size or 38, not the preset chosen above. Without an
        // explicit size the subtitle is 38 * 0.45 = 17.1, or 38 * 0.34 = 12.92 on a custom image,
        // whether or not the button is compact.
        const qreal base = options.fontSize.value_or(38);
        style.subtitleSize = base * (options.image.isEmpty() ? 0.45 : 0.34);
    }
    return style;
}

namespace {

// Measuring, the minimum size and painting share these values. A width added in one of them and
// not in the others would shift the label or squeeze it.
constexpr qreal glyphGap = 8;
constexpr qreal trailingGap = 6;
constexpr qreal trailingSize = 24;
constexpr qreal disabledAlpha = 0.45;

// With a subtitle below it the label gets a tighter line, 0.98 instead of 1.1, so the two lines
// read as one block.
TextStyle buttonLabelStyle(const ButtonStyle &style, bool twoLines)
{
    return displayStyle(style.fontSize, 700, twoLines ? 0.98 : 1.1, style.textColour);
}

TextStyle buttonSubtitleStyle(const ButtonStyle &style)
{
    TextStyle subtitle = displayStyle(style.subtitleSize, 600, 1.08, style.textColour);
    subtitle.italic = true;
    return subtitle;
}

} // namespace

OstleButton::OstleButton(QString label, std::function<void()> onPressed, ButtonOptions options,
                         QWidget *parent)
    : QAbstractButton(parent)
    , m_label(std::move(label))
    , m_options(std::move(options))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The subtitle is joined to the spoken name, since a screen reader cannot see painted text.
    // setLabel and setOptions rebuild the name the same way.
    setAccessibleName(m_options.subtitle.isEmpty()
                          ? m_label
                          : m_label + QStringLiteral(", ") + m_options.subtitle);
    setSizePolicy(m_options.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  QSizePolicy::Fixed);
    // The handler looks up m_onPressed at click time, so setOnPressed can swap the action without
    // connecting again.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
    // Goes through the setter so that a button made without an action starts out disabled.
    setOnPressed(std::move(onPressed));
}

void OstleButton::setLabel(const QString &label)
{
    // Setting the same label again costs no layout pass, so a page may call this on each refresh.
    if (m_label == label)
        return;
    m_label = label;
    setAccessibleName(m_options.subtitle.isEmpty()
                          ? m_label
                          : m_label + QStringLiteral(", ") + m_options.subtitle);
    updateGeometry();
    update();
}

void OstleButton::setOptions(ButtonOptions options)
{
    // Equal options change nothing. Otherwise the name, the size policy and the hint may all
    // depend on what changed, so they are renewed together.
    if (options == m_options)
        return;
    m_options = std::move(options);
    setAccessibleName(m_options.subtitle.isEmpty()
                          ? m_label
                          : m_label + QStringLiteral(", ") + m_options.subtitle);
    setSizePolicy(m_options.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  QSizePolicy::Fixed);
    updateGeometry();
    update();
}

void OstleButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    // The action decides the enabled state, so a setEnabled made elsewhere is overridden by the
    // next call here.
    setEnabled(bool(m_onPressed));
}

// Measures icon, text and trailing mark as one row without padding. A negative labelWidth means
// the natural text width; zero or more caps it. With a 23 wide icon, a 100 wide label and a
// trailing mark the width is 23 + 8 + 100 + 6 + 24 = 161.
QSizeF OstleButton::contentSize(qreal labelWidth) const
{
    const ButtonStyle s = style();
    const bool twoLines = !m_options.subtitle.isEmpty();
    const TextStyle labelStyle = buttonLabelStyle(s, twoLines);
    QSizeF text = measureText(labelStyle, m_label);
    if (labelWidth >= 0)
        text.setWidth(std::min(text.width(), labelWidth));
    if (twoLines) {
        const QSizeF subtitle = measureText(buttonSubtitleStyle(s), m_options.subtitle);
        // The text column is as wide as the wider of its two lines, each capped on its own.
        text.setWidth(std::max(text.width(), labelWidth >= 0
                                                 ? std::min(subtitle.width(), labelWidth)
                                                 : subtitle.width()));
        // The gap of 3, or 2 on a custom image, is the same one paintEvent puts between the lines.
        text.setHeight(text.height() + (m_options.image.isEmpty() ? 3 : 2) + subtitle.height());
    }
    qreal width = text.width();
    qreal height = text.height();
    if (s.leadingGlyph) {
        width += s.iconSize + glyphGap;
        height = std::max(height, s.iconSize);
    }
    if (s.trailing != TrailingMark::None) {
        width += trailingGap + trailingSize;
        height = std::max(height, trailingSize);
    }
    return {width, height};
}

QSize OstleButton::sizeHint() const
{
    const ButtonStyle s = style();
    const QSizeF content = contentSize(-1);
    const qreal width = content.width() + 2 * m_options.hPadding;
    // The minimum height wins until the content outgrows it. For a compact primary button with 12
    // above and below, content 30 high needs 54 and gets 56, while content 40 high gets 64.
    const qreal height = std::max(s.minHeight, content.height() + 2 * s.vPadding);
    return {qCeil(width), qCeil(height)};
}

QSize OstleButton::minimumSizeHint() const
{
    const ButtonStyle s = style();
    // Room for the padding, the icon and the mark, plus 24 for the label, which is the part that
    // gives way when space is short. The height is that of the full hint because the label stays
    // on one line at this width too.
    return {qCeil(2 * m_options.hPadding + (s.leadingGlyph ? s.iconSize + glyphGap : 0)
                  + (s.trailing != TrailingMark::None ? trailingGap + trailingSize : 0) + 24),
            sizeHint().height()};
}

void OstleButton::changeEvent(QEvent *event)
{
    // The faded look of a disabled button comes from paintEvent, so a change of state needs a
    // repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void OstleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                           | QPainter::TextAntialiasing);
    const ButtonStyle s = style();
    const QRectF box = rect();
    const QPainterPath shape = bevelPath(box, 10);

    // Art: custom picture stretched whole, else the chrome nine-slice.
    const QPixmap art = images().pixmap(s.picture);
    // A custom image that failed to load is skipped, and the label is still drawn over the empty
    // ground.
    if (s.nineSlice)
        drawNineSlice(painter, box, art, s.centre, s.divisor);
    else if (!art.isNull())
        painter.drawPixmap(box, art, QRectF(art.rect()));
    // A wash over the art shows the state: dark when pressed, light when hovered. A disabled
    // button gets neither.
    if (isEnabled() && (isDown() || underMouse())) {
        painter.fillPath(shape, isDown() ? QColor(0, 0, 0, 50) : QColor(255, 236, 190, 22));
    }
    // The outline is inset by 1 so that its 2 pixel stroke is not cut off at the widget's edge.
    if (hasFocus()) {
        painter.setPen(QPen(palette::gold, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(bevelPath(box.adjusted(1, 1, -1, -1), 10));
    }

    const qreal alpha = isEnabled() ? 1.0 : disabledAlpha;
    const QColor textColour = withAlpha(s.textColour, alpha);
    // contentEnd limits the row to the left part of the button. At width 400 with contentEnd 0.5
    // and padding 20, the row is 200 wide and 160 is available; a 28 icon with its gap takes 36,
    // which leaves at most 124 for the label.
    const qreal rowWidth = box.width() * std::clamp(m_options.contentEnd, 0.0, 1.0);
    const qreal available = rowWidth - 2 * m_options.hPadding;
    const qreal fixedWidth = (s.leadingGlyph ? s.iconSize + glyphGap : 0)
                             + (s.trailing != TrailingMark::None ? trailingGap + trailingSize : 0);
    // The lower bound of zero is needed because contentSize reads a negative width as no limit,
    // which would let the label run out of a narrow button.
    const QSizeF content = contentSize(std::max(0.0, available - fixedWidth));
    // Centres the content in the row but does not let it start inside the padding. In a 200 wide
    // row with padding 20, content 136 wide starts at 32 and content 180 wide starts at 20.
    qreal x = box.left() + std::max(m_options.hPadding, (rowWidth - content.width()) / 2);
    const qreal centreY = box.center().y();

    if (s.leadingGlyph) {
        const QRectF glyphBox(x, centreY - s.iconSize / 2, s.iconSize, s.iconSize);
        if (glyphPicture(m_options.icon).isEmpty())
            paintPlainIcon(painter, glyphBox, m_options.icon, textColour);
        else
            paintGlyph(painter, glyphBox, m_options.icon, textColour);
        x += s.iconSize + glyphGap;
    }
    // Takes the fixed parts off again, which leaves the capped text width contentSize worked out.
    const qreal labelWidth = std::max(0.0, content.width() - fixedWidth);
    const bool twoLines = !m_options.subtitle.isEmpty();
    TextStyle labelStyle = buttonLabelStyle(s, twoLines);
    labelStyle.colour = textColour;
    if (twoLines) {
        TextStyle subtitleStyle = buttonSubtitleStyle(s);
        subtitleStyle.colour = textColour;
        const qreal gap = m_options.image.isEmpty() ? 3 : 2;
        const qreal labelHeight = lineHeightOf(labelStyle);
        const qreal subtitleHeight = lineHeightOf(subtitleStyle);
        // The two lines and their gap are centred as one block around the middle of the button.
        qreal top = centreY - (labelHeight + gap + subtitleHeight) / 2;
        // On a custom image the block sits slightly higher: a subtitle of 12.92 moves it up by
        // about 1.2.
        if (!m_options.image.isEmpty())
            top -= 0.09 * s.subtitleSize;
        drawText(painter, QRectF(x, top, labelWidth, labelHeight), labelStyle, m_label,
                 Qt::AlignCenter, TextFit::SingleLine);
        drawText(painter, QRectF(x, top + labelHeight + gap, labelWidth, subtitleHeight),
                 subtitleStyle, m_options.subtitle, Qt::AlignCenter, TextFit::SingleLine);
    } else {
        const qreal height = lineHeightOf(labelStyle);
        drawText(painter, QRectF(x, centreY - height / 2, labelWidth, height), labelStyle, m_label,
                 Qt::AlignCenter, TextFit::SingleLine);
    }
    x += labelWidth;
    if (s.trailing != TrailingMark::None) {
        x += trailingGap;
        const QRectF markBox(x, centreY - trailingSize / 2, trailingSize, trailingSize);
        if (s.trailing == TrailingMark::Chevron)
            paintPlainIcon(painter, markBox, QStringLiteral("chevron_right"), textColour);
        else
            paintGlyph(painter, markBox, QStringLiteral("play_arrow"), textColour);
    }
}

// ---------------------------------------------------------------------------------------------
// Frame

FrameOptions dialogFrame(bool rounded)
{
    FrameOptions options;
    options.padding = QMargins(16, 16, 16, 16);
    // The minimum is larger than the padding of 16 set above, so frameSpacing gives a dialog 18 on
    // all four sides.
    options.minPadding = 18;
    options.tint = palette::dialogTint;
    options.glow = false;
    options.rounded = rounded;
    return options;
}

// Sets the padding, the tint and the slab ground; the remaining options keep their defaults.
FrameOptions slabFrame(QMargins padding, QColor tint)
{
    FrameOptions options;
    options.padding = padding;
    options.tint = std::move(tint);
    options.ground = FrameOptions::Ground::Slab;
    return options;
}

QMargins frameSpacing(const FrameOptions &options)
{
    // The minimum applies to each side separately: with a minimum of 18, a side of 16 becomes 18
    // and a side of 24 stays. Rounding up keeps a fractional minimum from being undercut.
    const int minimum = qCeil(options.minPadding);
    return {std::max(options.padding.left(), minimum), std::max(options.padding.top(), minimum),
            std::max(options.padding.right(), minimum),
            std::max(options.padding.bottom(), minimum)};
}

// The frame's border, drawn over the content: a child raised above the others that ignores the
// pointer. The slab's frame has the finer corners.
class Frame::Border final : public QWidget
{
public:
    Border(Frame *frame, qreal divisor)
        : QWidget(frame)
        , m_divisor(divisor)
    {
        // The border lies over the child, so without this it would swallow the clicks meant for
        // the content beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawThinFrame(painter, rect(), m_divisor);
    }

private:
    qreal m_divisor;
};

Frame::Frame(QWidget *child, FrameOptions options, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_options(std::move(options))
{
    auto *layout = new QVBoxLayout(this);
    // The glow is painted inside the widget's own rectangle, so its extent is added to the margins
    // and the child stays within the panel.
    const int extent = m_options.glow ? glowExtent : 0;
    layout->setContentsMargins(frameSpacing(m_options) + QMargins(extent, extent, extent, extent));
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    // Qt paints children after their parent, so a border drawn in Frame's own paintEvent would end
    // up beneath the content. As a raised child it comes last. It is not in the layout, so its
    // geometry is set by hand.
    m_border = new Border(this, m_options.ground == FrameOptions::Ground::Slab ? 8 : 6);
    m_border->raise();
}

void Frame::setOptions(FrameOptions options)
{
    if (options == m_options)
        return;
    m_options = std::move(options);
    const int extent = m_options.glow ? glowExtent : 0;
    layout()->setContentsMargins(frameSpacing(m_options)
                                 + QMargins(extent, extent, extent, extent));
    // Turning the glow on or off moves the panel within an unchanged widget, and no resize event
    // need follow, so the border is placed here as well.
    m_border->setGeometry(panelRect().toAlignedRect());
    update();
}

// The panel is the widget without the room kept for the glow. Ground, glow and border all take
// their position from here.
QRectF Frame::panelRect() const
{
    const qreal extent = m_options.glow ? glowExtent : 0;
    return QRectF(rect()).adjusted(extent, extent, -extent, -extent);
}

void Frame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_border->setGeometry(panelRect().toAlignedRect());
    // Raised again in case a child was added after the border, since a new child is placed on top.
    m_border->raise();
}

void Frame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_options.ground == FrameOptions::Ground::Slab) {
        // The slab stops short of the panel by 5 at the sides and 8 at top and bottom, so its edge
        // lies under the frame. A panel 10 wide or 16 high leaves nothing to draw, which the next
        // test catches.
        const QRectF slab = panelRect().adjusted(5, 8, -5, -8);
        if (!slab.isEmpty()) {
            const SlateLook look{SlateLook::Corners::Bevelled, 14, m_options.tint,
                                 palette::darkInk};
            painter.drawPixmap(slab.topLeft(), slatePlate(slab.size(), look, devicePixelRatioF()));
        }
        // The slab is complete at this point; the glow and the tinted slate below belong to the
        // other ground.
        return;
    }
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF panel = panelRect();
    QPainterPath shape;
    if (m_options.rounded)
        shape.addRoundedRect(panel, 17, 17);
    else
        shape.addRect(panel);
    if (m_options.glow && !panel.isEmpty()) {
        // The glow is the panel's shape blurred once per size and kept in the pixmap cache.
        const QColor colour = m_options.glowColor.value_or(withAlpha(palette::gold, 0.4));
        const qreal sigma = sigmaOfRadius(15);
        const int margin = glowMargin(sigma);
        // The key must name whatever changes the picture: size, colour and corner shape. The blur
        // strength is a constant here, so it is left out; if it ever varies it has to join the
        // key, or panels would share the wrong glow.
        const QString key = QStringLiteral("frameglow:%1x%2:%3:%4")
                                .arg(qRound(panel.width()))
                                .arg(qRound(panel.height()))
                                .arg(colour.rgba())
                                .arg(m_options.rounded);
        QPixmap glow;
        if (!QPixmapCache::find(key, &glow)) {
            // The canvas is larger than the panel by the margin on each side, so the blur has room
            // to fade out. The shape is drawn at (margin, margin), and the result is later placed
            // that much up and to the left, which lines the two up again.
            QImage canvas(panel.size().toSize() + QSize(2 * margin, 2 * margin),
                          QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::transparent);
            {
                // The inner block ends this painter before the canvas is read for the blur; an
                // image should not be read while it is still being painted on.
                QPainter shapePainter(&canvas);
                shapePainter.setRenderHint(QPainter::Antialiasing);
                QPainterPath local;
                const QRectF box(margin, margin, panel.width(), panel.height());
                if (m_options.rounded)
                    local.addRoundedRect(box, 17, 17);
                else
                    local.addRect(box);
                shapePainter.fillPath(local, colour);
            }
            glow = QPixmap::fromImage(softBlur(canvas, sigma));
            QPixmapCache::insert(key, glow);
        }
        painter.drawPixmap(panel.topLeft() - QPointF(margin, margin), glow);
    }
    // The tinted slate is kept per size and tint: a panel repaints by copying it.
    const QPixmap slate = images().pixmap(chrome::slateTile);
    const qreal ratio = devicePixelRatioF();
    // Sizes are in device pixels, so a 300 by 200 panel at ratio 2 is kept as 600 by 400 and does
    // not share an entry with ratio 1. The slate's cache key is included so that a different
    // source picture gives a new fill.
    const QString key = QStringLiteral("frameslate:%1x%2:%3:%4:%5:%6")
                            .arg(qRound(panel.width() * ratio))
                            .arg(qRound(panel.height() * ratio))
                            .arg(m_options.tint.rgba())
                            .arg(m_options.rounded)
                            .arg(slate.cacheKey())
                            .arg(ratio);
    const QPixmap fill =
        cachedPicture(key, (panel.size() * ratio).toSize(), ratio, [&](QPainter &fillPainter) {
            fillPainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            // The fill is painted with its own origin at zero and without the panel's position, so
            // panels of the same size and look can share it wherever they stand.
            const QRectF local(QPointF(0, 0), panel.size());
            QPainterPath localShape;
            if (m_options.rounded)
                localShape.addRoundedRect(local, 17, 17);
            else
                localShape.addRect(local);
            // The texture is a rectangle; the clip is what gives the fill its rounded corners.
            fillPainter.setClipPath(localShape);
            drawTintedTexture(fillPainter, local, slate, m_options.tint);
        });
    painter.drawPixmap(panel.topLeft(), fill);
}

// ---------------------------------------------------------------------------------------------
// Text

TextLabel::TextLabel(QString text, TextStyle style, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(std::move(style))
    , m_alignment(alignment)
{
    installKitAccessibility();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells a layout to ask heightForWidth, so the label grows taller when its text wraps in a
    // narrow column.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(m_text);
}

void TextLabel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // The accessible name follows the text, so what is read aloud matches what is shown.
    setAccessibleName(text);
    updateGeometry();
    update();
}

void TextLabel::setStyle(TextStyle style)
{
    // Unlike setText this does not compare first, so each call costs a layout pass and a repaint.
    // PageShell::setTitleSize tests the size before it calls.
    m_style = std::move(style);
    updateGeometry();
    update();
}

int TextLabel::heightForWidth(int width) const
{
    // Rounded up so that the last line does not lose a fraction of a pixel.
    return qCeil(measureText(m_style, m_text, width).height());
}

QSize TextLabel::sizeHint() const
{
    const QSizeF natural = measureText(m_style, m_text);
    // Long text is offered at 400 wide with the height it needs once wrapped. Shorter text gets
    // its natural width rounded up, 120.3 giving 121, and the height is measured at that rounded
    // width so a lost fraction does not force a line break.
    return {qCeil(std::min<qreal>(natural.width(), 400)),
            heightForWidth(qCeil(std::min<qreal>(natural.width(), 400)))};
}

void TextLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawText(painter, rect(), m_style, m_text, m_alignment);
}

namespace {

// Measuring and painting both take the style from here, which keeps the reserved height right for
// the drawn text.
TextStyle parchmentStyle(qreal size)
{
    return displayStyle(size, 700, 1.15, palette::darkInk);
}

// The width is the padding at the left and at the right, the height the padding above and below.
QSizeF parchmentSpacing(bool compact)
{
    return compact ? QSizeF(10, 6) : QSizeF(17, 12);
}

} // namespace

ParchmentTitle::ParchmentTitle(QString text, qreal size, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_size(size)
    , m_compact(compact)
{
    installKitAccessibility();
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(m_text);
}

void ParchmentTitle::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

void ParchmentTitle::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    updateGeometry();
    update();
}

qreal ParchmentTitle::heightFor(const QString &text, qreal size, bool compact, qreal width)
{
    // The text gets the width without the side padding, and the vertical padding is added back to
    // its height. At width 330 and not compact the text wraps at 330 - 34 = 296 and 24 is added.
    const QSizeF spacing = parchmentSpacing(compact);
    return measureText(parchmentStyle(size), text, width - 2 * spacing.width()).height()
           + 2 * spacing.height();
}

int ParchmentTitle::heightForWidth(int width) const
{
    return qCeil(heightFor(m_text, m_size, m_compact, width));
}

QSize ParchmentTitle::sizeHint() const
{
    const QSizeF spacing = parchmentSpacing(m_compact);
    // Measured without a width limit, so the hint is that of unwrapped text; heightForWidth takes
    // over when the title is given less room.
    const QSizeF text = measureText(parchmentStyle(m_size), m_text);
    return {qCeil(text.width() + 2 * spacing.width()), qCeil(text.height() + 2 * spacing.height())};
}

void ParchmentTitle::paint(QPainter &painter, const QRectF &box, const QString &text, qreal size,
                           bool compact)
{
    // Painting is kept apart from the widget: it needs a painter, a box and the text, so a title
    // can also be drawn where there is no ParchmentTitle object.
    drawNineSlice(painter, box, images().pixmap(chrome::parchment), chrome::parchmentTitleCentre,
                  6);
    const QSizeF spacing = parchmentSpacing(compact);
    // The box may be smaller than heightFor asks for, and the text is then shrunk to fit instead
    // of running over the parchment's edge.
    drawText(painter,
             box.adjusted(spacing.width(), spacing.height(), -spacing.width(), -spacing.height()),
             parchmentStyle(size), text, Qt::AlignCenter, TextFit::ShrinkToFit);
}

void ParchmentTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                           | QPainter::TextAntialiasing);
    paint(painter, rect(), m_text, m_size, m_compact);
}

// ---------------------------------------------------------------------------------------------
// PageShell

PageShell::PageShell(TextLookup lookup, std::function<void()> goHome, QString title, QWidget *body,
                     PageShellOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_body(body)
{
    m_back =
        new IconButton(QStringLiteral("arrow_back"), textOf(lookup, QStringLiteral("back")), this);
    m_back->setObjectName(QStringLiteral("page-back"));
    // The action is moved into the handler, which owns it from then on. An empty action leaves a
    // back button that does nothing when clicked.
    connect(m_back, &QAbstractButton::clicked, this, [goHome = std::move(goHome)] {
        if (goHome)
            goHome();
    });
    m_title = new TextLabel(std::move(title), displayStyle(options.titleSize, 700, 1.05),
                            Qt::AlignCenter, this);
    m_title->setObjectName(QStringLiteral("page-title"));
    if (body)
        body->setParent(this);
}

void PageShell::setTitleSize(qreal size)
{
    if (size == m_options.titleSize)
        return;
    m_options.titleSize = size;
    m_title->setStyle(displayStyle(size, 700, 1.05));
    // A new title size can change the header's height while the page keeps its own size, so the
    // parts are placed here without waiting for a resize.
    place();
}

void PageShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void PageShell::place()
{
    // The column is centred and at most maxWidth wide. For a page 800 wide with a limit of 560 it
    // starts at 120, the title is 560 - 96 = 464 wide and starts at 168.
    const qreal columnWidth = std::min<qreal>(width(), m_options.maxWidth);
    const qreal left = (width() - columnWidth) / 2;
    // The 96 is the back button's 48 taken off twice: the empty strip on the right keeps the title
    // centred in the column.
    const int titleWidth = std::max(0, qRound(columnWidth) - 96);
    // The header is at least as tall as the back button. A title that wraps to 80 makes it 80,
    // puts the button at 16 and lets the body start at 80.
    const int titleHeight = std::max(48, m_title->heightForWidth(titleWidth));
    m_back->move(qRound(left), (titleHeight - 48) / 2);
    m_title->setGeometry(qRound(left) + 48, 0, titleWidth, titleHeight);
    // A page too short for its header gives the body a height of zero, not a negative one.
    if (m_body)
        m_body->setGeometry(qRound(left), titleHeight, qRound(columnWidth),
                            std::max(0, height() - titleHeight));
}

// ---------------------------------------------------------------------------------------------
// Schools

SchoolBadge::SchoolBadge(QString school, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_school(std::move(school))
    , m_size(size)
{
    installKitAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Needs m_size, already set by the initialiser list. A fixed size keeps layouts from
    // stretching the badge.
    setFixedSize(sizeHint());
}

QSize SchoolBadge::sizeHint() const
{
    return {qCeil(m_size), qCeil(m_size)};
}

void SchoolBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawContain(painter, QRectF(0, 0, m_size, m_size), images().pixmap(picture()));
}

namespace {

// Used for the stored entry widths and again when painting, so a change to one of these moves both
// in step.
constexpr qreal schoolBadgeSize = 34;
constexpr qreal schoolGap = 4;
constexpr qreal schoolSpacing = 10;
constexpr qreal schoolRunSpacing = 4;

TextStyle schoolNameStyle(const QColor &colour)
{
    return bodyStyle(15, 600, 0, colour);
}

} // namespace

QColor Schools::nameColour(const QString &school)
{
    // An unknown school still gets a readable name in the ordinary light text.
    return schoolColor(school).value_or(palette::lightText);
}

Schools::Schools(TextLookup lookup, QStringList schools, QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setSchools(lookup, schools);
}

// Looks up the names and stores them with their widths, so laying out rows needs no further text
// measuring. The names are fixed at this moment: after a change of language this has to be called
// again.
void Schools::setSchools(const TextLookup &lookup, const QStringList &schools)
{
    m_entries.clear();
    QStringList names;
    for (const QString &school : schools) {
        const QString name = textOf(lookup, school);
        names.append(name);
        // An entry is the badge, a gap and the name: a name 60 wide gives 34 + 4 + 60 = 98.
        const qreal width = schoolBadgeSize + schoolGap
                            + measureText(schoolNameStyle(nameColour(school)), name).width();
        m_entries.append({school, name, width});
    }
    setAccessibleName(names.join(QStringLiteral(", ")));
    updateGeometry();
    update();
}

// Fills rows greedily and returns indices into m_entries. Three entries of 98 in a width of 220
// give two rows: the first two need 98 + 10 + 98 = 206, and the third would reach 314.
QList<QList<int>> Schools::rows(qreal width) const
{
    QList<QList<int>> result;
    qreal used = 0;
    for (int i = 0; i < m_entries.size(); ++i) {
        const qreal needed =
            (result.isEmpty() || result.last().isEmpty() ? 0 : schoolSpacing) + m_entries[i].width;
        // A new row is opened when there is none yet or when the entry does not fit behind another
        // one. An entry wider than the whole width therefore gets a row of its own, and no row is
        // left empty.
        if (result.isEmpty() || (used + needed > width && !result.last().isEmpty())) {
            result.append(QList<int>());
            used = 0;
        }
        // Worked out again instead of using needed, because the spacing drops out when a new row
        // has just begun.
        used += (result.last().isEmpty() ? 0 : schoolSpacing) + m_entries[i].width;
        result.last().append(i);
    }
    return result;
}

int Schools::heightForWidth(int width) const
{
    const qsizetype count = rows(width).size();
    // Without entries the formula below would give -4, so the empty case is answered first. Two
    // rows give 2 * 34 + 4 = 72.
    if (count == 0)
        return 0;
    return qCeil(count * schoolBadgeSize + (count - 1) * schoolRunSpacing);
}

QSize Schools::sizeHint() const
{
    qreal width = 0;
    for (const Entry &entry : m_entries)
        width += entry.width + (width > 0 ? schoolSpacing : 0);
    // The height is asked for at one pixel more than the width, so rounding cannot push the last
    // entry onto a second row.
    return {qCeil(width), heightForWidth(qCeil(width) + 1)};
}

void Schools::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                           | QPainter::TextAntialiasing);
    qreal y = 0;
    // Uses the same row split as heightForWidth, so the rows painted match the height that was
    // reserved for them.
    for (const QList<int> &row : rows(width())) {
        qreal rowWidth = 0;
        for (int index : row)
            rowWidth += m_entries[index].width + (rowWidth > 0 ? schoolSpacing : 0);
        // Each row is centred on its own, so a short last row sits in the middle below a full one.
        qreal x = (width() - rowWidth) / 2;
        for (int index : row) {
            const Entry &entry = m_entries[index];
            drawContain(painter, QRectF(x, y, schoolBadgeSize, schoolBadgeSize),
                        images().pixmap(schoolEmblem(entry.school)));
            const qreal textX = x + schoolBadgeSize + schoolGap;
            // The name's box is one pixel wider than its measured width, which absorbs rounding so
            // the name is not cut.
            drawText(
                painter,
                QRectF(textX, y, entry.width - schoolBadgeSize - schoolGap + 1, schoolBadgeSize),
                schoolNameStyle(nameColour(entry.school)), entry.name,
                Qt::AlignLeft | Qt::AlignVCenter, TextFit::SingleLine);
            x += entry.width + schoolSpacing;
        }
        y += schoolBadgeSize + schoolRunSpacing;
    }
}

// ---------------------------------------------------------------------------------------------
// Background and logo

QString backgroundPicture(const BackgroundOptions &options, int windowWidth)
{
    // Home is tested first, then battle, then slate; the reference picture is the default. For
    // home a window 860 wide gets the wide cave and one of 859 the tall one.
    if (options.home) {
        return pictures::inAssets(windowWidth >= 860 ? pictures::homeCaveWide
                                                     : pictures::homeCaveTall);
    }
    if (options.battle)
        return pictures::inAssets(pictures::battleArena);
    if (options.slate)
        return chrome::slateTile;
    return pictures::inAssets(pictures::arenaReference);
}

BackgroundOptions backgroundFor(const QString &screenKey)
{
    static const QHash<QString, BackgroundOptions> table{
        {QStringLiteral("battle"), backgrounds::battle},
        {QStringLiteral("home"), backgrounds::home},
        {QStringLiteral("decks"), backgrounds::slate},
        {QStringLiteral("story"), backgrounds::slate},
        {QStringLiteral("help"), backgrounds::slate},
    };
    // A screen without an entry gets default options.
    return table.value(screenKey);
}

GameBackground::GameBackground(BackgroundOptions options, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    installKitAccessibility();
    // Tells Qt not to clear the widget before painting, so paintEvent has to cover the whole
    // rectangle itself; the composed picture does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setContent(content);
}

void GameBackground::setContent(QWidget *content)
{
    m_content = content;
    if (content) {
        // Changing the parent hides a widget, hence the show below. The geometry is set here
        // because no resize event need follow when content is exchanged.
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
    }
}

void GameBackground::setOptions(BackgroundOptions options)
{
    m_options = options;
    update();
}

QString GameBackground::picture() const
{
    // The width of the window decides, not that of this widget, so a background in a narrow part
    // of a wide window still picks the wide picture.
    return backgroundPicture(m_options, window() ? window()->width() : width());
}

void GameBackground::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

void GameBackground::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    const qreal ratio = devicePixelRatioF();
    const QPixmap background = images().pixmap(picture());
    // Names what the composed picture depends on. The slate option is not listed itself because it
    // shows in the picture's path; home and battle are, since they also change the shading.
    const QString key = QStringLiteral("%1:%2x%3:%4:%5:%6%7")
                            .arg(background.cacheKey())
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(picture())
                            .arg(int(m_options.home))
                            .arg(int(m_options.battle));
    if (m_composed.isNull() || key != m_composedKey) {
        // Allocated in device pixels and then marked with the ratio, so the painting below can use
        // the widget's own coordinates and stays sharp on a dense screen.
        m_composed = QPixmap((QSizeF(size()) * ratio).toSize());
        m_composed.setDevicePixelRatio(ratio);
        // Opaque (the picture or the placeholder covers the whole box): copied, not blended.
        m_composed.fill(palette::placeholder);
        QPainter painter(&m_composed);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = rect();
        if (background.isNull())
            painter.fillRect(box, palette::placeholder);
        else
            drawCover(painter, box, background, Qt::AlignTop | Qt::AlignHCenter);
        // The home picture is left unshaded. Elsewhere a flat veil and a gradient add up: outside
        // battle the bottom edge ends at 1 - 0.74 * 0.08, about 94 percent ink, and the top at
        // about 30 percent.
        if (!m_options.home) {
            painter.fillRect(box, withAlpha(palette::darkInk, m_options.battle ? 0.08 : 0.26));
            QLinearGradient gradient(box.topLeft(), box.bottomLeft());
            gradient.setColorAt(0, withAlpha(palette::darkInk, 0.05));
            gradient.setColorAt(0.5, withAlpha(palette::darkInk, 0.2));
            gradient.setColorAt(1, withAlpha(palette::darkInk, 0.92));
            painter.fillRect(box, gradient);
        }
        // The painter must be finished before the pixmap is used as a source for the widget's
        // painter.
        painter.end();
        m_composedKey = key;
    }
    QPainter painter(this);
    painter.drawPixmap(QPointF(0, 0), m_composed);
}

GameLogo::GameLogo(qreal height, QWidget *parent)
    : QWidget(parent)
    , m_height(height)
{
    setAccessibleName(QStringLiteral("Vorn Ostle"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GameLogo::setHeight(qreal height)
{
    // An unchanged height returns early and spares the layout pass.
    if (height == m_height)
        return;
    m_height = height;
    updateGeometry();
    update();
}

QSize GameLogo::sizeHint() const
{
    const QPixmap logo = images().pixmap(picture);
    // Without a usable picture the width comes from the name set in type, plus 8 to spare. The
    // test also keeps the division below from meeting a height of zero.
    if (logo.isNull() || logo.height() == 0)
        return {qCeil(measureText(displayStyle(40), QStringLiteral("Vorn Ostle")).width()) + 8,
                qCeil(m_height)};
    // The width follows the picture's proportions: a 1000 by 400 picture at height 64 gives 160.
    return {qCeil(m_height * logo.width() / logo.height()), qCeil(m_height)};
}

void GameLogo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QPixmap logo = images().pixmap(picture);
    if (logo.isNull()) {
        drawText(painter, rect(), displayStyle(40, 700), QStringLiteral("Vorn Ostle"),
                 Qt::AlignCenter, TextFit::SingleLine);
        return;
    }
    // The logo scaled to the widget is kept in the pixmap cache, shared by every logo of that
    // size: a repaint, or a logo made anew at a size seen before, copies it instead of filtering
    // the large picture down again.
    const qreal ratio = devicePixelRatioF();
    // Keyed by the widget's actual size, which is what the picture is fitted into, and by the
    // ratio, so screens of different density keep separate copies.
    const QString key = QStringLiteral("game-logo:%1:%2x%3:%4")
                            .arg(logo.cacheKey())
                            .arg(width())
                            .arg(height())
                            .arg(ratio);
    const QPixmap scaled =
        cachedPicture(key, (QSizeF(size()) * ratio).toSize(), ratio, [&](QPainter &onto) {
            // The cached picture has its own painter, which starts with default hints; without
            // these the large logo would be scaled down roughly.
            onto.setRenderHints(painter.renderHints());
            drawContain(onto, rect(), logo);
        });
    painter.drawPixmap(QPointF(0, 0), scaled);
}

} // namespace ui

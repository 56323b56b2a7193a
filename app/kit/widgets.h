#pragma once

#include "app/core/i18n.h"
#include "app/kit/paint.h"
#include "app/kit/pictures.h"
#include "app/kit/theme.h"

#include <QAbstractButton>
#include <QMargins>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

// How the kit reads its texts: the text of a key with its placeholders filled in. In the app it
// is the game controller's lookup; lookupIn makes one from text tables.
using TextLookup = std::function<QString(const QString &key, const i18n::Params &params)>;
TextLookup lookupIn(i18n::Strings strings);
// The text of key through lookup; the key itself when there is no lookup.
QString textOf(const TextLookup &lookup, const QString &key, const i18n::Params &params = {});

// The chrome pictures and how they stretch (centre rectangles in source pixels).
namespace chrome {
inline const QString thinFrame = pictures::inAssets(pictures::thinFrame);
inline const QString buttonPrimary = pictures::inAssets(pictures::buttonPrimary);
inline const QString buttonSecondary = pictures::inAssets(pictures::buttonSecondary);
inline const QString parchment = pictures::inAssets(pictures::parchment);
inline const QString slateTile = pictures::inAssets(pictures::slateTile);
inline const QRectF thinFrameCentre{QPointF(130, 130), QPointF(890, 1400)};
inline const QRectF buttonPrimaryCentre{QPointF(350, 110), QPointF(1280, 292)};
inline const QRectF buttonSecondaryCentre{QPointF(130, 50), QPointF(575, 126)};
inline const QRectF parchmentButtonCentre{QPointF(175, 50), QPointF(690, 121)};
inline const QRectF parchmentTitleCentre{QPointF(160, 40), QPointF(755, 130)};
} // namespace chrome

// Installs the kit's accessibility descriptions (headings, decorations left out of the tree; the
// cards install their own). The kit's widgets call it; calling it again does nothing.
void installKitAccessibility();

// The picture of a school's emblem; empty when the name may not be part of a path.
QString schoolEmblem(const QString &school);

// ---------------------------------------------------------------------------------------------
// Glyphs

// The chrome picture an icon is drawn from, or an empty string for a plain icon.
QString glyphPicture(const QString &icon);
// The icon font's character for a Material icon name (null when unknown: the name is then drawn
// as a ligature).
QChar iconCodepoint(const QString &icon);
// Draws an icon fitted in box: its chrome picture unchanged, else the plain icon in colour.
void paintGlyph(QPainter &painter, const QRectF &box, const QString &icon, const QColor &colour);
// Draws a plain Material icon in colour.
void paintPlainIcon(QPainter &painter, const QRectF &box, const QString &icon,
                    const QColor &colour);

// An icon of a square size: a chrome picture when the icon has one, else the plain icon. Hidden
// from accessibility; ignores the pointer.
class GameGlyph final : public QWidget
{
    Q_OBJECT

public:
    GameGlyph(QString icon, qreal size, QWidget *parent = nullptr,
              QColor colour = palette::lightText);
    QString icon() const { return m_icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    qreal m_size;
    QColor m_colour;
};

// A round icon button with a tooltip (back, close); a plain Material icon in light text.
class IconButton final : public QAbstractButton
{
    Q_OBJECT

public:
    IconButton(QString icon, QString tooltip, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
};

// ---------------------------------------------------------------------------------------------
// OstleButton

struct ButtonOptions
{
    QString icon;
    bool primary = false;
    bool parchment = false;
    bool compact = false;
    bool expand = false;
    bool trailingArrow = false;
    qreal hPadding = 28;
    std::optional<qreal> fontSize;
    std::optional<qreal> minHeight;
    std::optional<qreal> iconSize;
    QString subtitle;
    QString image; // drawn stretched over the whole button instead of the chrome art
    // Where the row of glyph, label and mark ends, as a share of the width: a picture with art
    // of its own at the end keeps the row off it (the row is centred in what is left).
    qreal contentEnd = 1;
    bool operator==(const ButtonOptions &) const = default;
};

enum class TrailingMark { None, Chevron, PlayGlyph };

// What a button's options resolve to: art, sizes, colours and marks.
struct ButtonStyle
{
    QString picture;
    QRectF centre;
    qreal divisor = 1;
    bool nineSlice = true;
    qreal minHeight = 68;
    qreal fontSize = 28;
    qreal vPadding = 16;
    QColor textColour;
    qreal iconSize = 28;
    bool leadingGlyph = false;
    TrailingMark trailing = TrailingMark::None;
    qreal subtitleSize = 0;
};
ButtonStyle buttonStyle(const ButtonOptions &options);

// The game's main button: chrome art, a centred row of an optional glyph, the label (with an
// optional italic subtitle) and an optional trailing mark. Without an action it is disabled and
// its text and plain icons fade; the art and picture glyphs stay as they are.
class OstleButton final : public QAbstractButton
{
    Q_OBJECT

public:
    OstleButton(QString label, std::function<void()> onPressed, ButtonOptions options = {},
                QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return m_label; }
    // none disables the button
    void setOnPressed(std::function<void()> onPressed);
    const ButtonOptions &options() const { return m_options; }
    // Changes the look (a screen's size class or state switching the button's art and sizes).
    void setOptions(ButtonOptions options);
    ButtonStyle style() const { return buttonStyle(m_options); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QSizeF contentSize(qreal labelWidth) const;

    QString m_label;
    std::function<void()> m_onPressed;
    ButtonOptions m_options;
};

// ---------------------------------------------------------------------------------------------
// Panels and titles

struct FrameOptions
{
    // What lies under the child: the tinted slate filling the panel (square or rounded), or a
    // bevelled slab of slate over dark ink inset a little from the edges, under a finer frame
    // (the support pages' panels).
    enum class Ground { Fill, Slab };

    QMargins padding{16, 16, 16, 16};
    qreal minPadding = 0;
    QColor tint = palette::dialogTint;
    bool glow = false;
    std::optional<QColor> glowColor;
    bool rounded = false;
    Ground ground = Ground::Fill;
    bool operator==(const FrameOptions &) const = default;
};
// The frame of every dialog and rule panel.
FrameOptions dialogFrame(bool rounded);
// The frame of the support pages' panels: the slab ground in tint, the child inset by padding.
FrameOptions slabFrame(QMargins padding, QColor tint);
// Each side of the inner spacing: the larger of that side of padding and minPadding.
QMargins frameSpacing(const FrameOptions &options);

// The standard panel: slate multiplied by a tint behind the child (filling the panel or as an
// inset slab), the thin gold frame drawn over it as a nine-slice, optionally rounded and glowing.
// A glowing frame keeps a margin around the panel for its glow.
class Frame : public QWidget
{
    Q_OBJECT

public:
    explicit Frame(QWidget *child, FrameOptions options = {}, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    // Changes the look in place (a panel that starts or stops glowing).
    void setOptions(FrameOptions options);
    // The panel inside the glow margin.
    QRectF panelRect() const;
    static constexpr int glowExtent = 16;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Border;

    QPointer<QWidget> m_child;
    FrameOptions m_options;
    Border *m_border = nullptr;
};

// Text painted in a style, wrapped to the width; for titles and messages of the kit.
class TextLabel final : public QWidget
{
    Q_OBJECT

public:
    TextLabel(QString text, TextStyle style, Qt::Alignment alignment = Qt::AlignCenter,
              QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    const TextStyle &style() const { return m_style; }
    void setStyle(TextStyle style);
    // A heading for accessibility (a dialog's title).
    void setHeading(bool heading) { m_heading = heading; }
    bool isHeading() const { return m_heading; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    TextStyle m_style;
    Qt::Alignment m_alignment;
    bool m_heading = false;
};

// A title plate as wide as its parent: parchment behind centred dark-ink text. Its text and
// spacing change in place, so a page keeps the same title (and its focus and accessibility) when
// its title or size class changes.
class ParchmentTitle final : public QWidget
{
    Q_OBJECT

public:
    ParchmentTitle(QString text, qreal size, bool compact = false, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);
    // A page heading for accessibility (a page's title).
    void setHeading(bool heading) { m_heading = heading; }
    bool isHeading() const { return m_heading; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Paints a title plate into box (also used by the card face).
    static void paint(QPainter &painter, const QRectF &box, const QString &text, qreal size,
                      bool compact);
    static qreal heightFor(const QString &text, qreal size, bool compact, qreal width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    qreal m_size;
    bool m_compact;
    bool m_heading = false;
};

struct PageShellOptions
{
    qreal titleSize = 34;
    qreal maxWidth = 960;
};

// A page of the help, deck and story screens: a header of a back button (always home), the
// centred title and a balancing space, then the body filling the rest, in a centred column.
class PageShell final : public QWidget
{
    Q_OBJECT

public:
    PageShell(TextLookup lookup, std::function<void()> goHome, QString title, QWidget *body,
              PageShellOptions options = {}, QWidget *parent = nullptr);
    QWidget *body() const { return m_body; }
    qreal titleSize() const { return m_options.titleSize; }
    // Changes the title's size in place (a screen's size class changing).
    void setTitleSize(qreal size);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    PageShellOptions m_options;
    IconButton *m_back = nullptr;
    TextLabel *m_title = nullptr;
    QPointer<QWidget> m_body;
};

// ---------------------------------------------------------------------------------------------
// Schools

// A school's emblem, a square of the size; hidden from accessibility.
class SchoolBadge final : public QWidget
{
    Q_OBJECT

public:
    SchoolBadge(QString school, qreal size, QWidget *parent = nullptr);
    QString picture() const { return schoolEmblem(m_school); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_school;
    qreal m_size;
};

// A centred, wrapping row of schools: each its emblem and its translated name in its colour (the
// body text colour for a name outside the table).
class Schools final : public QWidget
{
    Q_OBJECT

public:
    Schools(TextLookup lookup, QStringList schools, QWidget *parent = nullptr);
    // Shows other schools, or their names in another language.
    void setSchools(const TextLookup &lookup, const QStringList &schools);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The colour a school's name is written in.
    static QColor nameColour(const QString &school);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Entry
    {
        QString school;
        QString name;
        qreal width;
    };
    QList<QList<int>> rows(qreal width) const;

    QList<Entry> m_entries;
};

// ---------------------------------------------------------------------------------------------
// Background and logo

struct BackgroundOptions
{
    bool battle = false;
    bool home = false;
    bool slate = false;
};
// The background picture for the options and the window's width.
QString backgroundPicture(const BackgroundOptions &options, int windowWidth);

// The backgrounds the screens are painted over.
namespace backgrounds {
inline constexpr BackgroundOptions battle{true, false, false};
inline constexpr BackgroundOptions home{false, true, false};
inline constexpr BackgroundOptions slate{false, false, true};
} // namespace backgrounds
// The background a screen key is painted over: the duel's arena for "battle", the cave for
// "home", the slate for the deck, story and help pages, and the plain picture for any other key.
BackgroundOptions backgroundFor(const QString &screenKey);

// The full-screen picture under a screen (cover, top centre; the placeholder fill when missing),
// with its shade and gradient except on home; the content fills the whole area on top.
class GameBackground final : public QWidget
{
    Q_OBJECT

public:
    explicit GameBackground(BackgroundOptions options, QWidget *content = nullptr,
                            QWidget *parent = nullptr);
    void setContent(QWidget *content);
    void setOptions(BackgroundOptions options);
    // The picture chosen for the current window width.
    QString picture() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    BackgroundOptions m_options;
    QPointer<QWidget> m_content;
    // The picture with its shading over it, composed once per size, pixel ratio, picture and
    // options (the two window-sized shadings are not blended again on every frame).
    QPixmap m_composed;
    QString m_composedKey;
};

// The game's wordmark at a height; the text "Vorn Ostle" when the picture is missing.
class GameLogo final : public QWidget
{
    Q_OBJECT

public:
    explicit GameLogo(qreal height, QWidget *parent = nullptr);
    qreal logoHeight() const { return m_height; }
    void setHeight(qreal height);
    QSize sizeHint() const override;
    static inline const QString picture = pictures::inAssets(pictures::logo);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_height;
};

} // namespace ui

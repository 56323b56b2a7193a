/*
 * Builds and runs the page on which the player picks a deck tile and confirms it. Data comes in
 * through the DeckModel's callbacks; read takes a snapshot of it, and refresh compares that with
 * the last one to redo the tiles, the texts or just the selection. Those changes end in placeBody,
 * which also runs when the body is resized: it derives a DeckLayout from the body's size and the
 * text scale, restyles the parts and sets their geometry by hand. The parts measure themselves
 * with the same widths they later paint with, so measuring and painting code must change together.
 * The page shell is replaced when the title or its size changes, while the body moves from the old
 * shell to the new one.
 */
#include "app/screens/deck.h"

#include "app/core/controller.h"
#include "app/core/json_fields.h"
#include "app/kit/accessible.h"
#include "app/kit/bindings.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/kit/scroll_bar.h"
#include "app/screens/deck_tile.h"

#include <QApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace screens {

namespace {

// Text scale comparisons allow for the rounding of the factor itself.
constexpr qreal textEpsilon = 1e-9;
// QColor::fromRgba reads its number as alpha, red, green, blue, so the leading AD is the alpha:
// 173 of 255.
const QColor tileGlow = QColor::fromRgba(0xADB629FF);

// The glow around the selected tile, kept per size; margin is how far it spreads.
QPixmap tileGlowPixmap(QSize size, int *margin)
{
    // The margin is worked out before the cache is asked, because the caller needs it on a hit as
    // well.
    const qreal sigma = ui::sigmaOfRadius(15);
    *margin = ui::glowMargin(sigma);
    // The size alone identifies a glow while the radius, blur and colour are constants; if one of
    // them came to vary, it would have to join the key.
    const QString key = QStringLiteral("deckglow:%1x%2").arg(size.width()).arg(size.height());
    QPixmap glow;
    if (QPixmapCache::find(key, &glow))
        return glow;
    // Room for the blur on all four sides: with a margin of 30, a tile of 200 by 100 gets a canvas
    // of 260 by 160. A new QImage holds undefined pixels, hence the fill that follows.
    QImage canvas(size + QSize(2 * *margin, 2 * *margin), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before softBlur reads the canvas.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(*margin, *margin), QSizeF(size)), tileRadius,
                             tileRadius);
        painter.fillPath(shape, tileGlow);
    }
    glow = QPixmap::fromImage(ui::softBlur(canvas, sigma));
    QPixmapCache::insert(key, glow);
    return glow;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Size classes

DeckLayout deckLayout(qreal bodyWidth, qreal bodyHeight, qreal textScale)
{
    // For example, a body of 800 by 600 at text scale 1 gets two columns, margin 14 and gap 10, so
    // tiles of (800 - 28 - 10) / 2 = 381. One of 1200 by 800 is large: three columns, margin 43
    // and gap 14, so tiles of (1200 - 86 - 28) / 3 = 362.
    DeckLayout layout;
    // A text scale above 1 counts as enlarged. It rules out the large look and makes the page
    // short at any height, so that the header and footer scroll instead of squeezing the list.
    const bool enlarged = 20 * textScale > 20 + textEpsilon;
    layout.narrow = bodyWidth < 620;
    layout.large = bodyWidth >= 1120 && bodyHeight >= 700 && !enlarged;
    layout.shortPage = bodyHeight < 420 || enlarged;
    layout.columns = layout.narrow ? 1 : bodyWidth >= 900 ? 3 : 2;
    layout.margin = layout.large ? 43 : layout.narrow ? 10 : 14;
    layout.gap = layout.large ? 14 : layout.narrow ? 6 : 10;
    // The floor of 0 matters for a tiny body: at a width of 10 the two narrow margins alone take
    // 20.
    layout.tileWidth = std::max<qreal>(
        0, (bodyWidth - 2 * layout.margin - (layout.columns - 1) * layout.gap) / layout.columns);
    return layout;
}

qreal deckTitleSize(QSizeF window)
{
    // Both limits must be met: a window of 1400 by 539 still gets the small title.
    return window.width() >= 900 && window.height() >= 540 ? 55 : 32;
}

bool deckTileShowsLabel(bool narrow, qreal tileWidth, qreal textScale)
{
    // A narrow page shows the label up to a text scale of 1.25, since 16 times 1.25 is 20. Its
    // single tile is the body's width less 20, so the body must be at least 360 wide.
    return !narrow || (tileWidth >= 340 && 16 * textScale <= 20 + textEpsilon);
}

// ---------------------------------------------------------------------------------------------
// The page's parts

// The page body: it lays the page out whenever its size changes.
class DeckScreen::Body final : public QWidget
{
public:
    explicit Body(DeckScreen *screen)
        : QWidget(screen)
        , m_screen(screen)
    {}

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // placeBody does not resize the body itself, so this cannot loop. It can run as soon as a
        // shell sizes the body, which is why build makes the parts it touches before the shell.
        QWidget::resizeEvent(event);
        m_screen->placeBody();
    }

private:
    DeckScreen *m_screen;
};

// What scrolls: the tiles and the note (and the header and footer on a short page). It paints
// the selected tile's glow behind the tiles.
class DeckScreen::Content final : public QWidget
{
public:
    explicit Content(DeckScreen *screen)
        : m_screen(screen)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        for (DeckChoice *tile : m_screen->m_tiles) {
            // An unselected tile that is still above its idle scale keeps a glow, so the glow can
            // fade along with the tile's scale.
            if (!tile->isSelected() && tile->scale() <= idleScale)
                continue;
            int margin = 0;
            const QPixmap glow = tileGlowPixmap(tile->size(), &margin);
            // Maps the scale from idleScale to 1 onto an opacity from 0 to 1; halfway between them
            // gives 0.5. It is set anew for each glow drawn, so no value carries over to the next
            // tile.
            painter.setOpacity(std::clamp((tile->scale() - idleScale) / (1 - idleScale), 0.0, 1.0));
            painter.drawPixmap(tile->pos() - QPoint(margin, margin), glow);
        }
    }

private:
    DeckScreen *m_screen;
};

// The subtitle between two gold dividers.
class DeckScreen::Header final : public QWidget
{
public:
    Header()
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        ui::installKitAccessibility();
    }
    // The text decides the header's height, but the geometry is not touched here; the caller has
    // to run placeBody afterwards, as retranslate does.
    void setText(const QString &text)
    {
        m_text = text;
        setAccessibleName(text);
        update();
    }
    void setNarrow(bool narrow)
    {
        m_narrow = narrow;
        update();
    }
    int heightFor(qreal width) const
    {
        // The middle 5/7 of the width is for the text, and the 12 is the 6 above and below it that
        // paintEvent leaves free.
        return qCeil(ui::measureText(style(), m_text, width * 5 / 7).height()) + 12;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const qreal w = width();
        const QRectF text(w / 7, 6, w * 5 / 7, height() - 12);
        ui::drawText(painter, text, style(), m_text, Qt::AlignCenter);
        // At a width of 650 the text spans about 93 to 557. The left divider runs from 4 to about
        // 85 and the right one from about 565 to 646, so there are 8 between divider and text and
        // 4 at the outer edges.
        const qreal y = height() / 2.0;
        paintGoldDivider(painter, QRectF(4, y - 5, w / 7 - 12, 10));
        paintGoldDivider(painter, QRectF(w * 6 / 7 + 8, y - 5, w / 7 - 12, 10));
    }

private:
    ui::TextStyle style() const
    {
        return ui::displayStyle(m_narrow ? 16 : 23, 700, 0, ui::palette::gold);
    }

    QString m_text;
    bool m_narrow = false;
};

// The footer's content: the chosen champion (or the card count) and the confirm button.
class DeckScreen::Footer final : public QWidget
{
public:
    explicit Footer(DeckScreen *screen)
        : m_screen(screen)
    {
        ui::installKitAccessibility();
    }
    void setTexts(QString name, QString count, QStringList schools, QStringList schoolNames)
    {
        m_name = std::move(name);
        m_count = std::move(count);
        m_schools = std::move(schools);
        m_schoolNames = std::move(schoolNames);
        setAccessibleName(m_name);
        // A new count text can change the height above a stacked button, so the button is placed
        // again.
        place();
        update();
    }
    const QString &name() const { return m_name; }
    const QStringList &schools() const { return m_schools; }
    void setLook(const DeckLayout &layout)
    {
        // Stacked and large exclude each other: a large body is at least 1120 by 700 with text
        // that is not enlarged, so it is neither narrow nor short.
        m_stacked = layout.narrow || layout.shortPage;
        m_large = layout.large;
        place();
        update();
    }
    int heightFor(qreal width) const
    {
        const qreal button = buttonHeight();
        // The stacked form is the count, a gap of 8 and the button. The name is not painted there
        // but stays the accessible name. Side by side, the taller of the two halves decides.
        if (m_stacked)
            return qCeil(countHeight(width) + 8 + button);
        return qCeil(std::max(button, leftHeight((width - 16) / 2)));
    }
    void place()
    {
        // build creates the footer before the button, so there may be nothing to place yet.
        ui::OstleButton *button = m_screen->m_confirm;
        if (!button)
            return;
        const qreal w = width();
        const int buttonH = qCeil(buttonHeight());
        if (m_stacked) {
            const int top = qCeil(countHeight(w) + 8);
            button->setGeometry(0, top, width(), buttonH);
        } else {
            // Two halves with 16 between them: a width of 616 gives 300 each. heightFor and
            // paintEvent split the width the same way.
            const int half = qRound((w - 16) / 2);
            button->setGeometry(width() - half, (height() - buttonH) / 2, half, buttonH);
        }
    }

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
        const qreal w = width();
        if (m_stacked) {
            ui::drawText(painter, QRectF(0, 0, w, countHeight(w)), countStyle(), m_count,
                         Qt::AlignCenter);
            return;
        }
        const qreal half = (w - 16) / 2;
        const qreal left = leftHeight(half);
        const qreal top = (height() - left) / 2;
        if (m_large) {
            // The same half width went into leftHeight above, so the arrangement painted is the
            // one that was measured.
            const Wrap wrap = wrapFor(half);
            if (wrap.oneRow) {
                // Name, a gap of 22 and schools are centred as one group: in a half of 600, a name
                // of 200 and schools of 178 start at 100.
                const qreal x = (half - wrap.nameWidth - 22 - wrap.schoolsWidth) / 2;
                ui::drawText(
                    painter,
                    QRectF(x, top + (left - wrap.nameHeight) / 2, wrap.nameWidth, wrap.nameHeight),
                    nameStyle(), m_name, Qt::AlignLeft | Qt::AlignVCenter, ui::TextFit::SingleLine);
                paintSchoolsRow(painter,
                                QRectF(x + wrap.nameWidth + 22,
                                       top + (left - wrap.schoolsHeight) / 2, wrap.schoolsWidth,
                                       wrap.schoolsHeight),
                                m_schools, m_schoolNames, schoolsLook());
            } else {
                ui::drawText(painter, QRectF(0, top, half, wrap.nameHeight), nameStyle(), m_name,
                             Qt::AlignCenter);
                paintSchoolsRow(painter,
                                QRectF(0, top + wrap.nameHeight + 4, half, wrap.schoolsHeight),
                                m_schools, m_schoolNames, schoolsLook());
            }
            return;
        }
        // Outside the large look the name may wrap within its half, and the count follows 4 below
        // it.
        const qreal nameHeight = ui::measureText(nameStyle(), m_name, half).height();
        ui::drawText(painter, QRectF(0, top, half, nameHeight), nameStyle(), m_name,
                     Qt::AlignCenter);
        ui::drawText(painter, QRectF(0, top + nameHeight + 4, half, countHeight(half)),
                     countStyle(), m_count, Qt::AlignCenter);
    }

private:
    struct Wrap
    {
        bool oneRow = true;
        qreal nameWidth = 0;
        qreal nameHeight = 0;
        qreal schoolsWidth = 0;
        qreal schoolsHeight = 0;
    };
    ui::TextStyle nameStyle() const { return ui::displayStyle(m_large ? 38 : 28, 700); }
    ui::TextStyle countStyle() const
    {
        ui::TextStyle style =
            ui::displayStyle(19, 600, 0, ui::withAlpha(ui::palette::lightText, 0.86));
        style.italic = true;
        return style;
    }
    SchoolsLook schoolsLook() const { return SchoolsLook{24, 47, false}; }
    qreal buttonHeight() const
    {
        // Counts as 0 until the button exists, so the footer can be measured before then.
        return m_screen->m_confirm ? m_screen->m_confirm->sizeHint().height() : 0;
    }
    qreal countHeight(qreal width) const
    {
        return ui::measureText(countStyle(), m_count, width).height();
    }
    Wrap wrapFor(qreal width) const
    {
        Wrap wrap;
        // Measured without a width limit, so that the one-row test below sees the name's full
        // length; the stored width is capped to the column and the stored height allows for
        // wrapping.
        const QSizeF name = ui::measureText(nameStyle(), m_name);
        wrap.nameWidth = std::min(name.width(), width);
        wrap.nameHeight = ui::measureText(nameStyle(), m_name, width).height();
        if (m_schools.isEmpty())
            return wrap;
        wrap.schoolsWidth =
            std::min(schoolsRowWidth(m_schools, m_schoolNames, schoolsLook()), width);
        wrap.schoolsHeight =
            schoolsRowHeight(m_schools, m_schoolNames, schoolsLook(), wrap.schoolsWidth);
        // In a column of 600, a name of 300 and schools of 250 need 572 and share a row; a name of
        // 340 needs 612, so the schools go below.
        wrap.oneRow = name.width() + 22 + wrap.schoolsWidth <= width;
        // On a row of their own the schools get the whole column, so their height is measured
        // again for that width.
        if (!wrap.oneRow)
            wrap.schoolsHeight = schoolsRowHeight(m_schools, m_schoolNames, schoolsLook(), width);
        return wrap;
    }
    qreal leftHeight(qreal width) const
    {
        // Mirrors the side-by-side arrangements in paintEvent, including their gaps of 4; a change
        // to one has to be made in the other.
        if (m_large) {
            const Wrap wrap = wrapFor(width);
            if (m_schools.isEmpty())
                return wrap.nameHeight;
            return wrap.oneRow ? std::max(wrap.nameHeight, wrap.schoolsHeight)
                               : wrap.nameHeight + 4 + wrap.schoolsHeight;
        }
        return ui::measureText(nameStyle(), m_name, width).height() + 4 + countHeight(width);
    }

    DeckScreen *m_screen;
    QString m_name;
    QString m_count;
    QStringList m_schools;
    QStringList m_schoolNames;
    bool m_stacked = false;
    bool m_large = false;
};

// ---------------------------------------------------------------------------------------------
// DeckScreen

DeckScreen::DeckScreen(std::shared_ptr<GameController> controller, QWidget *parent)
    : DeckScreen(deckModelOf(controller), parent)
{
    // The delegated constructor has already built the page and connected the display settings. A
    // page made directly from a model gets no data signal, so its owner has to call refresh when
    // the data changes.
    connect(controller.get(), &GameController::updated, this, &DeckScreen::refresh);
}

DeckScreen::DeckScreen(DeckModel model, QWidget *parent)
    : QWidget(parent)
    , m_model(std::move(model))
{
    setObjectName(QStringLiteral("deck-screen"));
    build();
    connect(&ui::displaySettings(), &ui::DisplaySettings::changed, this, &DeckScreen::refresh);
}

DeckScreen::~DeckScreen() = default;

QString DeckScreen::t(const char *key) const
{
    return ui::textOf(m_model.lookup, QString::fromLatin1(key));
}

void DeckScreen::build()
{
    m_body = new Body(this);
    m_header = new Header;
    m_header->setParent(m_body);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("deck-list"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // placeBody sizes the content itself; a resizable scroll area would override that height.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new Content(this);
    m_scroll->setWidget(m_content);
    // The list shows the page's background (setWidget turns filling on).
    m_content->setAutoFillBackground(false);
    m_note = new ui::TextLabel(
        QString(), ui::bodyStyle(15, 400, 1.3, ui::withAlpha(ui::palette::lightText, 0.8)),
        Qt::AlignCenter, m_content);
    m_note->setObjectName(QStringLiteral("deck-note"));
    m_footer = new Footer(this);
    m_footer->setObjectName(QStringLiteral("deck-footer"));
    m_footerFrame = new ui::Frame(m_footer, ui::dialogFrame(false), m_body);
    // The list's scroll bar is always shown with its track, laid over the list's edge; it follows
    // the list and takes no input.
    m_mark = new ui::ScrollBar(m_body);
    m_mark->follow(m_scroll->verticalScrollBar());
    m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mark->setFocusPolicy(Qt::NoFocus);
    m_mark->setObjectName(QStringLiteral("deck-scroll-mark"));

    // The snapshot comes first because retranslate and applySelection read the chosen deck from
    // m_state, not from the model.
    m_state = read();
    m_decks = roster::displayedDecks(m_model.decks ? m_model.decks() : Json::array());
    // The button is made before the shell so that the body's first layout can measure it. It has
    // the default look until placeBody, which finds no earlier layout, applies the real one.
    applyConfirmLook();
    buildShell();
    rebuildTiles();
    retranslate();
    applySelection(true);
}

DeckScreen::State DeckScreen::read() const
{
    // Callbacks may be unset; each then counts as an empty value. The list of ids stands for the
    // decks, so refresh notices decks that are added, removed or reordered.
    State state;
    state.deckId = m_model.deckId ? m_model.deckId() : QString();
    state.language = m_model.language ? m_model.language() : QString();
    state.textScale = ui::displaySettings().textScale();
    const Json decks = m_model.decks ? m_model.decks() : Json::array();
    for (const Json &deck : decks)
        state.deckIds.push_back(fields::text(deck, "id").value_or(QString()).toStdString());
    return state;
}

void DeckScreen::refresh()
{
    const State next = read();
    // The controller's signal may come for changes that do not concern this page; those stop here.
    if (next == m_state)
        return;
    // The new state is stored before the rebuild, since the methods called below read m_state.
    const State previous = std::exchange(m_state, next);
    if (next.deckIds != previous.deckIds) {
        m_decks = roster::displayedDecks(m_model.decks ? m_model.decks() : Json::array());
        rebuildTiles();
    }
    // New tiles carry nothing but their id, so they need their texts too. The selection is applied
    // without animation, because the page itself has changed rather than the player's choice.
    if (next.language != previous.language || next.deckIds != previous.deckIds
        || next.textScale != previous.textScale) {
        retranslate();
        applySelection(true);
        return;
    }
    if (next.deckId != previous.deckId) {
        // The footer names the chosen deck, so its texts change with the choice. The tiles may
        // then animate to their new state.
        retranslate();
        applySelection(false);
    }
}

void DeckScreen::rebuildTiles()
{
    for (DeckChoice *tile : std::as_const(m_tiles))
        delete tile;
    m_tiles.clear();
    // The tab chain starts at the list and runs through the tiles in display order.
    QWidget *previous = m_scroll;
    for (const Json &deck : m_decks) {
        DeckChoice::Content content;
        content.deckId = fields::text(deck, "id").value_or(QString());
        auto *tile = new DeckChoice(content, m_content);
        const QString id = content.deckId;
        // A click only passes the id to the model. The tile becomes selected when the changed deck
        // id comes back through refresh, so the page does not show a choice the model has not
        // taken.
        connect(tile, &QAbstractButton::clicked, this, [this, id] {
            if (m_model.chooseDeck)
                m_model.chooseDeck(id);
        });
        tile->show();
        m_tiles.append(tile);
        QWidget::setTabOrder(previous, tile);
        previous = tile;
    }
    // With new tiles the old scroll position means nothing, so the next show looks for the chosen
    // tile again.
    m_scrolledToChoice = false;
}

void DeckScreen::retranslate()
{
    // textOf gives back the key when there is no text for it. Here that becomes an empty string,
    // so that a deck without a quote does not show its raw key.
    const auto text = [this](const QString &key) {
        const QString value = ui::textOf(m_model.lookup, key);
        return value == key ? QString() : value;
    };
    // Tiles and m_decks pair up by index, because rebuildTiles makes one tile per deck in the same
    // order.
    for (int index = 0; index < m_tiles.size() && index < int(m_decks.size()); ++index) {
        const Json &deck = m_decks[std::size_t(index)];
        DeckChoice::Content content;
        content.deckId = fields::text(deck, "id").value_or(QString());
        content.characterId = m_model.characterId ? m_model.characterId(content.deckId) : QString();
        content.name = m_model.championName ? m_model.championName(content.deckId) : QString();
        content.schools = ui::deckSchools(content.deckId);
        for (const QString &school : std::as_const(content.schools))
            content.schoolNames.append(ui::textOf(m_model.lookup, school));
        content.quote = text(QStringLiteral("deck_quote.") + content.deckId);
        content.selectedWord = t("selected");
        m_tiles[index]->setContent(std::move(content));
    }
    m_header->setText(t("deck_subtitle"));
    m_note->setText(t("no_builder"));
    if (m_confirm)
        m_confirm->setLabel(t("deck_use"));

    // The footer names the chosen deck's champion; its schools only when the deck is listed.
    const QString deckId = m_state.deckId;
    QStringList schools;
    QStringList schoolNames;
    for (const Json &deck : m_decks) {
        if (fields::text(deck, "id").value_or(QString()) == deckId) {
            schools = ui::deckSchools(deckId);
            break;
        }
    }
    for (const QString &school : std::as_const(schools))
        schoolNames.append(ui::textOf(m_model.lookup, school));
    m_footer->setTexts(m_model.championName ? m_model.championName(deckId) : QString(),
                       t("deck_card_count"), schools, schoolNames);
    // The shell takes its title when it is made, so a changed title needs a new shell. Comparing
    // the texts first avoids replacing it for a mere change of choice.
    if (m_shell
        && m_shell->findChild<ui::TextLabel *>(QStringLiteral("page-title"))->text()
               != t("deck_title"))
        buildShell();
    placeBody();
}

void DeckScreen::applySelection(bool instant)
{
    // Any one of these is enough to skip the animation: the caller's wish, the model's setting or
    // the platform's.
    const bool reduced = instant || (m_model.reducedMotion && m_model.reducedMotion())
                         || ui::displaySettings().platformReducedMotion();
    for (DeckChoice *tile : std::as_const(m_tiles))
        tile->setSelected(tile->deckId() == m_state.deckId, reduced);
    placeBody();
    // The glow belongs to the content behind the tiles, so repainting the tiles alone would leave
    // the old one in place.
    m_content->update();
}

void DeckScreen::applyConfirmLook()
{
    ui::ButtonOptions options;
    options.primary = true;
    options.parchment = true;
    options.expand = true;
    options.trailingArrow = true;
    // The look comes from m_layout, so placeBody has to store the new layout before it calls this.
    options.compact = m_layout.narrow;
    if (m_layout.large) {
        options.fontSize = 44;
        options.minHeight = 108;
    }
    if (m_confirm) {
        // The same button takes the new look, so keyboard or pad focus stays on it.
        m_confirm->setOptions(options);
    } else {
        m_confirm = new ui::OstleButton(
            t("deck_use"),
            [this] {
                if (m_model.confirm)
                    m_model.confirm(m_model.deckId ? m_model.deckId() : m_state.deckId);
            },
            options, m_footer);
        m_confirm->setObjectName(QStringLiteral("deck-confirm-current"));
        m_confirm->show();
    }
    // The button comes after the last tile in the tab order; with no tiles there is nothing to
    // chain it to.
    if (!m_tiles.isEmpty())
        QWidget::setTabOrder(m_tiles.last(), m_confirm);
    // A new look can change the button's size hint, which decides where it sits.
    m_footer->place();
}

void DeckScreen::buildShell()
{
    // Moving the body to another parent hides it and takes the focus from whatever is inside, so
    // the focused widget is noted here and given the focus again at the end.
    QWidget *focused = QApplication::focusWidget();
    const bool keepFocus = focused && m_body->isAncestorOf(focused);
    const QSizeF window = this->window() ? QSizeF(this->window()->size()) : QSizeF(size());
    m_titleSize = deckTitleSize(window);
    ui::PageShell *old = m_shell;
    ui::PageShellOptions options;
    options.titleSize = m_titleSize;
    options.maxWidth = 1520;
    const auto goHome = m_model.goHome;
    // The new shell takes over the body before the old one is deleted. In the other order the old
    // shell would delete the body, and with it the tiles and the footer, as its children.
    m_shell = new ui::PageShell(m_model.lookup, goHome, t("deck_title"), m_body, options, this);
    m_shell->setGeometry(rect());
    m_shell->show();
    m_body->show();
    delete old;
    if (keepFocus)
        focused->setFocus(Qt::OtherFocusReason);
}

void DeckScreen::placeBody()
{
    if (!m_body)
        return;
    const qreal W = m_body->width();
    const qreal H = m_body->height();
    // Before the shell has sized the body there is nothing to lay out. Returning here leaves
    // m_hasLayout false, so the first real pass still applies the button's look.
    if (W <= 0 || H <= 0)
        return;
    const DeckLayout layout = deckLayout(W, H, ui::displaySettings().textScale());
    // Only narrow and large affect the button's look, so a change of columns or of the short page
    // does not restyle it.
    const bool newLook =
        !m_hasLayout || layout.narrow != m_layout.narrow || layout.large != m_layout.large;
    m_layout = layout;
    m_hasLayout = true;
    if (newLook)
        applyConfirmLook();
    m_header->setNarrow(layout.narrow);
    m_footer->setLook(layout);
    // The tiles need their look and width before the rows below ask for their heights.
    for (DeckChoice *tile : std::as_const(m_tiles))
        tile->setLook(layout.narrow, layout.large, layout.tileWidth);

    // Header and footer stay put unless the page is short, when they scroll with the tiles.
    QWidget *frameParent = layout.shortPage ? static_cast<QWidget *>(m_content) : m_body;
    // Done only when the page turns short or stops being so. setParent hides a widget and puts it
    // on top of its new siblings, so both are shown again, the scroll mark is raised and the
    // confirm button gets back any focus it had.
    if (m_header->parentWidget() != frameParent) {
        QWidget *focused = QApplication::focusWidget();
        const bool keepFocus = focused && m_footerFrame->isAncestorOf(focused);
        m_header->setParent(frameParent);
        m_footerFrame->setParent(frameParent);
        m_header->show();
        m_footerFrame->show();
        m_mark->raise();
        if (keepFocus)
            focused->setFocus(Qt::OtherFocusReason);
    }
    // These must be the same frame options the footer's frame was made with, or the height
    // computed from them would not fit its content.
    const QMargins spacing = ui::frameSpacing(ui::dialogFrame(false));
    const qreal frameWidth = std::max<qreal>(0, W - 28);
    // The footer is measured at the width left inside its frame: the body less 14 on each side and
    // less the frame's own spacing.
    const int footerHeight = m_footer->heightFor(frameWidth - spacing.left() - spacing.right())
                             + spacing.top() + spacing.bottom();
    const qreal headerWidth = std::min<qreal>(W, 650);
    const int headerHeight = m_header->heightFor(headerWidth);
    const qreal footerTop = layout.narrow ? 1 : 4;

    // The running position within the content. Each part below adds its height and gap, and the
    // final value becomes the content's height.
    qreal y = 6;
    // On a short page the header takes its place at the top of the content, and its footer is
    // placed after the note below. Otherwise both are fixed in the body, with the footer 8 above
    // the bottom edge.
    if (layout.shortPage) {
        m_header->setGeometry(qRound((W - headerWidth) / 2), qRound(y), qRound(headerWidth),
                              headerHeight);
        y += headerHeight + 6;
    } else {
        m_header->setGeometry(qRound((W - headerWidth) / 2), 0, qRound(headerWidth), headerHeight);
        m_footerFrame->setGeometry(14, qRound(H - 8 - footerHeight), qRound(frameWidth),
                                   footerHeight);
    }

    // The tiles in a centred wrap; a row is as tall as its tallest tile.
    const int columns = std::max(1, layout.columns);
    for (int start = 0; start < m_tiles.size(); start += columns) {
        const int count = std::min<int>(columns, int(m_tiles.size()) - start);
        // Each row is centred by its own width: with five tiles of 362 in three columns and a gap
        // of 14, the second row is 738 wide and starts at 231 in a body of 1200.
        const qreal rowWidth = count * layout.tileWidth + (count - 1) * layout.gap;
        int rowHeight = 0;
        for (int i = start; i < start + count; ++i)
            rowHeight = std::max(rowHeight, m_tiles[i]->tileHeight());
        qreal x = (W - rowWidth) / 2;
        for (int i = start; i < start + count; ++i) {
            // Left and right edges are rounded separately, so fractions do not add up along the
            // row. In a body of 1000 the tiles are 317.33 wide and come out as 317, 318 and 317,
            // still ending at 986.
            const int left = qRound(x);
            m_tiles[i]->setGeometry(left, qRound(y), qRound(x + layout.tileWidth) - left,
                                    rowHeight);
            x += layout.tileWidth + layout.gap;
        }
        y += rowHeight + layout.gap;
    }
    // The last row added a gap with no row after it; with no tiles there is none to take back.
    if (!m_tiles.isEmpty())
        y -= layout.gap;
    y += 12;
    const qreal noteWidth = std::max<qreal>(0, W - 2 * layout.margin);
    const int noteHeight = m_note->heightForWidth(qRound(noteWidth));
    m_note->setGeometry(qRound(layout.margin), qRound(y), qRound(noteWidth), noteHeight);
    y += noteHeight;
    if (layout.shortPage) {
        y += footerTop;
        m_footerFrame->setGeometry(14, qRound(y), qRound(frameWidth), footerHeight);
        y += footerHeight + 8;
    }
    y += 14;
    // The scroll range follows from this size; rounding up keeps the last fraction of a pixel
    // reachable.
    m_content->resize(qRound(W), qCeil(y));

    // A short page scrolls over the whole body. Otherwise the list fills the space between the
    // header and footer: a height of 600 with a header of 40, a footer of 100 and a gap of 4
    // leaves 448. It stops at 0 when the two leave no room.
    const QRect list =
        layout.shortPage
            ? QRect(0, 0, qRound(W), qRound(H))
            : QRect(0, headerHeight, qRound(W),
                    std::max(0, qRound(H - 8 - footerHeight - footerTop) - headerHeight));
    m_scroll->setGeometry(list);
    // The track is set in from the list's right edge. QRect::right is one less than left plus
    // width, hence the added 1: a large list 1200 wide puts the track at 1200 - 24 - 10 = 1166.
    const int thickness = layout.large ? 10 : 6;
    const int inset = layout.large ? 24 : 3;
    // The bar's track keeps its width and place; the bar reaches its edge gap further right.
    m_mark->setGeometry(list.right() + 1 - inset - thickness, list.top(),
                        thickness + ui::ScrollBar::edgeGap, list.height());
    m_mark->raise();
    m_mark->update();
    m_content->update();
}

void DeckScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSizeF window = this->window() ? QSizeF(this->window()->size()) : QSizeF(size());
    // The title size depends on the window, not on this widget. Crossing its limit needs a new
    // shell, which buildShell also sizes; otherwise the present one is just stretched.
    if (deckTitleSize(window) != m_titleSize)
        buildShell();
    else
        m_shell->setGeometry(rect());
}

void DeckScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once the chosen tile has been found, later shows leave the list where the player scrolled
    // it.
    if (m_scrolledToChoice)
        return;
    // The chosen deck shows when the page opens.
    QTimer::singleShot(0, this, [self = QPointer<DeckScreen>(this)] {
        // The zero timer lets pending layout work settle before positions are read. The page may
        // have gone by then, or an earlier queued call may have done the scrolling.
        if (!self || self->m_scrolledToChoice)
            return;
        for (DeckChoice *tile : std::as_const(self->m_tiles)) {
            if (tile->isSelected()) {
                // The page stays at its top (with the subtitle, which scrolls on a short page)
                // when the tile shows whole there; else its row goes to the top, since a tile
                // may be taller than the list.
                const bool showsAtTop =
                    tile->geometry().bottom() + 6 < self->m_scroll->viewport()->height();
                self->m_scroll->verticalScrollBar()->setValue(showsAtTop ? 0 : tile->y() - 6);
                // Set only when a selected tile was found, so a page opened without one tries
                // again at its next show.
                self->m_scrolledToChoice = true;
            }
        }
    });
}

QString DeckScreen::footerName() const
{
    // Reads what the footer was last given, so the name is also available while the stacked form
    // does not paint it.
    return m_footer->name();
}

QStringList DeckScreen::footerSchools() const
{
    return m_footer->schools();
}

} // namespace screens

#pragma once

#include "app/kit/widgets.h"
#include "app/screens/deck_model.h"
#include "app/screens/deck_tile.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class GameController;
class QScrollArea;

namespace ui {
class Frame;
class OstleButton;
class ScrollBar;
class TextLabel;
} // namespace ui

namespace screens {

// ---------------------------------------------------------------------------------------------
// Size classes: pure functions of the page body's size and the text scale

struct DeckLayout
{
    bool narrow = false;    // one column of tiles, portrait beside the texts
    bool large = false;     // big tiles and texts, the footer's wide champion line
    bool shortPage = false; // header, tiles, note and footer scroll together
    int columns = 2;
    qreal margin = 14; // the list's side inset
    qreal gap = 10;    // between tiles, both ways
    qreal tileWidth = 0;
};
DeckLayout deckLayout(qreal bodyWidth, qreal bodyHeight, qreal textScale);
// The page title's size for the window's size.
qreal deckTitleSize(QSizeF window);
// Whether a tile's selected badge carries its word, or only the check mark with a tooltip.
bool deckTileShowsLabel(bool narrow, qreal tileWidth, qreal textScale);

// ---------------------------------------------------------------------------------------------
// Views

// The deck choice page (screen key "decks"): the catalogue's decks as tiles in the game's order,
// a note and a footer with the chosen champion and the confirm button. Built once; refresh() (on
// every controller notification) changes only what differs, so the clock tick keeps focus, hover
// and the scroll position. It lays itself out again on a resize, a text-scale change and a
// language change.
class DeckScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit DeckScreen(std::shared_ptr<GameController> controller, QWidget *parent = nullptr);
    explicit DeckScreen(DeckModel model, QWidget *parent = nullptr);
    ~DeckScreen() override;

    void refresh();
    DeckLayout layout() const { return m_layout; }
    QList<DeckChoice *> tiles() const { return m_tiles; }
    ui::OstleButton *confirmButton() const { return m_confirm; }
    QScrollArea *list() const { return m_scroll; }
    // The champion line of the footer: the name, and the schools when the deck is in the catalogue.
    QString footerName() const;
    QStringList footerSchools() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Body;
    class Content;
    class Footer;
    class Header;
    struct State
    {
        QString deckId;
        QString language;
        std::vector<std::string> deckIds;
        double textScale = 1;
        bool operator==(const State &) const = default;
    };

    void build();
    State read() const;
    void rebuildTiles();
    void retranslate();
    void applySelection(bool instant);
    void buildShell();
    void placeBody();
    // Creates the confirm button once; later calls change its look for the size class.
    void applyConfirmLook();
    QString t(const char *key) const;

    DeckModel m_model;
    State m_state;
    Json m_decks = Json::array(); // in display order
    DeckLayout m_layout;
    bool m_hasLayout = false;
    qreal m_titleSize = 0;
    bool m_scrolledToChoice = false;
    ui::PageShell *m_shell = nullptr;
    Body *m_body = nullptr;
    Header *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    Content *m_content = nullptr;
    ui::TextLabel *m_note = nullptr;
    Footer *m_footer = nullptr;
    ui::Frame *m_footerFrame = nullptr;
    ui::ScrollBar *m_mark = nullptr;
    ui::OstleButton *m_confirm = nullptr;
    QList<DeckChoice *> m_tiles;
};

} // namespace screens

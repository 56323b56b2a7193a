// The duel's arena pieces (plates, painters, aura, divider) and the reveal phase stopped at chosen
// moments of its animations: the pair sliding in, the impact flash, the discard flight, and the
// still frame under reduced motion; at the duel's sizes.
#include "tools/gallery/duel_gallery.h"

#include "app/duel/arena.h"
#include "app/duel/battle_screen_text.h"
#include "app/duel/effects.h"
#include "app/duel/game_view.h"
#include "app/duel/reveal.h"
#include "app/kit/ui.h"
#include "tools/gallery/pages.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>

namespace {

using gallery::card;

using ui::Json;

// Pending layout and paint events are processed before the grab, so the caller must have shown and
// filled the widget already. A failed write is reported and returned instead of ending the run,
// which lets the remaining pictures still be made.
bool saveGrab(QWidget &widget, const QString &file)
{
    QApplication::processEvents();
    if (!widget.grab().save(file)) {
        std::fprintf(stderr, "vornostle-gallery: cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

// A dark board holding the arena pieces.
class Board final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x1A, 0x1E, 0x2C));
    }
};

// The pieces are placed by hand on a fixed 1500x640 board, without a layout, so a piece that grows
// needs its neighbours moved too. The board must stay alive until saveGrab has returned.
bool arenaSheet(const QString &file, const ui::CardContext &cards)
{
    Board board;
    // Set before show(), so that the board is laid out and painted without a window appearing.
    board.setAttribute(Qt::WA_DontShowOnScreen);
    board.resize(1500, 640);
    auto t = [&](const char *key) { return ui::textOf(cards.lookup, QString::fromLatin1(key)); };
    for (const bool active : {false, true}) {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(
            new ui::TextLabel(active ? t("drop_to_play") : t("waiting"), duel::duelText(34, true)));
        auto *plate = new duel::ArenaPlate(content, &board);
        plate->setActive(active);
        // The inactive plate starts at x 20 and the active one at 640, which leaves 20 pixels
        // between the two 600 wide plates.
        plate->setGeometry(20 + (active ? 620 : 0), 20, 600, 300);
    }
    // A content too tall for its plate is drawn scaled down.
    auto *tall = new ui::TextLabel(t("tutorial_death") + u' ' + t("creatures_equal") + u' '
                                       + t("double_cancel"),
                                   duel::duelText(40));
    // 260 is more than the 120 height of the plate below, which is what forces the scaling.
    tall->setFixedHeight(260);
    auto *small = new duel::ArenaPlate(tall, &board);
    small->setGeometry(1260, 20, 220, 120);
    for (const bool active : {false, true}) {
        auto *label = new QLabel(&board);
        label->setPixmap(duel::diamondPixmap(60, active));
        label->setGeometry(1270 + (active ? 110 : 0), 170, 100, 100);
    }
    auto *recap =
        new duel::RecapPlate(new ui::TextLabel(ui::textOf(cards.lookup, QStringLiteral("survivor"),
                                                          {{QStringLiteral("n"), 5}}),
                                               duel::duelText(27)),
                             22, &board);
    recap->setGeometry(20, 350, 600, 70);
    auto *divider = new duel::DuelDivider(t("drag_to_play"), duel::duelText(29, true), &board);
    divider->setGeometry(20, 440, 600, 40);
    // Auras at 59 (none), 60 and a hand card's width.
    int x = 700;
    // x moves on by each width plus a gap of 60, so the cards start at 700, 819 and 939. The
    // height follows from the card's proportion: 200 / 0.81 gives 247, which ends at 607 and still
    // fits the board.
    for (const int width : {59, 60, 200}) {
        auto *face = new ui::PlayingCard(cards, card("g", "creature", {"fire"}, 5));
        auto *aura = new duel::CardAura(face, width, &board);
        aura->setCardGeometry(QRect(x, 360, width, qRound(width / 0.81)));
        x += width + 60;
    }
    board.show();
    return saveGrab(board, file);
}

// Stacks the game view, the reveal widgets and the discard overlay in one window and stops them at
// the same moment. They are created from back to front, because a later sibling is drawn over an
// earlier one.
bool revealFrame(const QString &file, const ui::CardContext &cards, QSize size, bool rail, int ms,
                 bool reducedMotion)
{
    ui::GameBackground window(ui::BackgroundOptions{true, false, false});
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(size);
    // Of the sizes used here just 420x800 is narrow; the 900 wide rail layout is not.
    const bool narrow = size.width() < 650;
    const Json state{{"match_id", "gallery"}, {"epoch", 1}};
    // The numbers agree with each other: power 7 against 4 leaves 3, the loss in
    // opponent_hp_delta. The self card is made with 6 and shown fighting at 7, and the discarded
    // card is what the overlay has to fly.
    const Json pending{{"round", 4},
                       {"self_card", card("s", "creature", {"fire", "earth"}, 6, "shield")},
                       {"opponent_card", card("o", "spell", {"water"}, 4, "drain")},
                       {"self_power", 7},
                       {"opponent_power", 4},
                       {"self_hp_delta", 0},
                       {"opponent_hp_delta", -3},
                       {"self_discard", card("d", "heal", {"light"}, 3)}};
    auto game = std::make_shared<duel::DuelGame>();
    // Loading is a coroutine, so it is run to its end here before the game is given a reveal.
    QCoro::waitFor(game->onLoad());
    const QRect area = window.rect().adjusted(0, 0, 0, -40);
    auto *view = new duel::GameView(game, &window);
    view->setGeometry(area);
    game->reveal(duel::revealKey(state, pending), reducedMotion);
    // The game counts in seconds and the widgets in milliseconds: 1300 becomes 1.3 here and stays
    // 1300 in freezeAt. Both must get the same moment, or the layers would show different points
    // of the reveal.
    game->update(ms / 1000.0);
    if (rail) {
        // The short wide layout: the pair and summary between the two rails.
        const int railWidth = std::min(qRound(0.28 * size.width()), 228);
        auto *pair = new duel::RevealPair(cards, &window);
        // At 900x500 the rail would be 252 wide and is held to 228, which leaves the pair 444. The
        // area is 460 high, so the pair gets 350 and the summary starts right below it.
        pair->setPairGeometry(
            QRect(railWidth, 0, size.width() - 2 * railWidth, area.height() - 110));
        pair->setReveal(pending, narrow, true, reducedMotion);
        pair->freezeAt(ms);
        auto *summary = new duel::RevealSummary(cards.lookup, &window);
        summary->setScreenSize(size);
        summary->setReveal(pending, narrow, true);
        summary->setGeometry(railWidth, area.height() - 110, size.width() - 2 * railWidth, 105);
    } else {
        auto *deck = new ui::IconButton(QStringLiteral("style"), QStringLiteral("deck_details"));
        auto *menu = new ui::IconButton(QStringLiteral("menu"), QStringLiteral("menu"));
        auto *column = new duel::RevealColumn(cards, menu, deck, &window);
        column->setGeometry(area);
        column->setReveal(pending, narrow, reducedMotion);
        column->pair()->freezeAt(ms);
    }
    // The discard flight is pure motion, so the still frame is made without the overlay.
    if (!reducedMotion) {
        auto *overlay = new duel::DiscardOverlay(cards, &window);
        overlay->setGeometry(window.rect());
        overlay->setReveal(state, pending);
        overlay->freezeAt(ms);
    }
    window.show();
    return saveGrab(window, file);
}

} // namespace

// Writes one arena sheet and, for each of the four sizes, three animated moments and one still
// frame: 17 pictures a call.
bool renderDuelEffects(const QString &dir, const QString &suffix, const ui::CardContext &cards)
{
    bool ok = arenaSheet(QDir(dir).filePath(QStringLiteral("duel-arena") + suffix + ".png"), cards);
    struct Size
    {
        const char *name;
        QSize size;
        bool rail;
    };
    const Size sizes[] = {{"1920x1080", {1920, 1080}, false},
                          {"1280x720", {1280, 720}, false},
                          {"420x800", {420, 800}, false},
                          {"900x500-rail", {900, 500}, true}};
    for (const Size &size : sizes) {
        for (const int ms : {150, 1300, 2000}) {
            // The time is padded to four digits, so 150 becomes t0150 and the files of a size sort
            // in the order of the animation.
            const QString name = QStringLiteral("duel-reveal-%1-t%2%3.png")
                                     .arg(QLatin1String(size.name))
                                     .arg(ms, 4, 10, QLatin1Char('0'))
                                     .arg(suffix);
            // revealFrame stands before ok, so an earlier failure does not skip this picture.
            ok =
                revealFrame(QDir(dir).filePath(name), cards, size.size, size.rail, ms, false) && ok;
        }
        const QString still =
            QStringLiteral("duel-reveal-%1-reduced%2.png").arg(QLatin1String(size.name), suffix);
        ok = revealFrame(QDir(dir).filePath(still), cards, size.size, size.rail, 0, true) && ok;
    }
    return ok;
}

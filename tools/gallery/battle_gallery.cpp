// The duel screen's still frames for the gallery: each phase (choice, dragging, locked, reveal at
// frozen animation times, reconnecting, finished) at the layouts' sizes, from fixed match states.
#include "tools/gallery/battle_gallery.h"

#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/duel/battle_screen.h"
#include "app/duel/drag.h"
#include "app/duel/effects.h"
#include "app/duel/hand.h"
#include "app/duel/reveal.h"
#include "app/duel/status.h"
#include "app/kit/display.h"
#include "tools/gallery/pages.h"
#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>

#include <cstdio>

namespace {

using gallery::card;

using Json = keld_client::Json;

// Both hand cards are spelled out because other code here leans on them: the drag frames need
// exactly two cards, and the locked phase names the first one by its id. The opponent has health,
// deck and character but no hand.
Json matchState(int round)
{
    Json state = {
        {"match_id", "gallery"},
        {"epoch", 1},
        {"round", round},
        {"status", "active"},
        {"self",
         {{"hand",
           {card("fire-mind-04", "creature", {"fire"}, 5, "pierce"),
            card("fire-mind-11", "spell", {"fire", "mind"}, 4)}},
          {"hp", 11},
          {"deck_id", "fire-mind"},
          {"character_id", "orrin-vey"},
          {"deck_remaining", 12},
          {"discard_count", 3}}},
        {"opponent", {{"hp", 8}, {"deck_id", "water-earth"}, {"character_id", "taren"}}},
        {"observation", {{"type", "cancel"}}},
    };
    return state;
}

// The powers are equal, 6 against 6, yet only the opponent loses health, 3 points. Only the
// player's side gets a discard, so the frames show a single discarded card.
Json revealOf(int round)
{
    return {{"round", round},
            {"self_card", card("fire-mind-08", "creature", {"fire", "mind"}, 6, "pierce")},
            {"opponent_card", card("water-earth-03", "spell", {"water"}, 5)},
            {"self_power", 6},
            {"opponent_power", 6},
            {"self_hp_delta", 0},
            {"opponent_hp_delta", -3},
            {"self_discard", card("fire-mind-13", "heal", {"fire"}, 2)}};
}

struct Phase
{
    // Becomes part of the picture's file name, so two phases with the same name would overwrite
    // each other.
    const char *name;
    duel::DuelInputs inputs;
    // Takes effect only when the screen shows exactly two hand cards.
    bool drag = false;
    // Any negative value leaves the animations running; 0 would already freeze them at their
    // start.
    int frozenMs = -1; // reveal frames: the animations stopped at that time
};

// Each later phase starts as a copy of the choice phase and changes only the fields it is about,
// so an edit to the choice inputs reaches every frame.
QList<Phase> phases()
{
    duel::DuelInputs choice;
    choice.state = matchState(4);
    choice.hand = (*choice.state)["self"]["hand"];
    choice.seconds = 11;
    choice.selectedIndex = 1;

    duel::DuelInputs locked = choice;
    locked.selected = true;
    // Must be the id of a card in the hand from matchState; this is the first one.
    locked.acceptedChoice = QStringLiteral("fire-mind-04");
    locked.seconds = 4;

    duel::DuelInputs reveal = choice;
    // The round is 4 here and in the state, so the reveal belongs to the round on display.
    reveal.reveal = revealOf(4);

    duel::DuelInputs stale = choice;
    stale.stale = true;

    duel::DuelInputs finished = choice;
    (*finished.state)["status"] = "finished";
    (*finished.state)["result"] = {{"outcome", "win"}};
    finished.finished = true;

    // Fields left out keep their defaults, no drag and no freeze. The reveal rows write the false
    // out only to reach the time after it.
    return {{"choice", choice},
            {"dragging", choice, true},
            {"locked", locked},
            {"reveal-0300", reveal, false, 300},
            {"reveal-1800", reveal, false, 1800},
            {"reconnecting", stale},
            {"finished", finished}};
}

// Delivers the event at once, before returning, so a press is fully handled when the first move
// follows.
void send(QWidget *target, QEvent::Type type, QPoint windowPoint, QWidget *window)
{
    // The window must be an ancestor of the target, or the mapping has no meaning.
    const QPoint local = target->mapFrom(window, windowPoint);
    QMouseEvent event(type, local, target->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

bool renderDuel(const QString &dir, const QString &locale)
{
    // Only a local address and in-memory stores are used, so a run leaves the user's own settings
    // and credentials alone.
    auto facade = api::VornApi::create(
        QUrl(QStringLiteral("http://127.0.0.1:1/")), api::transport::makeClient(),
        QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()));
    auto controller =
        GameController::create(facade, std::make_shared<platform::MemoryPreferences>(),
                               i18n::Strings::load(locale, assets::root()), assets::root());
    bool ok = true;
    // Seven phases at six sizes make 42 pictures for one language.
    const QList<QSize> sizes{{1920, 1080}, {1280, 720}, {900, 500},
                             {620, 500},   {420, 800},  {900, 280}};
    for (const Phase &phase : phases()) {
        for (const QSize size : sizes) {
            duel::BattleTiming timing;
            // An hour's hold keeps the reveal from ending before its picture is taken, with normal
            // or reduced motion.
            timing.revealHold = std::chrono::hours(1);
            timing.reducedRevealHold = std::chrono::hours(1);
            duel::BattleScreen screen(controller, nullptr, timing);
            // Set before show(), so the screen gets its layout without a window appearing on the
            // desktop.
            screen.setAttribute(Qt::WA_DontShowOnScreen);
            const duel::DuelInputs inputs = phase.inputs;
            screen.setSource([inputs] { return inputs; });
            screen.resize(size);
            screen.show();
            // Handles the pending show and layout events first, since the freeze and the drag
            // below work on a screen already laid out.
            QApplication::processEvents();
            if (phase.frozenMs >= 0) {
                screen.revealColumn()->pair()->freezeAt(phase.frozenMs);
                screen.railPair()->freezeAt(phase.frozenMs);
                screen.discardOverlay()->freezeAt(phase.frozenMs);
                duel::DuelGame &game = screen.game();
                // Seconds, not milliseconds: 1800 becomes 1.8. Dividing by a whole 1000 would turn
                // 300 into 0.
                game.elapsed = phase.frozenMs / 1000.0;
                screen.gameView()->update();
            }
            if (phase.drag && screen.handCards().size() == 2) {
                // A card picked up and held over the battlefield.
                duel::HandCard *card = screen.handCards().at(0);
                const QPoint from = card->mapTo(&screen, card->rect().center());
                const QPoint to = screen.battlefield()->mapTo(
                    &screen, screen.battlefield()->rect().center() + QPoint(40, 10));
                send(card, QEvent::MouseButtonPress, from, &screen);
                // Six moves lead from the card to the target. Multiplying before dividing makes
                // the last one, 6/6, land exactly on it; 300 pixels across give steps of 50.
                for (int i = 1; i <= 6; ++i) {
                    send(card, QEvent::MouseMove, from + (to - from) * i / 6, &screen);
                }
                screen.battlefield()->setProperty("frozen", true);
                QApplication::processEvents();
            }
            QApplication::processEvents();
            const QString file = QDir(dir).filePath(QStringLiteral("duel-%1-%2x%3-%4.png")
                                                        .arg(QLatin1String(phase.name))
                                                        .arg(size.width())
                                                        .arg(size.height())
                                                        .arg(locale));
            // A failed write is reported and remembered, but the remaining pictures are still
            // made. The folder is not created here, so it must exist.
            if (!screen.grab().save(file)) {
                std::fprintf(stderr, "vornostle-gallery: cannot write %s\n", qPrintable(file));
                ok = false;
            }
            // No release was ever sent, so a held card is let go here, while the screen still
            // exists. Phases without a drag pass through this too.
            screen.drag().cancel();
        }
    }
    // Every screen is gone by now, as each lived for one loop pass; the controller closes before
    // the facade it works through.
    controller->dispose();
    facade->close();
    return ok;
}

// Painting costs of the duel at 1920x1080 on a shown window (the offscreen platform's backing
// store), as the screen pays them:
//   DuelFrame     the whole choice-phase frame: background, battlefield plate with its status,
//                 header plates and clock, and the hand of two cards (five with the argument 5);
//   ClockTick     the 250 ms tick with nothing new but the clock: only the clock's box repaints;
//   RevealFrame   one animation frame of the reveal: the impact flash advanced by 1/60 s, the
//                 entering slides and the discard flight moved on, the changed regions repainted.
// Each reports p50 and p99 of its iterations (ms) as counters, of the wall time and of the whole
// process's CPU time. Run under taskset -c 0,1 for the two-core figures.
#include "bench/ui/bench_app.h"
#include "app/core/assets.h"
#include "app/duel/arena.h"
#include "app/duel/battle_screen_text.h"
#include "app/duel/effects.h"
#include "app/duel/game_view.h"
#include "app/duel/reveal.h"
#include "app/kit/ui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

using ui::Json;

const QSize screen(1920, 1080);

ui::CardContext context()
{
    return {[](const QString &key, const i18n::Params &) { return key; }, nullptr,
            ui::fixedDecks({{QStringLiteral("fire-earth"), QStringLiteral("an-kul"),
                             QStringLiteral("An-Kul")}})};
}

Json handCard(int i)
{
    const char *cards[] = {
        R"({"id":"a","type":"creature","schools":["fire","earth"],"power":6,"effect":"shield"})",
        R"({"id":"b","type":"spell","schools":["water"],"power":4,"effect":"drain"})",
        R"({"id":"c","type":"heal","schools":["light"],"power":3})",
        R"({"id":"d","type":"cancel","schools":["dark"]})",
        R"({"id":"e","type":"creature","schools":["mind"],"power":5,"effect":"pierce"})",
    };
    return Json::parse(cards[i % 5]);
}

// The CPU time of the whole process (every thread, Qt's painting pool included), in ns.
qint64 processCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Records each iteration's wall time and process CPU time and reports their percentiles. On a
// loaded machine the wall time includes waiting for a core; the CPU time is the work done.
class Samples
{
public:
    void start()
    {
        m_timer.start();
        m_cpu = processCpuNs();
    }
    void stop()
    {
        m_wall.push_back(m_timer.nsecsElapsed());
        m_cpuNs.push_back(processCpuNs() - m_cpu);
    }
    void report(benchmark::State &state)
    {
        put(state, m_wall, "wall");
        put(state, m_cpuNs, "cpu");
    }

private:
    static void put(benchmark::State &state, std::vector<qint64> &ns, const std::string &name)
    {
        if (ns.empty())
            return;
        std::sort(ns.begin(), ns.end());
        auto at = [&](double q) {
            return ns[std::min(ns.size() - 1, size_t(q * double(ns.size())))] / 1e6;
        };
        state.counters[name + "_p50_ms"] = at(0.5);
        state.counters[name + "_p99_ms"] = at(0.99);
    }

    QElapsedTimer m_timer;
    qint64 m_cpu = 0;
    std::vector<qint64> m_wall;
    std::vector<qint64> m_cpuNs;
};

// Shows a window and waits until the platform has exposed it: an unexposed window paints nothing.
void showExposed(QWidget &window)
{
    window.show();
    QElapsedTimer waited;
    waited.start();
    while ((!window.windowHandle() || !window.windowHandle()->isExposed())
           && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!window.windowHandle() || !window.windowHandle()->isExposed())
        qFatal("bench_ui_duel: the window was never exposed");
    QCoreApplication::processEvents();
}

// Paints what the window has pending (the repaint manager's sync), as the event loop would.
void flushPaints()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

// The choice phase: background, battlefield, header and hand.
struct ChoiceWindow
{
    ui::GameBackground window{ui::BackgroundOptions{true, false, false}};
    ui::TextLabel *clock = nullptr;
    int seconds = 15;

    explicit ChoiceWindow(int cards)
    {
        window.resize(screen);
        auto *status = new ui::TextLabel(QStringLiteral("drop_to_play"), duel::duelText(43, true),
                                         Qt::AlignCenter);
        auto *plate = new duel::ArenaPlate(status, &window);
        plate->setGeometry(480, 260, 960, 330);
        for (int side = 0; side < 2; ++side) {
            auto *health = new duel::RecapPlate(
                new ui::TextLabel(QStringLiteral("20"), duel::duelText(24)), 22, &window);
            health->setGeometry(side == 0 ? 40 : 1600, 30, 280, 70);
        }
        clock =
            new ui::TextLabel(QStringLiteral("15 s"), duel::duelText(34), Qt::AlignCenter, &window);
        clock->setGeometry(900, 40, 120, 60);
        auto *divider = new duel::DuelDivider(QStringLiteral("drag_to_play"),
                                              duel::duelText(29, true), &window);
        divider->setGeometry(660, 600, 600, 40);
        const int height = 400;
        const int width = 324;
        int x = (screen.width() - cards * (width + 24)) / 2;
        for (int i = 0; i < cards; ++i) {
            ui::CardOptions options;
            options.highlighted = i == 0;
            auto *card = new ui::PlayingCard(context(), handCard(i), options, &window);
            card->setGeometry(x, screen.height() - height - 30, width, height);
            x += width + 24;
        }
        showExposed(window);
        window.repaint();
    }
};

void BM_DuelFrame(benchmark::State &state)
{
    ChoiceWindow choice(int(state.range(0)));
    Samples samples;
    for (auto _ : state) {
        samples.start();
        choice.window.repaint();
        samples.stop();
    }
    samples.report(state);
}

void BM_ClockTick(benchmark::State &state)
{
    ChoiceWindow choice(2);
    Samples samples;
    for (auto _ : state) {
        samples.start();
        choice.seconds = choice.seconds == 1 ? 15 : choice.seconds - 1;
        choice.clock->setText(QStringLiteral("%1 s").arg(choice.seconds));
        flushPaints();
        samples.stop();
    }
    samples.report(state);
}

// The reveal phase: the flash behind the pair, the pair with its summary and row, the flight.
struct RevealWindow
{
    ui::GameBackground window{ui::BackgroundOptions{true, false, false}};
    std::shared_ptr<duel::DuelGame> game = std::make_shared<duel::DuelGame>();
    duel::GameView *view = nullptr;
    duel::RevealColumn *column = nullptr;
    duel::DiscardOverlay *overlay = nullptr;
    Json state{{"match_id", "m1"}, {"epoch", 1}};
    Json pending;

    RevealWindow()
    {
        window.resize(screen);
        view = new duel::GameView(game, &window);
        view->setGeometry(0, 120, 1920, 900);
        auto *deck = new QWidget;
        deck->setFixedSize(44, 44);
        column = new duel::RevealColumn(context(), nullptr, deck, &window);
        column->setGeometry(0, 120, 1920, 900);
        overlay = new duel::DiscardOverlay(context(), &window);
        overlay->setGeometry(window.rect());
        pending = Json{{"round", 1},
                       {"self_card", handCard(0)},
                       {"opponent_card", handCard(1)},
                       {"self_power", 6},
                       {"opponent_power", 4},
                       {"self_hp_delta", 0},
                       {"opponent_hp_delta", -2},
                       {"self_discard", handCard(2)}};
        showExposed(window);
        QCoro::waitFor(game->onLoad());
        start(1);
        window.repaint();
    }

    void start(int round)
    {
        pending["round"] = round;
        game->reveal(duel::revealKey(state, pending), false);
        column->setReveal(pending, false, false);
        overlay->setReveal(state, pending);
    }
};

void BM_RevealFrame(benchmark::State &state)
{
    RevealWindow reveal;
    Samples samples;
    int frame = 0;
    int round = 1;
    for (auto _ : state) {
        // One frame of a 60 Hz loop through the whole 2.6 s hold, then the next round.
        const int ms = frame * 1000 / 60;
        if (ms > duel::DiscardOverlay::durationMs) {
            frame = 0;
            reveal.start(++round);
            flushPaints();
            continue;
        }
        samples.start();
        reveal.view->advance(frame == 0 ? 0 : 1.0 / 60);
        reveal.column->pair()->freezeAt(ms);
        reveal.overlay->freezeAt(ms);
        flushPaints();
        samples.stop();
        ++frame;
    }
    samples.report(state);
}

BENCHMARK(BM_DuelFrame)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClockTick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RevealFrame)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char **argv)
{
    vorn_bench::BenchApplication application(argc, argv);
    vorn_bench::runBenchmarks(argc, argv);
    return 0;
}

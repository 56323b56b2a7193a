// The duel screen as the player meets it, at 1920x1080 on a shown window (the offscreen
// platform's backing store):
//   BattleFrame     the whole choice-phase frame of the real screen: background, figures, plates,
//                   clock, battlefield, notes, the hand of two cards and the utility bar;
//   IdleTick        the controller's 250 ms tick with nothing new but the clock: the refresh and
//                   the repaint it causes (counter "painted": widgets painted per tick);
//   ReleaseToReply  mouse release over the battlefield (the dragged card's frames over it already
//                   painted) to the end of the first frame painted with
//                   the service's reply applied (the held card or the round's reveal), against
//                   keld-service on loopback ($KELD_SERVICE), one round per iteration, a new bot
//                   match when one ends (counter "request": release to the choice's request under
//                   way, the screen's own share; "cpu": the process's CPU time over the same span).
//                   The reveal is held as long as the game holds it, so the work that follows the
//                   hold (the next round's hand, or the result page when the match is over) happens
//                   seconds later, as in play, and outside the span. An iteration lasts about
//                   three seconds. The first rounds of a match stay in the samples at what they
//                   cost: the first round of the first match is the slowest sample (the p99 of 30
//                   rounds), as the screen paints its first reveal then and makes the pictures and
//                   text layouts it keeps for later ones; the first round of a later match is
//                   slower than the rest too.
// Each reports p50 and p99 of its iterations (ms) as counters, of the wall time and (for the
// frame and the tick) of the whole process's CPU time, Qt's painting pool included: on a loaded
// machine the wall time includes waiting for a core. Run under taskset -c 0,1 for the two-core
// figures. The pixmap cache is the game's own, as the theme sizes it.
// The pixmap cache tells how much it holds only to tests.
#define Q_TEST_QPIXMAPCACHE
#include <QPixmapCache>

#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/duel/battle_screen.h"
#include "app/duel/drag.h"
#include "app/duel/hand.h"
#include "app/duel/layout_widgets.h"
#include "app/duel/status.h"
#include "app/kit/ui.h"
#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "tests/support/keld_service_process.h"

#include <QApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

namespace {

using Json = keld_client::Json;

Json card(const char *id, const char *type, const char *school, int power)
{
    return {
        {"id", id}, {"type", type}, {"schools", {school}}, {"power", power}, {"effect", "none"}};
}

duel::DuelInputs choiceInputs(int seconds)
{
    duel::DuelInputs in;
    in.state = Json{
        {"match_id", "bench"},
        {"epoch", 1},
        {"round", 3},
        {"status", "active"},
        {"self",
         {{"hand",
           {card("fire-mind-04", "creature", "fire", 5), card("fire-mind-11", "spell", "mind", 4)}},
          {"hp", 11},
          {"deck_id", "fire-mind"},
          {"deck_remaining", 12},
          {"discard_count", 3}}},
        {"opponent", {{"hp", 8}, {"deck_id", "water-earth"}}}};
    in.hand = (*in.state)["self"]["hand"];
    in.seconds = seconds;
    return in;
}

std::shared_ptr<GameController> offlineController()
{
    auto facade = api::VornApi::create(
        QUrl(QStringLiteral("http://127.0.0.1:1/")), api::transport::makeClient(),
        QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()));
    return GameController::create(facade, std::make_shared<platform::MemoryPreferences>(),
                                  i18n::Strings::load(QStringLiteral("en"), assets::root()),
                                  assets::root());
}

void report(benchmark::State &state, std::vector<double> &samples, const std::string &prefix = {})
{
    if (samples.empty()) {
        return;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, std::size_t(q * double(samples.size())))];
    };
    state.counters[prefix + "p50_ms"] = at(0.5);
    state.counters[prefix + "p99_ms"] = at(0.99);
}

// The CPU time of the whole process (every thread), in ms.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Counts the paint events the screen's widgets receive.
class PaintCounter final : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

void BM_BattleFrame(benchmark::State &state)
{
    const auto controller = offlineController();
    duel::BattleScreen screen(controller);
    const duel::DuelInputs inputs = choiceInputs(9);
    screen.setSource([inputs] { return inputs; });
    screen.resize(1920, 1080);
    screen.show();
    QApplication::processEvents();
    std::vector<double> samples;
    std::vector<double> cpu;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = processCpuMs();
        screen.repaint();
        samples.push_back(clock.nsecsElapsed() / 1e6);
        cpu.push_back(processCpuMs() - cpuStart);
    }
    report(state, samples);
    report(state, cpu, "cpu_");
    controller->dispose();
}

void BM_IdleTick(benchmark::State &state)
{
    const auto controller = offlineController();
    duel::BattleScreen screen(controller);
    int seconds = 15;
    screen.setSource([&seconds] { return choiceInputs(seconds); });
    screen.resize(1920, 1080);
    screen.show();
    QApplication::processEvents();
    PaintCounter counter;
    for (QWidget *widget : screen.findChildren<QWidget *>()) {
        widget->installEventFilter(&counter);
    }
    screen.installEventFilter(&counter);
    std::vector<double> samples;
    std::vector<double> cpu;
    int ticks = 0;
    for (auto _ : state) {
        seconds = seconds > 1 ? seconds - 1 : 15;
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = processCpuMs();
        screen.refresh();
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        samples.push_back(clock.nsecsElapsed() / 1e6);
        cpu.push_back(processCpuMs() - cpuStart);
        ++ticks;
    }
    state.counters["painted"] = ticks ? double(counter.paints) / ticks : 0;
    report(state, samples);
    report(state, cpu, "cpu_");
    controller->dispose();
}

// Times the end of the first frame the screen paints once a condition holds: the window's
// update request (the paint of everything changed and its flush) is handled here, then timed.
class FramePainted final : public QObject
{
public:
    FramePainted(QWidget &window, std::function<bool()> applied)
        : m_window(window)
        , m_applied(std::move(applied))
    {
        m_window.installEventFilter(this);
    }
    ~FramePainted() override { m_window.removeEventFilter(this); }

    // Starts watching for the next frame that shows the condition; clock runs from the release.
    void arm(const QElapsedTimer &clock)
    {
        m_clock = &clock;
        m_cpuStart = processCpuMs();
        m_ms.reset();
    }
    void disarm() { m_clock = nullptr; }
    // The end of that frame (ms since the release) and the process's CPU time until then.
    std::optional<double> ms() const { return m_ms; }
    double cpuMs() const { return m_cpuMs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &m_window || event->type() != QEvent::UpdateRequest || !m_clock || m_ms
            || !m_applied()) {
            return false;
        }
        static_cast<QObject &>(m_window).event(event);
        m_ms = m_clock->nsecsElapsed() / 1e6;
        m_cpuMs = processCpuMs() - m_cpuStart;
        return true;
    }

private:
    QWidget &m_window;
    std::function<bool()> m_applied;
    const QElapsedTimer *m_clock = nullptr;
    std::optional<double> m_ms;
    double m_cpuStart = 0;
    double m_cpuMs = 0;
};

// Signs in as a new guest and starts a bot match (parameters by value: the steps outlive the
// caller's frame).
QCoro::Task<> startBotMatch(std::shared_ptr<GameController> controller,
                            std::shared_ptr<api::VornApi> facade, std::shared_ptr<bool> ready)
{
    co_await controller->initialize();
    co_await facade->connect(true);
    co_await controller->reconnect();
    co_await controller->quickBot();
    *ready = true;
}

// Reports the finished match's result as viewed and starts the next bot match. The service
// refuses a new match while it settles the last one ("pending_result" for a few hundred ms), so
// the start is tried again until a new match is on screen.
QCoro::Task<> nextBotMatch(std::shared_ptr<GameController> controller, std::shared_ptr<bool> ready)
{
    co_await controller->resultViewed();
    for (int attempt = 0; attempt < 50 && controller->finished(); ++attempt) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        co_await controller->quickBot();
    }
    *ready = true;
}

void BM_ReleaseToReply(benchmark::State &state)
{
    if (vorn_test::KeldServiceProcess::binary().isEmpty()) {
        state.SkipWithError("$KELD_SERVICE names no keld-service program");
        return;
    }
    vorn_test::KeldServiceProcess service;
    if (!service.start()) {
        state.SkipWithError("keld-service did not start");
        return;
    }
    QUrl origin = service.apiBase();
    origin.setPath(QStringLiteral("/"));
    auto facade = api::VornApi::create(
        origin, api::transport::makeClient(), QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()));
    auto controller = GameController::create(
        facade, std::make_shared<platform::MemoryPreferences>(),
        i18n::Strings::load(QStringLiteral("en"), assets::root()), assets::root());
    auto ready = std::make_shared<bool>(false);
    detached::start(startBotMatch(controller, facade, ready), "bench start");
    duel::BattleScreen screen(controller, nullptr);
    screen.resize(1920, 1080);
    screen.show();
    const auto waitFor = [](const std::function<bool()> &done, int ms) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return done();
    };
    if (!waitFor([&] { return *ready; }, 20000)) {
        state.SkipWithError("no bot match");
        return;
    }
    std::vector<double> samples;
    std::vector<double> toRequest; // release to the choice request under way
    std::vector<double> cpu;
    const auto roundOf = [&] {
        const auto &snapshot = controller->presentation().snapshot;
        return snapshot ? snapshot->value("round", Json()) : Json();
    };
    Json round;
    // Applied: the screen shows the held card, or the round already closed on it (its reveal).
    const auto applied = [&] {
        return controller->selected() || controller->presentation().lastRound
               || controller->finished() || roundOf() != round;
    };
    FramePainted painted(screen, applied);
    for (auto _ : state) {
        state.PauseTiming();
        if (!waitFor([&] { return screen.canPlay() || controller->finished(); }, 20000)
            || controller->finished()) {
            // A new match when the last one ended.
            *ready = false;
            detached::start(nextBotMatch(controller, ready), "bench next bot match");
            waitFor([&] { return *ready && screen.canPlay(); }, 20000);
            if (!screen.canPlay()) {
                state.SkipWithError("play did not open");
                break;
            }
        }
        duel::HandCard *card = screen.handCards().at(0);
        duel::Battlefield *field = screen.battlefield();
        const QPoint from = card->rect().center();
        const QPoint over = field->mapToGlobal(field->rect().center());
        QMouseEvent press(QEvent::MouseButtonPress, from, card->mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card, &press);
        QMouseEvent move(QEvent::MouseMove, card->mapFromGlobal(over), over, Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card, &move);
        QApplication::sendEvent(card, &move);
        // The card rides over the battlefield for a moment, its frames painted, as when a
        // player drags it there: the release starts from the screen as the player sees it.
        waitFor([] { return false; }, 200);
        round = roundOf();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        painted.arm(clock);
        QMouseEvent release(QEvent::MouseButtonRelease, card->mapFromGlobal(over), over,
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(card, &release);
        if (controller->busy()) {
            toRequest.push_back(clock.nsecsElapsed() / 1e6);
        }
        waitFor([&] { return painted.ms().has_value(); }, 5000);
        if (!painted.ms()) {
            state.SkipWithError("no frame showed the reply");
            break;
        }
        samples.push_back(*painted.ms());
        cpu.push_back(painted.cpuMs());
        painted.disarm();
    }
    report(state, samples);
    report(state, toRequest, "request_");
    report(state, cpu, "cpu_");
    // What the pixmap cache holds after the matches (KiB): the duel's painted pictures.
    state.counters["pixmap_cache_kb"] = QPixmapCache::totalUsed();
    controller->dispose();
    facade->close();
    waitFor([] { return false; }, 200);
}

BENCHMARK(BM_BattleFrame)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ReleaseToReply)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ui::installGameTheme(application);
    ui::loadFonts(ui::defaultAssetDir() + QStringLiteral("/fonts"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

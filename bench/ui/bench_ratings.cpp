// The ratings page's cost of a refresh whose reply changes nothing: the refresh and the same 50
// rows back at once, on a page shown at 1920x1080, without and with the layout and paint that
// follow. Also a full repaint.
#include "bench/ui/bench_app.h"
#include "app/kit/ui.h"
#include "app/social/ratings.h"
#include "tests/support/offline_controller.h"
#include "tools/gallery/pages.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

using social::Json;

struct Fixture
{
    std::shared_ptr<GameController> controller;
    std::unique_ptr<ui::GameBackground> window;
    social::RatingsScreen *screen = nullptr;
};

Fixture *fixture = nullptr;

Json board()
{
    Json reply = Json::object();
    reply["board"] = "wins";
    reply["entries"] = Json::array();
    for (int i = 0; i < 50; ++i) {
        Json entry = Json::object();
        entry["nickname"] = "Player " + std::to_string(i);
        entry["wins"] = 60 - i;
        entry["losses"] = i % 7;
        entry["draws"] = i % 3;
        entry["battles"] = 60 - i + i % 7 + i % 3;
        entry["win_ratio"] = double(60 - i) / double(60 - i + i % 7 + i % 3);
        entry["champion_id"] = i % 2 ? "an-kul" : "selwe";
        reply["entries"].push_back(entry);
    }
    return reply;
}

QCoro::Task<Json> sameBoard(QString)
{
    static const Json reply = board();
    co_return reply;
}

// The page's own work for a refresh whose reply (here at once) is the board it shows: the
// loading state, then the same rows compared and left alone.
void BM_RatingsRefreshUnchanged(benchmark::State &state)
{
    const QList<social::ScoreRow *> rows = fixture->screen->rows();
    for (auto _ : state)
        fixture->screen->refresh();
    QCoreApplication::processEvents();
    if (fixture->screen->rows() != rows || fixture->screen->state().loading)
        state.SkipWithError("a refresh without news changed the rows");
    state.counters["rows"] = double(rows.size());
}

void BM_RatingsRepaint1920x1080(benchmark::State &state)
{
    QImage surface(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    fixture->window->render(&surface);
    for (auto _ : state) {
        fixture->window->render(&surface);
        benchmark::DoNotOptimize(surface.constBits());
    }
}

// The same with the layout and repaint that follow in the event loop (the progress panel shows
// and hides, so the page lays out and paints again).
void BM_RatingsRefreshUnchangedWithPaint(benchmark::State &state)
{
    for (auto _ : state) {
        fixture->screen->refresh();
        QCoreApplication::processEvents();
    }
}

BENCHMARK(BM_RatingsRefreshUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RatingsRefreshUnchangedWithPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RatingsRepaint1920x1080)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    vorn_bench::BenchApplication application(argc, argv);
    Fixture state;
    fixture = &state;
    state.controller = vorn_test::offlineController();
    state.screen = new social::RatingsScreen(state.controller, sameBoard);
    state.window = gallery::pageWindow(QStringLiteral("ratings"), state.screen, {1920, 1080});
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();

    vorn_bench::runBenchmarks(argc, argv);

    state.window.reset();
    (void)vorn_test::releaseController(state.controller);
    return 0;
}

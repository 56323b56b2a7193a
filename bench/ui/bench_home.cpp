// The home screen's costs: a controller tick that changes nothing (what refresh() does 4 times a
// second) and a full repaint of the screen over its background at 1920x1080. With keld-service
// ($KELD_SERVICE or ../bin/keld-service beside this program) the controller is signed in, so the
// screen shows the deck strip and the champion; without it, the screen before it connects.
#include "bench/ui/bench_app.h"
#include "app/kit/ui.h"
#include "app/screens/home.h"
#include "tools/gallery/connected_game.h"
#include "tools/gallery/pages.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

struct Fixture
{
    gallery::ConnectedGame game;
    std::unique_ptr<ui::GameBackground> window;
    screens::HomeScreen *home = nullptr;
};

Fixture *fixture = nullptr;

void BM_HomeTickUnchanged(benchmark::State &state)
{
    const int before = fixture->home->changes();
    for (auto _ : state)
        fixture->home->refresh();
    if (fixture->home->changes() != before)
        state.SkipWithError("a tick without news changed the screen");
}

void BM_HomeRepaint1920x1080(benchmark::State &state)
{
    QImage surface(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    fixture->window->render(&surface);
    for (auto _ : state) {
        fixture->window->render(&surface);
        benchmark::DoNotOptimize(surface.constBits());
    }
}

BENCHMARK(BM_HomeTickUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HomeRepaint1920x1080)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    vorn_bench::BenchApplication application(argc, argv);
    Fixture state;
    fixture = &state;
    state.game.start();
    std::fprintf(stderr, "home screen %s\n",
                 state.game.connected() ? "connected to keld-service" : "not connected");
    state.home = new screens::HomeScreen(state.game.controller);
    state.window = gallery::pageWindow(QStringLiteral("home"), state.home, {1920, 1080});
    gallery::waitFor([] { return false; }, 300);

    vorn_bench::runBenchmarks(argc, argv);

    state.window.reset();
    state.game.stop();
    return 0;
}

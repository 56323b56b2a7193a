// The home screen's costs: a controller tick that changes nothing (what refresh() does 4 times a
// second) and a full repaint of the screen over its background at 1920x1080. With keld-service
// ($KELD_SERVICE or ../bin/keld-service beside this program) the controller is signed in, so the
// screen shows the deck strip and the champion; without it, the screen before it connects.
#include "app/kit/ui.h"
#include "app/screens/home.h"
#include "tools/gallery/connected_game.h"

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ui::loadFonts(ui::defaultAssetDir() + QStringLiteral("/fonts"));
    ui::installGameTheme(application);
    Fixture state;
    fixture = &state;
    state.game.start();
    std::fprintf(stderr, "home screen %s\n",
                 state.game.connected() ? "connected to keld-service" : "not connected");
    state.home = new screens::HomeScreen(state.game.controller);
    state.window =
        std::make_unique<ui::GameBackground>(ui::backgroundFor(QStringLiteral("home")), state.home);
    state.window->setAttribute(Qt::WA_DontShowOnScreen);
    state.window->resize(1920, 1080);
    state.window->show();
    gallery::waitFor([] { return false; }, 300);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    state.window.reset();
    state.game.stop();
    return 0;
}

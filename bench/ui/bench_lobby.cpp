// The public lobby screen's costs: a list refresh that brings nothing new (what the 5 s timer does
// most of the time: the reply read, compared with the rooms shown, and nothing touched) and a
// controller tick that changes nothing, with twelve rooms listed at 1920x1080.
#include "bench/ui/bench_app.h"
#include "app/kit/ui.h"
#include "app/social/public_lobby_screen.h"
#include "tests/support/offline_controller.h"
#include "tools/gallery/connected_game.h"
#include "tools/gallery/pages.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using Json = keld_client::Json;

struct Fixture
{
    std::shared_ptr<GameController> controller;
    std::unique_ptr<ui::GameBackground> window;
    social::PublicLobbyScreen *screen = nullptr;
};

Fixture *fixture = nullptr;

QCoro::Task<Json> answer(Json reply)
{
    co_return reply;
}

Json twelveRooms()
{
    Json rooms = Json::array();
    for (int index = 0; index < 12; ++index) {
        const std::string id = "room-" + std::to_string(index);
        rooms.push_back(Json{{"id", id},
                             {"lobby_id", id},
                             {"own", index == 0},
                             {"players", 1 + index % 2},
                             {"capacity", 2}});
    }
    Json reply = Json::object();
    reply["rooms"] = std::move(rooms);
    return reply;
}

void BM_LobbyRefreshUnchanged(benchmark::State &state)
{
    const int changes = fixture->screen->changes();
    const int rows = fixture->screen->rowsMade();
    for (auto _ : state) {
        // The reply is answered at once, so each load runs whole inside load().
        fixture->screen->load();
    }
    if (fixture->screen->changes() != changes || fixture->screen->rowsMade() != rows)
        state.SkipWithError("a refresh without news changed the screen");
    if (fixture->screen->loading())
        state.SkipWithError("the load did not end inside load()");
}

void BM_LobbyTickUnchanged(benchmark::State &state)
{
    const int changes = fixture->screen->changes();
    for (auto _ : state)
        fixture->screen->refresh();
    if (fixture->screen->changes() != changes)
        state.SkipWithError("a tick without news changed the screen");
}

BENCHMARK(BM_LobbyRefreshUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LobbyTickUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    vorn_bench::BenchApplication application(argc, argv);
    Fixture state;
    fixture = &state;
    state.controller = vorn_test::offlineController();
    const Json reply = twelveRooms();
    state.screen =
        new social::PublicLobbyScreen(state.controller, [reply] { return answer(reply); });
    state.window = gallery::pageWindow(QStringLiteral("lobbies"), state.screen, {1920, 1080});
    gallery::waitFor([] { return false; }, 300);

    vorn_bench::runBenchmarks(argc, argv);

    state.window.reset();
    (void)vorn_test::releaseController(state.controller);
    return 0;
}

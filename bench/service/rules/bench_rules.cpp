#include "rules/match.h"

#include <benchmark/benchmark.h>

#include <string>

using keld::rules::Match;
using keld::rules::MatchSetup;
using keld::rules::SeatSetup;
using keld::rules::Status;

namespace {

constexpr std::int64_t startMs = 1'750'000'000'000;

Match botMatch(std::uint64_t seed)
{
    MatchSetup setup;
    setup.matchId = "room";
    setup.mode = "bot";
    setup.seed = seed;
    setup.host = SeatSetup{std::string(32, 'a'), "fire-earth", "", false};
    setup.guest = SeatSetup{std::string(32, 'b'), "water-dark", "", true};
    return Match(setup);
}

// A whole bot match where the player's clock always runs out: 10 rounds of the bot's choice
// made twice (the bot's own and the one made for the idle player), each round resolved.
void wholeMatchOnDeadlines(benchmark::State &state)
{
    std::uint64_t seed = 1;
    for (auto _ : state) {
        Match match = botMatch(seed++);
        std::int64_t now = startMs;
        match.start(now);
        while (match.status() == Status::Playing) {
            now = *match.deadline();
            match.advance(now);
        }
        benchmark::DoNotOptimize(match.winner());
    }
}
BENCHMARK(wholeMatchOnDeadlines);

// One player's choice that closes a round against the bot, including the bot's next choice.
void choiceClosingARound(benchmark::State &state)
{
    std::uint64_t seed = 1;
    Match match = botMatch(seed);
    std::int64_t now = startMs;
    match.start(now);
    for (auto _ : state) {
        if (match.status() != Status::Playing) {
            state.PauseTiming();
            match = botMatch(++seed);
            match.start(now);
            state.ResumeTiming();
        }
        now += 100;
        const std::string card = match.suggestedCard(0);
        benchmark::DoNotOptimize(match.choose(0, match.round(), card, now));
    }
}
BENCHMARK(choiceClosingARound);

// The state one viewer receives, built and written as text, mid-match (hand, last round,
// observation).
void renderForOneViewer(benchmark::State &state)
{
    Match match = botMatch(7);
    match.start(startMs);
    match.advance(*match.deadline());
    const keld::rules::RenderContext context{keld::rules::Json("3f2a"), 42, false};
    for (auto _ : state) {
        std::string text = match.render(0, context).dump();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(renderForOneViewer);

void memoryPerMatch(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(botMatch(1));
    state.counters["sizeof_match_bytes"] = static_cast<double>(sizeof(Match));
}
BENCHMARK(memoryPerMatch);

} // namespace

BENCHMARK_MAIN();

/*
 * Measures how long it takes to turn an account reply from text into an account object, for three
 * sizes of progress. The reply is built once per benchmark, before timing starts, and the timed
 * loop then parses that same text again and again.
 */
#include "service-client/account.h"
#include "service-client/json.h"

#include <benchmark/benchmark.h>

#include <string>

using keld_client::Json;

namespace {

// The reply of GET "account" with a progress document of about progressBytes bytes.
std::string accountReply(std::size_t progressBytes)
{
    Json chapters = Json::array();
    // The size is checked before each addition, so the last chapter may carry the array past
    // progressBytes. Writing the whole array out each time is slow, but it happens outside the
    // timed loop.
    for (int i = 0; keld_client::compactJson(chapters).size() < progressBytes; ++i) {
        chapters.push_back(Json{{"chapter", "ch-" + std::to_string(i)},
                                {"decisions", Json::array({"spare", "reveal", i % 3})},
                                {"score", i * 17},
                                {"completed", i % 2 == 0}});
    }
    // The revision is larger than an unsigned 64-bit integer can hold, so it is given as text to
    // keep all its digits.
    Json data{{"account_id", "0123456789abcdef0123456789abcdef"},
              {"progress", Json{{"tutorial_done", true}, {"chapters", std::move(chapters)}}},
              {"analytics_enabled", true},
              {"analytics_revision", "184467440737095516170"},
              {"server_time", 1765000000}};
    return keld_client::compactJson(Json{{"wire_version", 1}, {"data", std::move(data)}});
}

// Parse of the envelope, the version check and the account read, as a refresh does them.
void refreshParse(benchmark::State &state)
{
    const std::string body = accountReply(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const Json envelope = keld_client::parseJson(std::string_view(body));
        if (!keld_client::isIntegerEqual(envelope.at("wire_version"), 1)) {
            // After SkipWithError the loop has to be left by hand, hence the break.
            state.SkipWithError("bad version");
            break;
        }
        const auto account = keld_client::KeldAccount::fromJson(envelope.at("data"));
        benchmark::DoNotOptimize(account.progressJson().data());
    }
    // Counts the whole body, envelope included, so the rate refers to the text really parsed and
    // not to the nominal argument.
    state.SetBytesProcessed(static_cast<int64_t>(body.size() * state.iterations()));
}
BENCHMARK(refreshParse)->Arg(256)->Arg(4 * 1024)->Arg(64 * 1024);

} // namespace

BENCHMARK_MAIN();

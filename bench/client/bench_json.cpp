/*
 * Measures the JSON writer and the JSON parser separately on the same large journal. Both
 * benchmarks build their input before the timed loop, so only the conversion itself is counted.
 */
#include "service-client/json.h"

#include <benchmark/benchmark.h>

#include <string>

using keld_client::Json;

namespace {

// A vault payload whose journal holds about 64 KiB of entries with text that needs escaping.
Json journalPayload()
{
    Json journal = Json::object();
    std::size_t size = 0;
    // Adds up the size entry by entry instead of writing out the growing journal each time.
    // Punctuation between entries is not counted, so the finished text is somewhat longer than 64
    // KiB.
    for (int i = 0; size < 64 * 1024; ++i) {
        Json entry = Json::object();
        entry["kind"] = "action";
        entry["id"] = "a" + std::to_string(i) + "00112233445566778899aabbccddeeff";
        // Newlines, quotes and the tab have to be escaped by the writer, and the two bytes d0 96
        // form one UTF-8 character. The space after them also ends the hex escape.
        entry["payload"] = {{"note", "line\n\"quoted\" / \xd0\x96 tab\t"}, {"n", i}, {"f", 0.5}};
        const std::string key =
            "account:ffeeddccbbaa99887766554433221100:entry" + std::to_string(i);
        // Has to come before the move below, which leaves entry without its content.
        size += key.size() + keld_client::compactJson(entry).size();
        journal[key] = std::move(entry);
    }
    return Json{{"slots", Json::object()},
                {"proofs", Json::object()},
                {"journal", std::move(journal)},
                {"retired", Json::array()}};
}

void compactWriteJournal(benchmark::State &state)
{
    const Json payload = journalPayload();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = keld_client::compactJson(payload);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(compactWriteJournal);

void parseJournal(benchmark::State &state)
{
    const std::string text = keld_client::compactJson(journalPayload());
    for (auto _ : state) {
        // The parsed value is destroyed at the end of each pass, so its release is part of the
        // measured time.
        Json parsed = keld_client::parseJson(std::string_view(text));
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(parseJournal);

} // namespace

BENCHMARK_MAIN();

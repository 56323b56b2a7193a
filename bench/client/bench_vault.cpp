#include "service-client/json.h"
#include "service-client/vault.h"

#include "platform/memory_secure_store.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <string>

using keld_client::Json;
using keld_client::RecordCredentialVault;

namespace {

// The largest account action the client journals: a 64 KiB payload with text that needs escaping.
Json largeActionEntry()
{
    std::string note;
    while (note.size() < 64 * 1024 - 64)
        note += "line\n\"quoted\" / \xd0\x96 tab\t";
    Json payload = Json::object();
    payload["note"] = note;
    Json entry = Json::object();
    entry["id"] = "00112233445566778899aabbccddeeff";
    entry["action"] = "telemetry";
    entry["payload"] = std::move(payload);
    return entry;
}

// Runs a task that completes without waiting (the in-memory store never suspends).
bool settle(QCoro::Task<> task)
{
    bool ok = false;
    auto run = [](QCoro::Task<> inner, bool *result) -> QCoro::Task<> {
        try {
            co_await inner;
            *result = true;
        } catch (...) {
        }
    };
    QCoro::Task<> driver = run(std::move(task), &ok);
    return driver.isReady() && ok;
}

struct VaultBench
{
    platform::MemorySecureStore store;
    RecordCredentialVault vault{
        [this](QString slot) { return store.read(slot); },
        [this](QString slot, QString text) { return store.write(slot, text); }};
};

// One change: load both slots (decode, verify the checksum, parse the payload), then save the
// record again with the next sequence: serialise, checksum, two writes and two read-backs.
void vaultSaveWith64KiBEntry(benchmark::State &state)
{
    VaultBench bench;
    const Json entry = largeActionEntry();
    const QString key = QStringLiteral("account:ffeeddccbbaa99887766554433221100:action");
    if (!settle(bench.vault.writeEntry(key, entry))) {
        state.SkipWithError("vault write failed");
        return;
    }
    for (auto _ : state) {
        if (!settle(bench.vault.writeEntry(key, entry))) {
            state.SkipWithError("vault write failed");
            return;
        }
    }
    const qsizetype recordBytes = bench.store.value(QStringLiteral("a"))->toUtf8().size();
    state.SetBytesProcessed(int64_t(state.iterations()) * recordBytes);
    state.counters["record_bytes"] = double(recordBytes);
}
BENCHMARK(vaultSaveWith64KiBEntry)->Unit(benchmark::kMicrosecond);

// A read alone: the load and decode of the same record, no save.
void vaultReadWith64KiBEntry(benchmark::State &state)
{
    VaultBench bench;
    const QString key = QStringLiteral("account:ffeeddccbbaa99887766554433221100:action");
    if (!settle(bench.vault.writeEntry(key, largeActionEntry()))) {
        state.SkipWithError("vault write failed");
        return;
    }
    for (auto _ : state) {
        auto read = [](RecordCredentialVault *vault, QString name) -> QCoro::Task<> {
            const auto entry = co_await vault->readEntry(name);
            benchmark::DoNotOptimize(entry);
        };
        if (!settle(read(&bench.vault, key))) {
            state.SkipWithError("vault read failed");
            return;
        }
    }
}
BENCHMARK(vaultReadWith64KiBEntry)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

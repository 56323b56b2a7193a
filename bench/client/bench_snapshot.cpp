// Snapshot frames through the realtime channel: size checks, JSON parse, frame checks, snapshot
// parse and the session's accept, for a typical 4 KiB frame and one at the 1 MiB limit.

#include "service-client/client.h"
#include "service-client/realtime.h"
#include "service-client/session.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <string>

using namespace keld_client;

namespace {

// A channel without a network: it is ready from the start and hands each frame straight to the
// listener. The cost of receiving is thus measured without sockets or waiting.
class BenchChannel final : public KeldChannel
{
public:
    BenchChannel() { m_ready.complete(); }
    void listen(Handlers handlers) override { m_handlers = std::move(handlers); }
    void stopListening() override { m_handlers = {}; }
    SharedTask<void> ready() override { return m_ready; }
    SharedTask<void> closeSink() override
    {
        SharedTask<void> done;
        done.complete();
        return done;
    }
    // Runs the text handler before returning, so it may only be called between listen and
    // stopListening.
    void send(const QString &text) { m_handlers.text(text); }

private:
    Handlers m_handlers;
    SharedTask<void> m_ready;
};

constexpr int revisionWidth = 12;

// A frame whose state holds a hand, a board and a log of about stateBytes characters. The
// revision is a fixed-width field so each iteration can raise it in place.
std::string frameText(std::size_t totalCharacters)
{
    Json state = Json::object();
    state["round"] = 7;
    state["hand"] = Json::array();
    for (int i = 0; i < 6; ++i) {
        state["hand"].push_back(
            Json::object({{"id", "card-" + std::to_string(i)},
                          {"school", "fire"},
                          {"power", i + 2},
                          {"effect", "deal two damage to the rival champion"}}));
    }
    state["log"] = Json::array();
    Json frame = Json::object();
    frame["wire_version"] = 1;
    frame["generation"] = "g1";
    frame["account_id"] = "ffeeddccbbaa99887766554433221100";
    Json data = Json::object();
    data["session_id"] = "room-1";
    data["mode"] = "duel";
    data["epoch"] = "e1";
    data["revision"] = std::string(revisionWidth, '0');
    data["state"] = state;
    data["receipt_cursor"] = "41";
    data["server_time"] = "2025-01-02T03:04:05.678Z";
    frame["data"] = data;
    // Grow the log until the frame reaches the wanted size.
    std::string text = compactJson(frame);
    int entry = 0;
    // A log entry takes about 50 characters, so stopping within 80 of the target never overshoots
    // it and leaves enough room for the padding below.
    while (text.size() + 80 < totalCharacters) {
        frame["data"]["state"]["log"].push_back("round " + std::to_string(entry++)
                                                + ": the rival played a water card for three");
        text = compactJson(frame);
        // Writing the frame out after every single entry would be slow at 1 MiB. A step of 2000
        // entries adds roughly 110,000 characters, well under the 200,000 that must still be free.
        if (totalCharacters > 100000 && text.size() + 200000 < totalCharacters) {
            // Big frames: add many entries per step.
            for (int i = 0; i < 2000; ++i) {
                frame["data"]["state"]["log"].push_back(
                    "round " + std::to_string(entry++)
                    + ": the rival played a water card for three");
            }
            text = compactJson(frame);
        }
    }
    // The key, quotes, colon and comma of "pad" take 9 characters, and the x's fill the rest. At
    // 4030 characters with a target of 4096, 57 are added. The target must exceed the bare frame
    // by at least 9, because the subtraction is unsigned.
    frame["data"]["state"]["pad"] = std::string(totalCharacters - text.size() - 9, 'x');
    return compactJson(frame);
}

// Raises the fixed-width decimal revision in place.
void increment(QString &text, qsizetype at)
{
    // Works from the last digit to the left: a 9 becomes 0 and carries on, any other digit goes up
    // by one and ends it. "000000000199" becomes "000000000200", so the length of the frame and
    // the position of the field never change.
    for (qsizetype i = at + revisionWidth - 1; i >= at; --i) {
        if (text[i] != QLatin1Char('9')) {
            text[i] = QChar(text[i].unicode() + 1);
            return;
        }
        text[i] = QLatin1Char('0');
    }
}

void acceptFrames(benchmark::State &state, std::size_t size)
{
    auto client = KeldClient::create(QUrl(QStringLiteral("http://127.0.0.1:9/")),
                                     std::make_unique<NetworkHttpClient>());
    // The account id here and the room selected below are the same as those frameText writes into
    // the frame; change them together.
    client->publishAccount(
        KeldAccount::fromJson(Json::object({{"account_id", "ffeeddccbbaa99887766554433221100"},
                                            {"progress", Json::object()},
                                            {"analytics_enabled", false},
                                            {"analytics_revision", "0"},
                                            {"server_time", 1700000000}})),
        client->identityGeneration());
    auto session = std::make_shared<KeldSession>(client);
    session->select(QStringLiteral("room-1"));
    auto channel = std::make_shared<BenchChannel>();
    auto realtime = std::make_shared<KeldRealtime>(channel, session);
    int failures = 0;
    int accepted = 0;
    auto subscription =
        session->snapshots().subscribe([&accepted](const KeldSnapshot &) { ++accepted; });
    realtime->connect([&failures](std::exception_ptr) { ++failures; }, [] {});

    QString text = QString::fromStdString(frameText(size));
    // The search text is 12 characters long, so adding 12 lands on the first digit of the
    // revision. That this equals revisionWidth is a coincidence.
    const qsizetype revisionAt = text.indexOf(QStringLiteral("\"revision\":\"")) + 12;
    for (auto _ : state) {
        // Raised before sending, so the first frame carries revision 1 and every later one is
        // newer than the last.
        increment(text, revisionAt);
        channel->send(text);
    }
    // No event loop runs between the sends and this check, so a frame counts only if it was
    // accepted during send itself. A single rejected frame turns the result into an error, as the
    // time would then cover less work.
    if (failures != 0 || accepted != static_cast<int>(state.iterations())) {
        state.SkipWithError("a frame was not accepted");
    }
    // QString stores two bytes per character for this ASCII text, hence the factor of 2.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
    state.counters["frame_chars"] = static_cast<double>(text.size());
    // Taken down in the reverse order of creation: the realtime connection uses the session, and
    // the session uses the client.
    realtime->close();
    session->dispose();
    client->close();
}

void typicalFrame(benchmark::State &state)
{
    acceptFrames(state, 4096);
}
BENCHMARK(typicalFrame);

void largestFrame(benchmark::State &state)
{
    // 1048576 is 1024 * 1024, and frameText pads to exactly the requested length.
    acceptFrames(state, 1048576);
}
BENCHMARK(largestFrame)->Unit(benchmark::kMillisecond);

// The snapshot read alone, from a parsed frame.
void snapshotFromJson(benchmark::State &state)
{
    const Json frame = parseJson(frameText(4096));
    // A reference into frame, which therefore has to live as long as the loop; parsing stays
    // outside the measurement.
    const Json &data = frame.at("data");
    for (auto _ : state) {
        KeldSnapshot snapshot = KeldSnapshot::fromJson(data);
        benchmark::DoNotOptimize(&snapshot);
    }
}
BENCHMARK(snapshotFromJson);

} // namespace

// Written out instead of using BENCHMARK_MAIN because the application object has to exist before
// the benchmarks create Qt objects.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

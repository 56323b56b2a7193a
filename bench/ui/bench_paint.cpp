// Cold: every cache emptied first (decoded pictures, scaled nine-slices, glows, card faces), as
// on a screen's first paint. Cached: the same paint again, as on every later frame.
#include "bench/ui/bench_app.h"
#include "app/core/assets.h"
#include "app/kit/ui.h"

#include <QApplication>
#include <QPainter>
#include <QPixmapCache>

#include <benchmark/benchmark.h>

namespace {

using ui::Json;

// The translator hands back each key unchanged, so painted words are the keys themselves and the
// cost does not depend on a language file.
ui::CardContext context()
{
    return {[](const QString &key, const i18n::Params &) { return key; }, nullptr,
            ui::fixedDecks({{QStringLiteral("fire-earth"), QStringLiteral("an-kul"),
                             QStringLiteral("An-Kul")}})};
}

// Cards repeat after five, by i % 5. The first is highlighted, and the second has power 4 in its
// JSON but 5 in its options, so a hand of two already covers both variations.
std::vector<ui::CardFace> hand(int count)
{
    const char *cards[] = {
        R"({"type":"creature","schools":["fire","earth"],"power":6,"effect":"shield"})",
        R"({"type":"spell","schools":["water"],"power":4,"effect":"drain"})",
        R"({"type":"heal","schools":["light"],"power":3})",
        R"({"type":"cancel","schools":["dark"]})",
        R"({"type":"creature","schools":["mind"],"power":5,"effect":"pierce"})",
    };
    std::vector<ui::CardFace> faces;
    for (int i = 0; i < count; ++i) {
        ui::CardOptions options;
        options.highlighted = i == 0;
        // The empty optional gives both branches one type; a bare std::nullopt beside 5 would not
        // compile.
        options.power = i == 1 ? 5 : std::optional<int>();
        faces.push_back(ui::cardFace(context(), Json::parse(cards[i % 5]), options));
    }
    return faces;
}

void emptyCaches()
{
    QPixmapCache::clear();
    // The directory is set to its own present value, so the asset path stays as it was.
    ui::images().setAssetDir(ui::images().assetDir());
}

void paintHand(QImage &surface, const std::vector<ui::CardFace> &faces)
{
    QPainter painter(&surface);
    const qreal height = 420;
    const qreal width = height * 0.68;
    // Two cards take 2 * (285.6 + 24) = 619.2 px, so x starts at (1920 - 619.2) / 2 = 650.4; five
    // start at 186.
    qreal x = (surface.width() - faces.size() * (width + 24)) / 2;
    for (const ui::CardFace &face : faces) {
        ui::paintPlayingCard(painter, QRectF(x, surface.height() - height - 40, width, height),
                             face);
        x += width + 24;
    }
}

void handOfCards(benchmark::State &state, bool cold)
{
    QImage surface(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const auto faces = hand(int(state.range(0)));
    // This untimed paint fills the caches, so even the first cached iteration finds them warm. The
    // faces are built once above, which leaves only painting in the measurement.
    paintHand(surface, faces);
    for (auto _ : state) {
        if (cold) {
            // Emptying the caches is kept off the clock; the cold figure covers only the paint
            // that has to refill them.
            state.PauseTiming();
            emptyCaches();
            state.ResumeTiming();
        }
        paintHand(surface, faces);
        benchmark::DoNotOptimize(surface.constBits());
    }
}

void frameOnScreen(benchmark::State &state, bool cold)
{
    QImage surface(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    ui::FrameOptions options = ui::dialogFrame(true);
    options.glow = true;
    ui::Frame frame(new QWidget, options);
    frame.resize(1920, 1080);
    // The first render also settles the layout of a widget that was never shown, so it stays
    // outside the timing.
    frame.render(&surface);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            emptyCaches();
            state.ResumeTiming();
        }
        frame.render(&surface);
        benchmark::DoNotOptimize(surface.constBits());
    }
}

void BM_HandCold(benchmark::State &state)
{
    handOfCards(state, true);
}
void BM_HandCached(benchmark::State &state)
{
    handOfCards(state, false);
}
void BM_FrameCold(benchmark::State &state)
{
    frameOnScreen(state, true);
}
void BM_FrameCached(benchmark::State &state)
{
    frameOnScreen(state, false);
}

BENCHMARK(BM_HandCold)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandCached)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCached)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    vorn_bench::BenchApplication application(argc, argv, vorn_bench::BenchApplication::Theme::None);
    // The limit is in kilobytes, so this is 64 MB. One 1920x1080 picture at four bytes a pixel
    // takes 8100 KB, and a small limit would evict pictures between iterations and make the cached
    // runs partly cold.
    QPixmapCache::setCacheLimit(64 * 1024);
    vorn_bench::runBenchmarks(argc, argv);
    return 0;
}

#pragma once

// What the UI benchmarks share: the application they paint in and the run of the benchmarks.

#include "app/kit/ui.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace vorn_bench {

// Sets the offscreen platform unless the environment names one; a base of BenchApplication so
// it runs before QApplication reads the platform.
struct OffscreenByDefault
{
    OffscreenByDefault()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
};

// The application a UI benchmark runs in: offscreen unless told otherwise, with the game's fonts
// and, where themed, its theme.
class BenchApplication : private OffscreenByDefault, public QApplication
{
public:
    enum class Theme { Game, None };

    BenchApplication(int &argc, char **argv, Theme theme = Theme::Game)
        : QApplication(argc, argv)
    {
        ui::loadFonts(ui::defaultAssetDir() + QStringLiteral("/fonts"));
        if (theme == Theme::Game)
            ui::installGameTheme(*this);
    }
};

// Runs the benchmarks the command line selects.
inline void runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

} // namespace vorn_bench

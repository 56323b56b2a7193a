// Cold start of the desktop program: the time from starting the process to the first frame of
// the home screen on the display, against keld-service on 127.0.0.1 (in memory). Each run is a
// new process on the same home, so the account exists already (the first, untimed run makes
// it), as on every start but the very first.
//
// The program reports its own phases on the error stream when VORN_OSTLE_STARTUP_PROBE is set
// ("startup <phase> <ms since main>"; "quit" ends it after the first frame); they are shown as
// counters in milliseconds since main: application (QApplication made), links (the single
// instance check and the link channel), theme (fonts and theme), root (start-up: preferences,
// tables, facade, controller and the root window with its first screen), shown, first-frame.
// "exec_to_main" is what comes before main: loading the program and its libraries.
//
// Needs an X display, and a session bus with an unlocked keyring for the secure store; from the
// optimised build (-DVORN_BUILD_BENCH=ON, no sanitizers):
//   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- sh -c 'echo -n b |
//     gnome-keyring-daemon --unlock --components=secrets >/dev/null; bench/bench_cold_start'
// (one command line).
#include "tests/support/keld_service_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// keld-service on 127.0.0.1 with a memory database, without its test-control routes.
struct Service
{
    vorn_test::KeldServiceProcess process;
    QString origin;

    bool start()
    {
        vorn_test::KeldServiceProcess::Options options;
        options.program = QStringLiteral(KELD_SERVICE);
        options.testControl = false;
        if (!process.startWith(options)) {
            std::fprintf(stderr, "keld-service did not start: %s\n", qPrintable(process.error()));
            return false;
        }
        origin = process.origin();
        return true;
    }
};

struct Run
{
    double totalMs = 0;
    QMap<QString, double> phases;
};

// One start of the program to its first frame; empty phases when it did not get there.
Run startOnce(const QString &home, const QString &origin)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    environment.insert(QStringLiteral("VORN_OSTLE_ORIGIN"), origin);
    environment.insert(QStringLiteral("VORN_OSTLE_STARTUP_PROBE"), QStringLiteral("quit"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess game;
    game.setProcessEnvironment(environment);
    game.setProcessChannelMode(QProcess::SeparateChannels);
    Run run;
    QElapsedTimer clock;
    clock.start();
    game.start(QStringLiteral(VORNOSTLE), {});
    static const QRegularExpression phase(QStringLiteral("^startup ([a-z-]+) ([0-9.]+)$"));
    QByteArray pending;
    while (game.state() != QProcess::NotRunning || game.bytesAvailable() > 0) {
        game.waitForReadyRead(50);
        pending += game.readAllStandardError();
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            const auto match = phase.match(line);
            if (!match.hasMatch()) {
                continue;
            }
            run.phases.insert(match.captured(1), match.captured(2).toDouble());
            if (match.captured(1) == QLatin1String("first-frame")) {
                run.totalMs = double(clock.nsecsElapsed()) / 1e6;
            }
        }
        if (clock.elapsed() > 30000) {
            game.kill();
            break;
        }
    }
    game.waitForFinished(10000);
    if (!run.phases.contains(QStringLiteral("first-frame"))) {
        run.phases.clear();
    }
    return run;
}

void coldStartToFirstFrame(benchmark::State &state)
{
    Service service;
    QTemporaryDir home;
    if (!service.start() || !home.isValid() || !QDir(home.path()).mkdir(QStringLiteral("run"))) {
        state.SkipWithError("keld-service did not start");
        return;
    }
    // The first start makes the account and fills the font and shader caches of the home.
    if (startOnce(home.path(), service.origin).phases.isEmpty()) {
        state.SkipWithError("the program did not reach its first frame (is there a display?)");
        return;
    }
    QMap<QString, double> sums;
    double beforeMain = 0;
    int runs = 0;
    for (auto _ : state) {
        const Run run = startOnce(home.path(), service.origin);
        if (run.phases.isEmpty()) {
            state.SkipWithError("the program did not reach its first frame");
            return;
        }
        state.SetIterationTime(run.totalMs / 1000.0);
        for (auto it = run.phases.cbegin(); it != run.phases.cend(); ++it) {
            sums[it.key()] += it.value();
        }
        beforeMain += run.totalMs - run.phases.value(QStringLiteral("first-frame"));
        ++runs;
    }
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        state.counters[it.key().toStdString()] = it.value() / runs;
    }
    state.counters["exec_to_main"] = beforeMain / runs;
}

} // namespace

BENCHMARK(coldStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The home screen's costs: a controller tick that changes nothing (what refresh() does 4 times a
// second) and a full repaint of the screen over its background at 1920x1080. With keld-service
// ($KELD_SERVICE or ../bin/keld-service beside this program) the controller is signed in, so the
// screen shows the deck strip and the champion; without it, the screen before it connects.
#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/kit/ui.h"
#include "app/screens/home.h"
#include "app/shell/routes.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

bool waitFor(const std::function<bool()> &done, int limit = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QUrl startService(QProcess &process)
{
    QString binary = qEnvironmentVariable("KELD_SERVICE");
    if (binary.isEmpty())
        binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/keld-service");
    if (!QFileInfo(binary).isExecutable())
        return {};
    process.start(binary, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                           QStringLiteral("--db"), QStringLiteral(":memory:")});
    if (!process.waitForStarted(10000))
        return {};
    static const QRegularExpression listening(
        QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
        output += process.readAllStandardOutput();
        if (const auto match = listening.match(QString::fromUtf8(output)); match.hasMatch())
            return QUrl(match.captured(1) + QLatin1Char('/'));
    }
    return {};
}

struct Fixture
{
    QProcess service;
    std::shared_ptr<api::VornApi> facade;
    std::shared_ptr<GameController> controller;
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
    const QUrl origin = startService(state.service);
    state.facade = api::VornApi::create(
        origin.isEmpty() ? QUrl(QStringLiteral("http://127.0.0.1:1/")) : origin,
        api::transport::makeClient(), QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()));
    const QString root = assets::root();
    state.controller =
        GameController::create(state.facade, std::make_shared<platform::MemoryPreferences>(),
                               i18n::Strings::load(QStringLiteral("en"), root), root);
    if (!origin.isEmpty()) {
        const auto controller = state.controller;
        const auto facade = state.facade;
        auto connect = [controller, facade]() -> QCoro::Task<> {
            co_await controller->initialize();
            co_await facade->connect(true);
            co_await controller->reconnect();
        };
        auto connected = connect();
        waitFor([&] { return connected.isReady(); });
    }
    std::fprintf(stderr, "home screen %s\n",
                 state.controller->ready() ? "connected to keld-service" : "not connected");
    state.home = new screens::HomeScreen(state.controller);
    state.window = std::make_unique<ui::GameBackground>(
        shell::backgroundFor(QStringLiteral("home")), state.home);
    state.window->setAttribute(Qt::WA_DontShowOnScreen);
    state.window->resize(1920, 1080);
    state.window->show();
    waitFor([] { return false; }, 300);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    state.window.reset();
    state.controller->dispose();
    state.facade->close();
    const std::weak_ptr<GameController> gone = state.controller;
    state.controller.reset();
    state.facade.reset();
    waitFor([&] { return gone.expired(); }, 5000);
    if (state.service.state() != QProcess::NotRunning) {
        state.service.terminate();
        state.service.waitForFinished(5000);
    }
    return 0;
}

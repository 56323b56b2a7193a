// The gallery's pages of the home screen, the help page, the lessons and the duel's dialogs, over a
// game controller signed in to a keld-service the gallery starts for them (the home screen shows
// the chosen deck and its champion only once connected).
#include "tools/gallery/home_gallery.h"

#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/kit/ui.h"
#include "app/screens/duel_dialogs.h"
#include "app/screens/help.h"
#include "app/screens/home.h"
#include "app/screens/lessons.h"
#include "app/shell/routes.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

namespace {

using namespace std::chrono_literals;

// Runs the event loop until done() holds or limit passes (a tool, not the game: it may wait so).
bool waitFor(const std::function<bool()> &done, int limit = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QString serviceBinary()
{
    const QString configured = qEnvironmentVariable("KELD_SERVICE");
    if (!configured.isEmpty() && QFileInfo(configured).isExecutable())
        return configured;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/keld-service");
    return QFileInfo(beside).isExecutable() ? beside : QString();
}

// A keld-service on 127.0.0.1 with an in-memory database; stopped when destroyed.
class Service
{
public:
    ~Service()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
        }
    }
    // The service's origin, or an empty address when it could not start.
    QUrl start()
    {
        const QString binary = serviceBinary();
        if (binary.isEmpty())
            return {};
        m_process.start(binary, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                 QStringLiteral("--db"), QStringLiteral(":memory:")});
        if (!m_process.waitForStarted(10000))
            return {};
        static const QRegularExpression listening(
            QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000 && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(200);
            output += m_process.readAllStandardOutput();
            const auto match = listening.match(QString::fromUtf8(output));
            if (match.hasMatch())
                return QUrl(match.captured(1) + QLatin1Char('/'));
        }
        return {};
    }

private:
    QProcess m_process;
};

struct Pages
{
    QString dir;
    std::shared_ptr<GameController> controller;
    bool ok = true;

    void save(QWidget &window, const QString &name)
    {
        QApplication::processEvents();
        QApplication::processEvents();
        const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
        if (!window.grab().save(file)) {
            std::fprintf(stderr, "vornostle-gallery: cannot write %s\n", qPrintable(file));
            ok = false;
        }
    }

    // A window of size painted like the root window for key, with page filling it.
    std::unique_ptr<ui::GameBackground> window(const QString &key, QWidget *page, QSize size)
    {
        auto background = std::make_unique<ui::GameBackground>(shell::backgroundFor(key), page);
        background->setAttribute(Qt::WA_DontShowOnScreen);
        background->resize(size);
        background->show();
        return background;
    }

    static QString sizeName(QSize size)
    {
        return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    }

    void home(QSize size, const QString &suffix)
    {
        auto page = window(QStringLiteral("home"), new screens::HomeScreen(controller), size);
        save(*page, QStringLiteral("home-") + sizeName(size) + suffix);
    }

    void help(QSize size, const QString &suffix)
    {
        auto page = window(QStringLiteral("help"), new screens::HelpScreen(controller), size);
        save(*page, QStringLiteral("help-") + sizeName(size) + suffix);
    }

    // Each dialog over a page of the window's background.
    void dialogs(QSize size, const QString &suffix)
    {
        {
            auto *host = new QWidget;
            auto page = window(QStringLiteral("battle"), host, size);
            auto menu = screens::showDuelMenu(host, controller);
            save(*page, QStringLiteral("duel-menu-") + sizeName(size) + suffix);
            ui::DialogHost::of(host).closeAll();
            waitFor([&] { return menu.isReady(); });
        }
        {
            auto *host = new QWidget;
            auto page = window(QStringLiteral("battle"), host, size);
            auto rules = screens::showBattleRulesDialog(host, controller);
            save(*page, QStringLiteral("battle-rules-") + sizeName(size) + suffix);
            ui::DialogHost::of(host).closeAll();
            waitFor([&] { return rules.isReady(); });
        }
        for (const int lesson : {0, 5}) {
            auto *host = new QWidget;
            auto page = window(QStringLiteral("story"), host, size);
            controller->preferences().remove(QLatin1String(screens::storyRulesSeen));
            auto lessons = screens::showFirstStoryRules(host, controller);
            auto *dialog = qobject_cast<screens::LessonDialog *>(
                ui::DialogHost::of(host).top() ? ui::DialogHost::of(host).top()->content()
                                               : nullptr);
            if (dialog)
                dialog->showPage(lesson);
            save(*page, QStringLiteral("lesson-%1-").arg(lesson) + sizeName(size) + suffix);
            ui::DialogHost::of(host).closeAll();
            waitFor([&] { return lessons.isReady(); });
        }
    }
};

} // namespace

bool renderHome(const QString &dir)
{
    Service service;
    const QUrl origin = service.start();
    if (origin.isEmpty()) {
        std::fprintf(stderr, "vornostle-gallery: keld-service did not start; the home pages show "
                             "the game before it is connected\n");
        // A run in CI must show the connected screens: without the service it fails.
        const QString ci = qEnvironmentVariable("CI").toLower();
        if (ci == QLatin1String("true") || ci == QLatin1String("1"))
            return false;
    }
    auto facade = api::VornApi::create(
        origin.isEmpty() ? QUrl(QStringLiteral("http://127.0.0.1:1/")) : origin,
        api::transport::makeClient(), QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()));
    const QString root = assets::root();
    auto controller =
        GameController::create(facade, std::make_shared<platform::MemoryPreferences>(),
                               i18n::Strings::load(QStringLiteral("en"), root), root);
    Pages pages{dir, controller};
    if (!origin.isEmpty()) {
        auto connect = [controller, facade]() -> QCoro::Task<> {
            co_await controller->initialize();
            co_await facade->connect(true);
            co_await controller->reconnect();
        };
        auto connected = connect();
        if (!waitFor([&] { return connected.isReady(); }) || !controller->ready())
            std::fprintf(stderr, "vornostle-gallery: the controller did not connect\n");
        controller->chooseDeck(QStringLiteral("fire-earth"));
    }

    const QList<QSize> sizes{{1920, 1080}, {1280, 720}, {800, 900}};
    for (const char *locale : {"en", "ru"}) {
        controller->locale(QString::fromLatin1(locale));
        for (const double scale : {1.0, 1.3}) {
            ui::displaySettings().setTextScaleOverride(scale);
            const QString suffix = QStringLiteral("-%1-%2").arg(
                QLatin1String(locale), scale > 1 ? QStringLiteral("130") : QStringLiteral("100"));
            for (const QSize size : sizes) {
                pages.home(size, suffix);
                pages.help(size, suffix);
                pages.dialogs(size, suffix);
            }
        }
    }
    ui::displaySettings().setTextScaleOverride(1.0);

    // A duel under way: the home screen offers to resume it.
    if (controller->ready()) {
        auto duel = controller->quickBot();
        if (waitFor([&] { return duel.isReady(); }) && controller->presentation().snapshot) {
            controller->go(QStringLiteral("home"));
            for (const char *locale : {"en", "ru"}) {
                controller->locale(QString::fromLatin1(locale));
                for (const QSize size : sizes)
                    pages.home(size, QStringLiteral("-resume-%1-100").arg(QLatin1String(locale)));
            }
        }
    }
    controller->locale(QStringLiteral("en"));
    controller->dispose();
    facade->close();
    const std::weak_ptr<GameController> gone = controller;
    controller.reset();
    pages.controller.reset();
    waitFor([&] { return gone.expired(); }, 5000);
    return pages.ok;
}

// The gallery's pages of the home screen, the help page, the lessons and the duel's dialogs, over a
// game controller signed in to a keld-service the gallery starts for them (the home screen shows
// the chosen deck and its champion only once connected).
#include "tools/gallery/home_gallery.h"

#include "app/core/controller.h"
#include "app/kit/ui.h"
#include "app/screens/duel_dialogs.h"
#include "app/screens/help.h"
#include "app/screens/home.h"
#include "app/screens/lessons.h"
#include "tools/gallery/connected_game.h"
#include "tools/gallery/pages.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {

using namespace std::chrono_literals;
using gallery::pageWindow;
using gallery::sizeName;
using gallery::waitFor;

struct Pages
{
    QString dir;
    std::shared_ptr<GameController> controller;
    bool ok = true;

    void save(QWidget &window, const QString &name)
    {
        QApplication::processEvents();
        QApplication::processEvents();
        ok = gallery::writePicture(window, QDir(dir).filePath(name + QStringLiteral(".png"))) && ok;
    }

    void home(QSize size, const QString &suffix)
    {
        auto page = pageWindow(QStringLiteral("home"), new screens::HomeScreen(controller), size);
        save(*page, QStringLiteral("home-") + sizeName(size) + suffix);
    }

    void help(QSize size, const QString &suffix)
    {
        auto page = pageWindow(QStringLiteral("help"), new screens::HelpScreen(controller), size);
        save(*page, QStringLiteral("help-") + sizeName(size) + suffix);
    }

    // Each dialog over a page of the window's background.
    void dialogs(QSize size, const QString &suffix)
    {
        {
            auto *host = new QWidget;
            auto page = pageWindow(QStringLiteral("battle"), host, size);
            auto menu = screens::showDuelMenu(host, controller);
            save(*page, QStringLiteral("duel-menu-") + sizeName(size) + suffix);
            ui::DialogHost::of(host).closeAll();
            waitFor([&] { return menu.isReady(); });
        }
        {
            auto *host = new QWidget;
            auto page = pageWindow(QStringLiteral("battle"), host, size);
            auto rules = screens::showBattleRulesDialog(host, controller);
            save(*page, QStringLiteral("battle-rules-") + sizeName(size) + suffix);
            ui::DialogHost::of(host).closeAll();
            waitFor([&] { return rules.isReady(); });
        }
        for (const int lesson : {0, 5}) {
            auto *host = new QWidget;
            auto page = pageWindow(QStringLiteral("story"), host, size);
            // The dialog as the story's first start opens it, opened directly so every picture
            // shows it whether or not the lessons were seen.
            auto *dialog = new screens::LessonDialog(controller);
            ui::DialogHost::of(host).push(dialog, screens::lessonDialogOptions());
            dialog->showPage(lesson);
            save(*page, QStringLiteral("lesson-%1-").arg(lesson) + sizeName(size) + suffix);
            ui::DialogHost::of(host).closeAll();
        }
    }
};

} // namespace

bool renderHome(const QString &dir)
{
    gallery::ConnectedGame game;
    if (!game.start()) {
        std::fprintf(stderr, "vornostle-gallery: keld-service did not start; the home pages show "
                             "the game before it is connected\n");
        // A run in CI must show the connected screens: without the service it fails.
        const QString ci = qEnvironmentVariable("CI").toLower();
        if (ci == QLatin1String("true") || ci == QLatin1String("1"))
            return false;
    } else if (!game.connected()) {
        std::fprintf(stderr, "vornostle-gallery: the controller did not connect\n");
    }
    const std::shared_ptr<GameController> controller = game.controller;
    if (game.connected())
        controller->chooseDeck(QStringLiteral("fire-earth"));
    Pages pages{dir, controller};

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
    pages.controller.reset();
    return pages.ok;
}

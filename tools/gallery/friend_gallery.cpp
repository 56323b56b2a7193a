/*
 * Takes pictures of the friend page by driving one live controller through a fixed sequence of
 * states in each language: idle, joining, failed join, refused code, open invitation and its
 * options. The controller carries the state from one step to the next, while a new screen is built
 * for each picture, so what a field or a tile shows must be set again each time. The order
 * matters: the error picture needs the join before it to have ended, and the invitation is left
 * before the next language starts from idle. Write failures are gathered in one flag and do not
 * stop the sequence; a missing connection or invitation does.
 */
#include "tools/gallery/friend_gallery.h"

#include "app/core/controller.h"
#include "app/social/friend_screen.h"
#include "tools/gallery/connected_game.h"
#include "tools/gallery/pages.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>

#include <cstdio>

namespace {

using gallery::pageWindow;
using gallery::sizeName;
using gallery::waitFor;

const QList<QSize> friendSizes{{1920, 1080}, {1280, 720}, {390, 844}};

struct FriendPages
{
    QString dir;
    std::shared_ptr<GameController> controller;
    bool ok = true;

    // The page in a window of each size; prepare runs on each before its picture.
    void shoot(const QString &state, const QString &locale,
               const std::function<void(social_screens::FriendScreen &)> &prepare = {},
               bool settle = true)
    {
        for (const QSize size : friendSizes) {
            // A new screen for each size means that prepare runs three times per state, and that
            // typed text and unfolded options do not carry over.
            auto *screen = new social_screens::FriendScreen(controller, ui::Ports::system());
            auto window = pageWindow(QStringLiteral("friend"), screen, size);
            QApplication::processEvents();
            if (prepare)
                prepare(*screen);
            if (settle) {
                QApplication::processEvents();
                QApplication::processEvents();
            } else {
                // Lay out what changed, and nothing else (a reply must not end the state shown).
                QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            }
            const QString name =
                QStringLiteral("friend-%1-%2-%3.png").arg(state, sizeName(size), locale);
            ok = gallery::writePicture(*window, QDir(dir).filePath(name)) && ok;
        }
    }

    // Waits for the controller's running request to end, so that its answer is in place for the
    // next picture.
    bool settled()
    {
        return waitFor([this] { return !controller->busy(); });
    }
};

} // namespace

bool renderFriend(const QString &dir)
{
    gallery::ConnectedGame game;
    // There is nothing to show without a connection, so this is a failure even outside CI, unlike
    // the deck pages, which are then left out.
    if (!game.start() || !game.connected()) {
        std::fprintf(stderr, "vornostle-gallery: the friend page needs a connected game\n");
        return false;
    }
    const std::shared_ptr<GameController> controller = game.controller;
    controller->chooseDeck(QStringLiteral("water-mind"));
    controller->go(QStringLiteral("friend"));
    FriendPages pages{dir, controller};
    for (const char *language : {"en", "ru"}) {
        const QString locale = QString::fromLatin1(language);
        controller->locale(locale);
        pages.shoot(QStringLiteral("idle"), locale);

        // A join in flight: the bar runs and the field is closed.
        pages.shoot(
            QStringLiteral("joining"), locale,
            [](social_screens::FriendScreen &screen) {
                screen.joinField()->setText(QStringLiteral("hjk mnp"));
                screen.join();
            },
            false);
        pages.settled();
        // The room was not there: the service's answer on the message line.
        pages.shoot(QStringLiteral("error"), locale, [](social_screens::FriendScreen &screen) {
            // The field is just refilled, since the new screen starts without the text. No second
            // join is made here.
            screen.joinField()->setText(QStringLiteral("HJKMNP"));
        });
        // A typed code the page refuses itself.
        pages.shoot(QStringLiteral("refused"), locale, [](social_screens::FriendScreen &screen) {
            screen.joinField()->setText(QStringLiteral("ACDEFB"));
            screen.join();
        });

        auto invite = controller->createInvite();
        waitFor([&] { return invite.isReady(); });
        // A finished task does not say that the invitation exists, so the code itself is checked.
        if (!controller->lobbyCode()) {
            std::fprintf(stderr, "vornostle-gallery: no invitation was opened\n");
            return false;
        }
        pages.shoot(QStringLiteral("invitation"), locale);
        pages.shoot(QStringLiteral("options"), locale, [](social_screens::FriendScreen &screen) {
            screen.optionsTile()->setExpanded(true);
        });
        // Closes the invitation and waits for that, or the next language's idle picture would
        // still show it.
        auto leave = controller->leaveQueue();
        waitFor([&] { return leave.isReady(); });
        controller->go(QStringLiteral("friend"));
    }
    controller->locale(QStringLiteral("en"));
    return pages.ok;
}

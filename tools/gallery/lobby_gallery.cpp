// The gallery's pages of the public lobby screen. The rooms of other players come from a fixed
// list handed to the screen; the player's own room and the hosting state come from the game
// signed in to the keld-service started for the pages.
#include "tools/gallery/lobby_gallery.h"

#include "app/core/controller.h"
#include "app/kit/ui.h"
#include "app/social/public_lobby_screen.h"
#include "service-client/errors.h"
#include "tools/gallery/connected_game.h"
#include "tools/gallery/pages.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <memory>
#include <optional>

namespace gallery {

namespace {

using Json = keld_client::Json;

// The list the page reads: the reply, or a failure when there is none.
struct FixedLobbyRooms
{
    std::shared_ptr<std::optional<Json>> reply = std::make_shared<std::optional<Json>>();

    social::PublicLobbyScreen::RoomSource source() const
    {
        return [reply = reply]() { return answer(*reply); };
    }
    static QCoro::Task<Json> answer(std::optional<Json> reply)
    {
        if (!reply)
            throw keld_client::JsonTypeError(QStringLiteral("the list is not there"));
        co_return *reply;
    }
};

Json lobbyRoom(const std::string &id, int players, bool own = false)
{
    return Json{{"id", id}, {"lobby_id", id}, {"own", own}, {"players", players}, {"capacity", 2}};
}

// The list's reply around rooms.
Json roomsReply(Json rooms)
{
    Json reply = Json::object();
    reply["rooms"] = std::move(rooms);
    return reply;
}

Json othersLobbyRooms()
{
    Json rooms = Json::array();
    rooms.push_back(lobbyRoom("6f1c0a9e2b7d4c3e8a1f5b6c7d8e9f01", 1));
    rooms.push_back(lobbyRoom("a24e3c1b9d8f7e6a5b4c3d2e1f0a9b8c", 1));
    rooms.push_back(lobbyRoom("c3d4e5f6a7b8c9d0e1f2a3b4c5d6e7f8", 2));
    rooms.push_back(lobbyRoom("0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e", 1));
    return rooms;
}

struct LobbyPages
{
    QString dir;
    std::shared_ptr<GameController> controller;
    bool ok = true;

    // Builds the page over rooms, lets it load and writes it; after a failed refresh the list
    // was loaded once more, and that load failed.
    enum class Refresh { None, Failed };
    void page(const QString &name, QSize size, const Json &rooms, Refresh refresh = Refresh::None)
    {
        FixedLobbyRooms fixed;
        *fixed.reply = rooms;
        auto *screen = new social::PublicLobbyScreen(controller, fixed.source());
        auto window = pageWindow(QStringLiteral("lobbies"), screen, size);
        waitFor([&] { return !screen->loading(); }, 2000);
        if (refresh == Refresh::Failed) {
            fixed.reply->reset();
            screen->load();
            waitFor([&] { return !screen->loading(); }, 2000);
        }
        QApplication::processEvents();
        QApplication::processEvents();
        ok = writePicture(*window, QDir(dir).filePath(name + QStringLiteral(".png"))) && ok;
    }
};

} // namespace

bool renderLobbies(const QString &dir)
{
    ConnectedGame game;
    if (!game.start() || !game.connected()) {
        std::fprintf(stderr, "vornostle-gallery: no game signed in to keld-service; the lobby "
                             "pages show the game before it is connected, without hosting\n");
        const QString ci = qEnvironmentVariable("CI").toLower();
        if (ci == QLatin1String("true") || ci == QLatin1String("1"))
            return false;
    }
    const std::shared_ptr<GameController> controller = game.controller;
    if (game.connected())
        controller->chooseDeck(QStringLiteral("fire-earth"));
    LobbyPages pages{dir, controller};
    const QList<QSize> sizes{{1920, 1080}, {1280, 720}, {400, 860}};
    const Json empty = roomsReply(Json::array());
    const Json others = roomsReply(othersLobbyRooms());
    for (const char *locale : {"en", "ru"}) {
        controller->locale(QString::fromLatin1(locale));
        for (const double scale : {1.0, 1.3}) {
            ui::displaySettings().setTextScaleOverride(scale);
            const QString suffix = QStringLiteral("-%1-%2").arg(
                QLatin1String(locale), scale > 1 ? QStringLiteral("130") : QStringLiteral("100"));
            for (const QSize size : sizes) {
                const QString at = sizeName(size) + suffix;
                pages.page(QStringLiteral("lobby-list-") + at, size, others);
                if (scale > 1)
                    continue;
                pages.page(QStringLiteral("lobby-empty-") + at, size, empty);
                pages.page(QStringLiteral("lobby-failed-") + at, size, others,
                           LobbyPages::Refresh::Failed);
            }
        }
        ui::displaySettings().setTextScaleOverride(1.0);
    }

    // Hosting: the game opens a public room on the service; the list holds it as the player's
    // own, beside the others.
    if (controller->ready()) {
        auto open = controller->createPublicLobby();
        if (waitFor([&] { return open.isReady(); }) && controller->lobbyId()) {
            Json rooms = othersLobbyRooms();
            rooms.insert(rooms.begin(), lobbyRoom(controller->lobbyId()->toStdString(), 1, true));
            for (const char *locale : {"en", "ru"}) {
                controller->locale(QString::fromLatin1(locale));
                for (const QSize size : sizes)
                    pages.page(QStringLiteral("lobby-hosting-") + sizeName(size)
                                   + QStringLiteral("-%1-100").arg(QLatin1String(locale)),
                               size, roomsReply(rooms));
            }
            auto leave = controller->leaveQueue();
            waitFor([&] { return leave.isReady(); });
        } else {
            std::fprintf(stderr, "vornostle-gallery: the public room did not open\n");
            pages.ok = false;
        }
    }
    controller->locale(QStringLiteral("en"));
    pages.controller.reset();
    return pages.ok;
}

} // namespace gallery

#pragma once

#include "app/shell/root.h"

#include <QRect>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace platform {
class Preferences;
class SecureStore;
} // namespace platform
namespace links {
class AppLinks;
}

namespace app {

// The page shown, in English whatever the language, when start-up could not open what the game
// keeps on the device (preferences, text tables, the service facade).
inline constexpr const char *storageFailureText =
    "Vorn Ostle could not open device storage. Check available storage and browser permissions, "
    "then reopen the game.";

struct StartOptions
{
    // Where the assets are; assets::root() when empty.
    QString assetRoot;
    // The app's base address (query members "lang", "screen" and "invite"); empty on the desktop.
    QUrl baseAddress;
    // The preferences store and the secure store; the desktop ones when empty.
    std::function<std::shared_ptr<platform::Preferences>()> openPreferences;
    std::function<std::shared_ptr<platform::SecureStore>()> secureStore;
    // The platform's language tag; the system locale's when empty.
    std::function<QString()> platformLocale;
    // The app-link receiver (the start link and the links that arrive later); none in tests that
    // need no links.
    links::AppLinks *links = nullptr;
    shell::RootOptions root;
};

// What start-up shows: the root window, or the storage failure page when start-up failed.
struct Started
{
    std::unique_ptr<shell::VornOstle> root;
    std::unique_ptr<QWidget> failurePage;
    QWidget *window() const
    {
        return root ? static_cast<QWidget *>(root.get()) : failurePage.get();
    }
};

// Puts every screen of the game in the root window's screen table (app/shell/routes.h): home,
// help, decks, story, the duel, the controls and the social pages; the other keys show the
// placeholder. The one place the shell names the screens it routes to. startApp calls it; a program
// or test that makes the root window itself calls it first. Calling it again changes nothing.
void registerScreens();

// Starts the game: registers the screens and the licences, then in one guarded step opens the
// preferences, chooses the language, builds the service facade, loads the text tables, builds the
// game controller, takes the invitation of the base address and of the start link, and makes the
// root window; any failure there makes the storage failure page instead. Needs a QApplication
// with the game's theme. The window is returned unshown.
Started startApp(StartOptions options);

// The storage failure page: the game's colours and, centred, storageFailureText.
std::unique_ptr<QWidget> storageFailurePage();

// Where the first window opens on a screen whose free area (without panels and docks) is
// available: 1280x720 at (10, 10) when that lies inside it; otherwise as much of that size as
// the area holds, moved only as far as it must be to stay inside it.
QRect firstWindowGeometry(const QRect &available);

// The desktop program: one game per user. It takes the lock on the game's data; when another
// game holds it, it hands the start link to that game and ends (status 1 and a message on the
// error stream when that game never took it). Else it starts the game in its first window
// (firstWindowGeometry on the primary screen) and runs it until the window closes or the program is
// asked to end (SIGTERM, SIGINT), then takes the game down in order. Returns the exit status.
int main(int argc, char **argv);

} // namespace app

#pragma once

#include "app/kit/ports.h"
#include "app/shell/hubs.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class GameController;

namespace lifecycle {
class DesktopLifecycle;
}
namespace links {
class AppLinks;
}
namespace ui {
class GameBackground;
}

namespace shell {

class Banner;
class FocusRing;
class SnackBar;

// How long the root window's own effects last; tests shorten them.
struct RootTiming
{
    std::chrono::milliseconds snackBar{4000};
    std::chrono::milliseconds scroll{100};
};

struct RootOptions
{
    // The app's base address: its query may carry "screen=settings" (applied once the game has
    // initialised). Empty on the desktop.
    QUrl baseAddress;
    // Make the input and audio hubs; the stand-ins when empty.
    std::function<std::unique_ptr<Controls>(const std::shared_ptr<GameController> &)> controls;
    std::function<std::unique_ptr<GameAudio>(const std::shared_ptr<GameController> &)> audio;
    // The clipboard and the URL launcher the pages use; the system's when empty.
    std::shared_ptr<ui::Clipboard> clipboard;
    std::shared_ptr<ui::UrlLauncher> urlLauncher;
    RootTiming timing;
};

// The root window "VornOstle": owns the game controller with the input and audio hubs, routes by
// the controller's screen key, shows the error banner above every screen and the snack bar
// above everything, turns input actions into duel moves, focus moves and "back", follows the
// app's lifecycle, gives feedback when the controller's state changes and takes invitations from
// links. It lives until the program ends; dispose() (also run by the destructor) takes the hubs
// and the controller down in order.
class VornOstle final : public QWidget
{
    Q_OBJECT

public:
    VornOstle(std::shared_ptr<GameController> controller, links::AppLinks *links,
              RootOptions options = {}, QWidget *parent = nullptr);
    ~VornOstle() override;

    // The input dispatch of one action ("left", "right", "up", "down", "confirm", "back").
    void action(const QString &name);
    // The controller listener, run on every notification.
    void observe();
    // A link that reached the running program.
    void takeLink(const QString &link);
    void showSnackBar(const QString &text);
    void dispose();

    const std::shared_ptr<GameController> &controller() const noexcept { return m_controller; }
    Controls &controls() const { return *m_controls; }
    GameAudio &audio() const { return *m_audio; }
    // What the pages are given of the platform: the clipboard, the URL launcher and this
    // window's snack bar.
    const ui::Ports &ports() const noexcept { return m_ports; }
    lifecycle::DesktopLifecycle &lifecycle() const { return *m_lifecycle; }
    // The routed key of the screen on show and its view.
    QString routedScreen() const { return m_routed; }
    QWidget *screenView() const { return m_screen; }
    Banner *banner() const { return m_banner; }
    SnackBar *snackBar() const { return m_snackBar; }
    FocusRing *focusRing() const { return m_focusRing; }
    // Whether a dialog is on top of the page.
    bool dialogOnTop() const;
    bool disposed() const noexcept { return m_disposed; }

private:
    class KeyFilter;

    void route();
    void focusRootLater();
    bool inDuel() const;
    bool unfinishedOnScreen() const;
    void resumed();
    void backgrounded();
    // A key event of the window (the key filter calls it); true when it is used up.
    bool keyEvent(QWidget *receiver, QKeyEvent *event);
    void pointerPressed();

    std::shared_ptr<GameController> m_controller;
    QPointer<links::AppLinks> m_links;
    RootOptions m_options;
    std::unique_ptr<Controls> m_controls;
    std::unique_ptr<GameAudio> m_audio;
    ui::Ports m_ports;
    std::unique_ptr<lifecycle::DesktopLifecycle> m_lifecycle;
    std::unique_ptr<KeyFilter> m_keyFilter;
    QMetaObject::Connection m_listener;
    ui::GameBackground *m_background = nullptr;
    QWidget *m_column = nullptr;
    Banner *m_banner = nullptr;
    QPointer<QWidget> m_screen;
    SnackBar *m_snackBar = nullptr;
    FocusRing *m_focusRing = nullptr;
    QString m_routed;
    bool m_disposed = false;
    bool m_loggedReady = false;

    // What the listener saw last.
    std::optional<QString> m_seenScreen;
    std::optional<QString> m_seenReveal;
    std::optional<QString> m_seenResult;
    std::optional<int> m_seenIndex;
    std::optional<bool> m_seenHaptics;
    std::optional<bool> m_seenRumble;
};

} // namespace shell

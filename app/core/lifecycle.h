#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;
class GameController;

namespace lifecycle {

// On the desktop the game is in the background only while its window is minimised or hidden.
// Losing keyboard focus is not backgrounding: a duel keeps its channel across alt-tab.
bool inForeground(bool visible, Qt::WindowStates states);

// Follows the main window and reports each move between foreground and background once. It
// starts in the foreground, so the window's first activation at start-up reports nothing (and
// cannot take the busy flag from start-up's connect).
class DesktopLifecycle final : public QObject
{
public:
    DesktopLifecycle(std::function<void()> resumed, std::function<void()> backgrounded,
                     QObject *parent = nullptr);

    // Watches show, hide and window-state changes of window.
    void watch(QWidget *window);
    // Takes a window state; reports when it moves the app in or out of the foreground.
    void update(bool visible, Qt::WindowStates states);
    bool foreground() const noexcept { return m_foreground; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_resumed;
    std::function<void()> m_backgrounded;
    QPointer<QWidget> m_window;
    bool m_foreground = true;
};

// Resumes and backgrounds the game: the room model first (it opens or closes the realtime
// channel), then the controller. Nothing happens once the controller is disposed.
void resumeGame(const std::shared_ptr<GameController> &controller);
void backgroundGame(const std::shared_ptr<GameController> &controller);

// A lifecycle that resumes and backgrounds the game with the two above.
std::unique_ptr<DesktopLifecycle> forGame(const std::shared_ptr<GameController> &controller,
                                          QObject *parent = nullptr);

} // namespace lifecycle

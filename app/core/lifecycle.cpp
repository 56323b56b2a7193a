/*
 * Turns show, hide and window-state events of one window into single calls that resume or
 * background the game. The event filter hands the window's state to update, which calls back only
 * when the foreground value flips. forGame ties both callbacks to the controller through a weak
 * pointer, so the lifecycle never keeps it alive.
 */
#include "app/core/lifecycle.h"

#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/core/detached.h"

#include <QEvent>
#include <QWidget>

namespace lifecycle {

bool inForeground(bool visible, Qt::WindowStates states)
{
    return visible && !states.testFlag(Qt::WindowMinimized);
}

DesktopLifecycle::DesktopLifecycle(std::function<void()> resumed,
                                   std::function<void()> backgrounded, QObject *parent)
    : QObject(parent)
    , m_resumed(std::move(resumed))
    , m_backgrounded(std::move(backgrounded))
{}

void DesktopLifecycle::watch(QWidget *window)
{
    // The filter leaves the previous window first; otherwise that window would keep sending its
    // events here after the switch.
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = window;
    if (window) {
        window->installEventFilter(this);
    }
}

void DesktopLifecycle::update(bool visible, Qt::WindowStates states)
{
    const bool foreground = inForeground(visible, states);
    if (foreground == m_foreground) {
        return;
    }
    // Stored before the callback runs, so a callback that leads back here with the same state
    // returns early instead of reporting twice.
    m_foreground = foreground;
    if (foreground) {
        m_resumed();
    } else {
        m_backgrounded();
    }
}

bool DesktopLifecycle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            // The state is read from the window, not from the event kind: a window shown while
            // minimised still counts as background.
            update(m_window->isVisible(), m_window->windowState());
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void resumeGame(const std::shared_ptr<GameController> &controller)
{
    if (controller && !controller->disposed()) {
        controller->api().model().didChangeAppLifecycleState(
            keld_client::KeldAppLifecycle::Resumed);
        detached::start(controller->resume(false), "resume");
    }
}

void backgroundGame(const std::shared_ptr<GameController> &controller)
{
    if (controller && !controller->disposed()) {
        controller->background();
        controller->api().model().didChangeAppLifecycleState(keld_client::KeldAppLifecycle::Hidden);
    }
}

std::unique_ptr<DesktopLifecycle> forGame(const std::shared_ptr<GameController> &controller,
                                          QObject *parent)
{
    // Once the controller is gone, lock() gives null and the two functions do nothing.
    const std::weak_ptr<GameController> weak = controller;
    return std::make_unique<DesktopLifecycle>([weak] { resumeGame(weak.lock()); },
                                              [weak] { backgroundGame(weak.lock()); }, parent);
}

} // namespace lifecycle

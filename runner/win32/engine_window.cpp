#include "engine_window.h"

namespace vorn::runner {

EngineWindow::EngineWindow(const EngineProject &project)
    : m_project(project)
{}

EngineWindow::~EngineWindow()
{
    m_viewController.reset();
}

bool EngineWindow::onCreate()
{
    if (!Win32Window::onCreate())
        return false;
    const RECT area = clientArea();
    m_viewController =
        createViewController(area.right - area.left, area.bottom - area.top, m_project);
    if (!m_viewController || !m_viewController->engine() || !m_viewController->view()) {
        // A controller without its engine or view is not kept: messages are offered to the
        // engine only while a whole one exists.
        m_viewController.reset();
        return false;
    }
    registerPlugins(*m_viewController->engine());
    setChildContent(m_viewController->view()->nativeWindow());
    // The window stays hidden until the engine has something to show in it.
    m_viewController->engine()->setNextFrameCallback([this] { show(); });
    m_viewController->forceRedraw();
    return true;
}

void EngineWindow::onDestroy()
{
    // reset() clears the member before the controller goes, so messages sent while the engine
    // shuts down are no longer offered to it.
    m_viewController.reset();
}

LRESULT EngineWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (m_viewController) {
        if (const auto result = m_viewController->engine()->handleTopLevelWindowMessage(
                window, message, wparam, lparam))
            return *result;
    }
    if (message == WM_FONTCHANGE && m_viewController)
        m_viewController->engine()->reloadSystemFonts();
    return Win32Window::handleMessage(window, message, wparam, lparam);
}

} // namespace vorn::runner

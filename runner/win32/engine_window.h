#pragma once

#include "engine.h"
#include "win32_window.h"

#include <memory>

namespace vorn::runner {

// The top-level window that hosts the engine's view. The engine, its view and the plug-ins live
// from the window's creation until its destruction.
class EngineWindow : public Win32Window
{
public:
    explicit EngineWindow(const EngineProject &project);
    ~EngineWindow() override;

protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool onCreate() override;
    void onDestroy() override;

private:
    EngineProject m_project;
    std::unique_ptr<ViewController> m_viewController;
};

} // namespace vorn::runner

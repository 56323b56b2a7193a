// A stand-in for the UI engine and the plug-ins, linked into the test build of the program: a
// plain child window as the engine's view that reports what the runner gave it and hands its
// calls back the way the engine does. VORN_ENGINE_FAIL=engine or =view makes the controller come
// without that part.
#include "engine.h"
#include "report.h"

#include "arguments.h"

#include <shellscalingapi.h>

#include <string>
#include <utility>

namespace vorn::runner {

// Carries nothing but the name it was requested under, which the register functions below put in
// the report.
class PluginRegistrar
{
public:
    explicit PluginRegistrar(std::string name)
        : name(std::move(name))
    {}
    std::string name;
};

namespace {

using testing::report;

// Posted by forceRedraw and handled in the view's procedure, so a frame is drawn from the message
// loop and not inside the call that asked for it.
constexpr UINT drawFrameMessage = WM_APP + 1;
constexpr wchar_t viewClassName[] = L"VORN_TEST_ENGINE_VIEW";

std::string failure()
{
    wchar_t value[32];
    const DWORD length = GetEnvironmentVariableW(L"VORN_ENGINE_FAIL", value, 32);
    // A value that does not fit makes the call return the size it needs, 32 or more, and counts as
    // not set.
    return length > 0 && length < 32 ? utf16ToUtf8(value) : std::string();
}

std::string rectText(const RECT &rect)
{
    return std::to_string(rect.left) + ' ' + std::to_string(rect.top) + ' '
           + std::to_string(rect.right) + ' ' + std::to_string(rect.bottom);
}

// Keeps the registrars and the one pending frame callback. The view holds a plain pointer to it
// and calls frameDrawn, so the engine must outlive the view.
class TestEngine : public Engine
{
public:
    PluginRegistrar *registrarForPlugin(const std::string &name) override
    {
        // Each registrar is allocated on its own, so the pointers handed out stay valid while the
        // vector grows.
        m_registrars.push_back(std::make_unique<PluginRegistrar>(name));
        return m_registrars.back().get();
    }

    void setNextFrameCallback(std::function<void()> callback) override
    {
        m_nextFrame = std::move(callback);
    }

    std::optional<LRESULT> handleTopLevelWindowMessage(HWND, UINT, WPARAM, LPARAM) override
    {
        return std::nullopt;
    }

    void reloadSystemFonts() override { report("fonts reloaded"); }

    // A frame was drawn: the one-shot callback runs.
    void frameDrawn()
    {
        // The member is emptied before the callback runs. A callback that sets the next one
        // therefore keeps it for the following frame instead of having it wiped.
        if (auto callback = std::exchange(m_nextFrame, nullptr))
            callback();
    }

private:
    std::vector<std::unique_ptr<PluginRegistrar>> m_registrars;
    std::function<void()> m_nextFrame;
};

// A black child window that stands for the engine's view. It gets its TestEngine through the
// creation parameter and tells it when a frame has been drawn.
class TestView : public EngineView
{
public:
    TestView(int width, int height, TestEngine *engine)
    {
        // A static initialised once: the class is registered for the first view, and later views
        // reuse the result.
        static const bool registered = [] {
            WNDCLASSW viewClass{};
            viewClass.lpfnWndProc = procedure;
            viewClass.hInstance = GetModuleHandleW(nullptr);
            viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            viewClass.lpszClassName = viewClassName;
            return RegisterClassW(&viewClass) != 0;
        }();
        // Without the class m_window stays null, which TestController takes as having no view.
        if (!registered)
            return;
        // Made as a child of the message-only window; the runner gives it its parent.
        m_window =
            CreateWindowExW(0, viewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                            HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), engine);
    }
    ~TestView() override
    {
        if (m_window)
            DestroyWindow(m_window);
    }

    HWND nativeWindow() const override { return m_window; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        // WM_NCCREATE arrives before the window is of use to anyone, so the engine pointer is in
        // place by the time a frame message can be posted.
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(
                                  reinterpret_cast<const CREATESTRUCTW *>(lparam)->lpCreateParams));
        // The order matters to the tests: the frame is reported, then the callback runs, then the
        // top-level window is reported. The "window" line thus shows the visibility after the
        // callback, and a test that has seen it knows the "frame" line is there too.
        if (message == drawFrameMessage) {
            const HDC dc = GetDC(window);
            RECT area{};
            GetClientRect(window, &area);
            FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            ReleaseDC(window, dc);
            report("frame " + rectText(area));
            reinterpret_cast<TestEngine *>(GetWindowLongPtrW(window, GWLP_USERDATA))->frameDrawn();
            const HWND top = GetAncestor(window, GA_ROOT);
            RECT bounds{};
            GetWindowRect(top, &bounds);
            report("window " + rectText(bounds) + (IsWindowVisible(top) ? " visible" : " hidden"));
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    HWND m_window = nullptr;
};

// Owns the engine and the view, either of which may be missing. A view whose window could not be
// made is dropped, so view() returns null instead of an object without a window.
class TestController : public ViewController
{
public:
    TestController(int width, int height, bool withEngine, bool withView)
    {
        if (withEngine)
            m_engine = std::make_unique<TestEngine>();
        if (withView) {
            m_view = std::make_unique<TestView>(width, height, m_engine.get());
            if (!m_view->nativeWindow())
                m_view.reset();
        }
    }
    ~TestController() override
    {
        // The view goes first because its window points at the engine. "released" is written after
        // its window is destroyed, and shows the tests that the controller was not leaked.
        m_view.reset();
        report("released");
    }

    Engine *engine() override { return m_engine.get(); }
    EngineView *view() override { return m_view.get(); }
    void forceRedraw() override
    {
        if (m_view)
            PostMessageW(m_view->nativeWindow(), drawFrameMessage, 0, 0);
    }

private:
    std::unique_ptr<TestEngine> m_engine;
    std::unique_ptr<TestView> m_view;
};

// Writes for example "plugin audio AudioPlayerPlugin": the function that was called, then the name
// its registrar was requested under. A mix-up of the two shows in the line; "-" stands for a null
// registrar.
void registered(const char *plugin, PluginRegistrar *registrar)
{
    report(std::string("plugin ") + plugin + ' ' + (registrar ? registrar->name : "-"));
}

} // namespace

std::unique_ptr<ViewController> createViewController(int width, int height,
                                                     const EngineProject &project)
{
    report("project " + utf16ToUtf8(project.assetsPath().c_str()) + ' '
           + utf16ToUtf8(project.icuDataPath().c_str()) + ' '
           + utf16ToUtf8(project.appLibraryPath().c_str()));
    // Hex keeps spaces, newlines and bytes outside ASCII on one line; an empty argument leaves
    // "argument " with nothing after it.
    for (const std::string &argument : project.entrypointArguments())
        report("argument " + testing::hex(argument));
    report("controller " + std::to_string(width) + ' ' + std::to_string(height));
    // Any value other than "engine" or "view" leaves both parts in place.
    const std::string fail = failure();
    return std::make_unique<TestController>(width, height, fail != "engine", fail != "view");
}

UINT monitorDpi(HMONITOR monitor)
{
    UINT x = 96;
    UINT y = 96;
    // On failure nothing is reported and 96, the unscaled DPI, is returned.
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)))
        return 96;
    report("dpi " + std::to_string(x));
    return x;
}

// There are no engine streams to redirect here; the function exists because main.cpp calls it.
void resyncOutputStreams() {}

// The register functions only report their call; what the tests check is their order and the
// registrar each one was given.
void registerAppLinkPlugin(PluginRegistrar *registrar)
{
    registered("app-link", registrar);
}
void registerAudioPlugin(PluginRegistrar *registrar)
{
    registered("audio", registrar);
}
void registerKeyStorePlugin(PluginRegistrar *registrar)
{
    registered("key-store", registrar);
}
void registerGamepadPlugin(PluginRegistrar *registrar)
{
    registered("gamepad", registrar);
}
void registerUrlLauncherPlugin(PluginRegistrar *registrar)
{
    registered("url-launcher", registrar);
}

} // namespace vorn::runner

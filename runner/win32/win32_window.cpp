/*
 * Runs the life of a top-level Win32 window and routes its messages to the C++ object behind it.
 * create() hands the object to CreateWindowExW, wndProc stores that pointer on the handle at
 * WM_NCCREATE, and later messages reach the virtual handleMessage through it. A close by the
 * program and one by the system both pass through destroy(), which also drops the shared window
 * class once no object is left. The object count and the class registrar are process-wide and have
 * no lock, so windows belong on one thread.
 */
#include "win32_window.h"

#include "engine.h"

#include <dwmapi.h>

namespace vorn::runner {

namespace {

constexpr wchar_t windowClassName[] = L"VORN_OSTLE_WINDOW";
// Not in every SDK's headers: the attribute that asks for a dark title bar (Windows 10 20H1 on).
constexpr DWORD useImmersiveDarkMode = 20;
constexpr wchar_t personalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr int iconResource = 101;

// Counts Win32Window objects, not open windows: an object whose window was closed still keeps the
// class registered.
int liveWindows = 0;

// Registers the window class once per process and unregisters it when asked.
class WindowClassRegistrar
{
public:
    static WindowClassRegistrar &instance()
    {
        static WindowClassRegistrar registrar;
        return registrar;
    }

    const wchar_t *name(WNDPROC procedure)
    {
        // While the class is registered, procedure is ignored. After unregister() the next call
        // registers again, so windows can be created anew once the count has been zero.
        if (!m_registered) {
            WNDCLASSW windowClass{};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(iconResource));
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            // No background brush: nothing is painted until the engine draws.
            windowClass.hbrBackground = nullptr;
            windowClass.lpszMenuName = nullptr;
            windowClass.lpszClassName = windowClassName;
            // A failed registration shows in the window creation that follows.
            RegisterClassW(&windowClass);
            m_registered = true;
        }
        return windowClassName;
    }

    void unregister()
    {
        UnregisterClassW(windowClassName, nullptr);
        m_registered = false;
    }

private:
    bool m_registered = false;
};

// Scales the title bar and borders with the DPI where the system offers it (Windows 10 1607 on
// for per-monitor v1; v2 does it by itself).
void enableNonClientDpiScaling(HWND window)
{
    // Looked up at run time, because a direct import would stop the program from loading on a
    // system that lacks the function.
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using Function = BOOL(WINAPI *)(HWND);
    if (auto function = reinterpret_cast<Function>(
            reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        function(window);
    FreeLibrary(user32);
}

int scale(int value, double factor)
{
    // The cast cuts toward zero: 801 at factor 1.25 is 1001.25 and becomes 1001.
    return static_cast<int>(value * factor);
}

} // namespace

Win32Window::Win32Window()
{
    ++liveWindows;
}

Win32Window::~Win32Window()
{
    // The count falls first so that destroy() sees zero for the last object. The derived part is
    // already gone here, so onDestroy and handleMessage resolve to this class's versions; a
    // derived class that needs its own must call destroy() in its own destructor.
    --liveWindows;
    destroy();
}

int Win32Window::liveWindowCount()
{
    return liveWindows;
}

bool Win32Window::create(const std::wstring &title, Point origin, Size size)
{
    destroy();
    const wchar_t *className = WindowClassRegistrar::instance().name(wndProc);

    const POINT target{origin.x, origin.y};
    const HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    // 96 DPI gives factor 1.0. At 144 DPI it is 1.5, so an 800 by 600 window at (100, 100) becomes
    // 1200 by 900 at (150, 150).
    const double factor = monitorDpi(monitor) / 96.0;

    // The last argument reaches wndProc as lpCreateParams. m_window is set there, before this call
    // returns, so the result is just tested here.
    const HWND window = CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW,
                                        scale(origin.x, factor), scale(origin.y, factor),
                                        scale(size.width, factor), scale(size.height, factor),
                                        nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    updateTheme(window);
    return onCreate();
}

void Win32Window::destroy()
{
    // Runs even when no window is open, and again from the nested destroy() when DestroyWindow
    // below sends WM_DESTROY, so an override must tolerate repeated calls.
    onDestroy();
    if (m_window) {
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    // Comes after DestroyWindow because Windows refuses to unregister a class that still has a
    // window.
    if (liveWindows == 0)
        WindowClassRegistrar::instance().unregister();
}

void Win32Window::show()
{
    ShowWindow(m_window, SW_SHOWNORMAL);
}

RECT Win32Window::clientArea() const
{
    RECT area{};
    GetClientRect(m_window, &area);
    return area;
}

void Win32Window::setChildContent(HWND child)
{
    // Kept so that WM_SIZE can refit the child and WM_ACTIVATE can hand the focus back to it.
    m_child = child;
    SetParent(child, m_window);
    const RECT area = clientArea();
    MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(child);
}

void Win32Window::updateTheme(HWND window)
{
    DWORD light = 0;
    DWORD size = sizeof light;
    if (RegGetValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD,
                     nullptr, &light, &size)
        != ERROR_SUCCESS)
        return;
    // The stored value says "light", the attribute asks for "dark", so 0 turns into TRUE.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, useImmersiveDarkMode, &dark, sizeof dark);
}

LRESULT CALLBACK Win32Window::wndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Messages that arrive before this one, such as WM_GETMINMAXINFO, find no stored pointer and
    // get the default handling.
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->handleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // Cleared first so that the nested destroy() does its cleanup without calling
        // DestroyWindow on a window already going away.
        m_window = nullptr;
        destroy();
        if (m_quitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // Windows supplies a rectangle already fitted to the new DPI, so scale() must not be
        // applied again. The size change brings a WM_SIZE, which refits the child.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_child) {
            const RECT area = clientArea();
            MoveWindow(m_child, area.left, area.top, area.right - area.left, area.bottom - area.top,
                       TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (m_child)
            SetFocus(m_child);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        updateTheme(window);
        return 0;
    default:
        // The window the message is for: after WM_DESTROY the handle is already cleared, and
        // WM_NCDESTROY still needs its default handling.
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

bool Win32Window::onCreate()
{
    return true;
}

void Win32Window::onDestroy() {}

} // namespace vorn::runner

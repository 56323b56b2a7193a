#pragma once

#include <windows.h>

#include <string>

namespace vorn::runner {

// A top-level window that hosts one child window, scales itself to its monitor's DPI and follows
// the user's light or dark theme in its title bar. Every window of the program shares one window
// class, registered by the first window created and unregistered when the last window object goes.
class Win32Window
{
public:
    struct Point
    {
        int x = 0;
        int y = 0;
    };
    struct Size
    {
        int width = 0;
        int height = 0;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window, hidden, at origin with size, both given at 96 DPI and scaled to the
    // DPI of the monitor nearest to origin. Any earlier window of this object is destroyed first.
    bool create(const std::wstring &title, Point origin, Size size);
    void destroy();
    void show();

    // Makes child fill the client area and gives it the keyboard focus.
    void setChildContent(HWND child);
    HWND windowHandle() const { return m_window; }
    RECT clientArea() const;

    // Post the quit message when the window is destroyed.
    void setQuitOnClose(bool quit) { m_quitOnClose = quit; }

    // Asks for a dark title bar when the user's apps theme is dark, a light one when it is light,
    // and leaves it alone when the theme cannot be read.
    static void updateTheme(HWND window);

    // The number of Win32Window objects alive.
    static int liveWindowCount();

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool onCreate();
    virtual void onDestroy();

private:
    static LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    bool m_quitOnClose = false;
    HWND m_window = nullptr;
    HWND m_child = nullptr;
};

} // namespace vorn::runner

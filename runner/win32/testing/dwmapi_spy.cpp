// A dwmapi.dll that records the window attributes a program sets instead of setting them, for
// the runner's tests: Wine's own DWM takes the dark title bar request without any visible effect.
// Loaded in place of the system's only where a test asks for it (WINEDLLOVERRIDES=dwmapi=n,b).
#include "report.h"

#include <windows.h>

#include <string>

extern "C" __declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size)
{
    std::string line = "dwm " + std::to_string(attribute);
    if (value && size == sizeof(DWORD))
        line += ' ' + std::to_string(*static_cast<const DWORD *>(value));
    line += " size " + std::to_string(size);
    vorn::runner::testing::report(line);
    return S_OK;
}

// vornostle.exe: hands a second launch to the running game, or starts the engine with the app in
// a top-level window and runs the message loop until that window is closed.
#include "arguments.h"
#include "engine.h"
#include "engine_window.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>
#include <memory>
#include <objbase.h>

namespace {

// A console of its own for a program started under a debugger, with the standard streams on it.
void openDebugConsole()
{
    if (!AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    vorn::runner::resyncOutputStreams();
}

} // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    using namespace vorn::runner;
    if (forwardLaunchToRunningInstance())
        return 0;

    // Output goes to the console the program was started from, if any.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        openDebugConsole();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project(L"data");
    project.setEntrypointArguments(commandLineArguments());

    auto window = std::make_unique<EngineWindow>(project);
    if (!window->create(L"Vorn Ostle", {10, 10}, {1280, 720}))
        return EXIT_FAILURE;
    window->setQuitOnClose(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    window.reset();
    return EXIT_SUCCESS;
}

#pragma once

// What the runner needs of the UI engine's Windows embedding and of the native plug-ins. The
// engine and the plug-ins are separate libraries; the runner reaches them only through these
// declarations, and a build links one implementation of them (see README.md, "Windows").

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::runner {

// The engine's project: the folder that holds the engine's assets, the ICU data and the app
// library, and the arguments handed to the app's entry point.
class EngineProject
{
public:
    explicit EngineProject(const std::wstring &folder);

    const std::wstring &assetsPath() const { return m_assets; }
    const std::wstring &icuDataPath() const { return m_icuData; }
    const std::wstring &appLibraryPath() const { return m_appLibrary; }

    const std::vector<std::string> &entrypointArguments() const { return m_arguments; }
    void setEntrypointArguments(std::vector<std::string> arguments)
    {
        m_arguments = std::move(arguments);
    }

private:
    std::wstring m_assets;
    std::wstring m_icuData;
    std::wstring m_appLibrary;
    std::vector<std::string> m_arguments;
};

// Handed to a plug-in's registration function; what it offers is between the engine and the
// plug-in.
class PluginRegistrar;

class Engine
{
public:
    virtual ~Engine() = default;
    // The registrar for the plug-in registered under name.
    virtual PluginRegistrar *registrarForPlugin(const std::string &name) = 0;
    // Runs callback once, after the next frame has been drawn.
    virtual void setNextFrameCallback(std::function<void()> callback) = 0;
    // Offers a message of the top-level window to the engine and its plug-ins; a value ends its
    // handling with that result.
    virtual std::optional<LRESULT> handleTopLevelWindowMessage(HWND window, UINT message,
                                                               WPARAM wparam, LPARAM lparam) = 0;
    virtual void reloadSystemFonts() = 0;
};

class EngineView
{
public:
    virtual ~EngineView() = default;
    virtual HWND nativeWindow() const = 0;
};

// Owns an engine and its view; releasing it shuts both down.
class ViewController
{
public:
    virtual ~ViewController() = default;
    // Either is null when creation failed.
    virtual Engine *engine() = 0;
    virtual EngineView *view() = 0;
    virtual void forceRedraw() = 0;
};

// A controller whose view is width x height physical pixels.
std::unique_ptr<ViewController> createViewController(int width, int height,
                                                     const EngineProject &project);
// The DPI of monitor (96 is 100%).
UINT monitorDpi(HMONITOR monitor);
// Called after a console was attached, so the engine's own output reaches it.
void resyncOutputStreams();

// The plug-ins' registration functions, and the app-link plug-in's forwarding of a launch.
void registerAppLinkPlugin(PluginRegistrar *registrar);
void registerAudioPlugin(PluginRegistrar *registrar);
void registerKeyStorePlugin(PluginRegistrar *registrar);
void registerGamepadPlugin(PluginRegistrar *registrar);
void registerUrlLauncherPlugin(PluginRegistrar *registrar);
// True when this launch was handed to a game that is already running.
bool forwardLaunchToRunningInstance();

// Registers the plug-ins with engine, each under its registration name.
void registerPlugins(Engine &engine);

} // namespace vorn::runner

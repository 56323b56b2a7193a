/*
 * Builds the paths of the engine's files below a given folder and registers the plug-ins, each
 * with the registrar the engine returns for its name.
 */
#include "engine.h"

namespace vorn::runner {

// Folder "data" gives "data\engine_assets", "data\icudtl.dat" and "data\app.so".
EngineProject::EngineProject(const std::wstring &folder)
    : m_assets(folder + L"\\engine_assets")
    , m_icuData(folder + L"\\icudtl.dat")
    , m_appLibrary(folder + L"\\app.so")
{}

void registerPlugins(Engine &engine)
{
    // Always in this order.
    registerAppLinkPlugin(engine.registrarForPlugin("AppLinksPlugin"));
    registerAudioPlugin(engine.registrarForPlugin("AudioPlayerPlugin"));
    registerKeyStorePlugin(engine.registrarForPlugin("KeyStorePlugin"));
    registerGamepadPlugin(engine.registrarForPlugin("GamepadPlugin"));
    registerUrlLauncherPlugin(engine.registrarForPlugin("UrlLauncherPlugin"));
}

} // namespace vorn::runner

// The plug-in loader: "libdrave.so" beside the executable, opened by absolute path only, and its
// export "DravePreInit".
#include "shell/Plugin.h"

#include <dlfcn.h>

#include <string>

#include "foundation/PathMapping.h"

namespace {

void* pluginModule = nullptr;

}

CDebugSink* loadDravePlugin(const char* programDirectory)
{
    std::string folder;
    if (pluginModule || !programDirectory || !toHostPath(programDirectory, folder) || folder.empty() || folder[0] != '/')
        return nullptr;
    if (folder.back() != '/')
        folder += '/';
    pluginModule = dlopen((folder + "libdrave.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!pluginModule)
        return nullptr;
    using PreInit = CDebugSink* (*)();
    auto preInit = reinterpret_cast<PreInit>(dlsym(pluginModule, "DravePreInit"));
    return preInit ? preInit() : nullptr;
}

void unloadDravePlugin()
{
    void* module = pluginModule;
    pluginModule = nullptr;
    if (module)
        dlclose(module);
}

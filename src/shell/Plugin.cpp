// The plug-in loader over dlopen.
#include "shell/Plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace {

constexpr const char* kPluginFile = "drave.so";
constexpr const char* kPluginExport = "DravePreInit";

// Non-null exactly while a library opened here is held; unloading and the loaded check both read
// it.
void* pluginModule = nullptr;

}

std::string executableDirectory()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    std::string folder(path, size_t(length));
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

CDebugSink* loadDravePlugin(const char*)
{
    // While one library is held, a further load returns null without opening it again or calling
    // the export.
    if (pluginModule)
        return nullptr;
    const std::string folder = executableDirectory();
    // An unreadable or relative folder stops the load, so dlopen always gets an absolute path and
    // does no search.
    if (folder.empty() || folder[0] != '/')
        return nullptr;
    pluginModule = dlopen((folder + kPluginFile).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!pluginModule)
        return nullptr;
    using PreInit = CDebugSink* (*)();
    auto preInit = reinterpret_cast<PreInit>(dlsym(pluginModule, kPluginExport));
    return preInit ? preInit() : nullptr;
}

void unloadDravePlugin()
{
    // Cleared before dlclose, so a repeat unload does nothing.
    void* module = pluginModule;
    pluginModule = nullptr;
    if (module)
        dlclose(module);
}

bool isDravePluginLoaded()
{
    return pluginModule != nullptr;
}

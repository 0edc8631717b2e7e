// Loads the plug-in the way the engine does and prints what happened, for the plug-in loader's test:
// which copy answered, whether a library stayed loaded, and the unload.
#include <cstdio>

#include "shell/Plugin.h"

int main()
{
    CDebugSink* sink = loadDravePlugin("./");
    std::printf("sink: %s\n", sink ? "yes" : "none");
    std::printf("loaded: %s\n", isDravePluginLoaded() ? "yes" : "no");
    unloadDravePlugin();
    std::printf("after unload: %s\n", isDravePluginLoaded() ? "loaded" : "gone");
    return 0;
}

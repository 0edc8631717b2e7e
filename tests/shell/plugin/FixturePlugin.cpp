// A stand-in for the debugger front-end plug-in, built in several copies: each export says which
// copy was loaded and hands out no sink. The copy built without PLUGIN_EXPORTS has no export.
#include <cstdio>

#ifdef PLUGIN_EXPORTS
class CDebugSink;

extern "C" __attribute__((visibility("default"))) CDebugSink* DravePreInit()
{
    std::printf("plug-in: %s\n", PLUGIN_IDENTITY);
    std::fflush(stdout);
    return nullptr;
}
#else
extern "C" __attribute__((visibility("default"))) int dravePluginWithoutExport();
int dravePluginWithoutExport()
{
    return 1;
}
#endif

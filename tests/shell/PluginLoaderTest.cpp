// The plug-in loader run by a probe program: the copy beside the executable is loaded, never the
// one in the current folder; a copy without the export stays loaded without a sink; unloading
// frees it; and a test program gets the project's front-end beside it, not the current folder's.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "shell/Plugin.h"
#include "support/CommandOutput.h"
#include "vm/debug/DebugSink.h"

namespace {

const std::string fixtures = std::string(GORVAX_BINARY_DIR) + "/plugin-fixture";

// The probe's output, run with folder as the current folder.
std::string runProbe(const std::string& probe, const std::string& folder)
{
    return commandOutput("cd '" + folder + "' && '" + probe + "' 2>&1");
}

TEST(PluginLoader, TakesTheCopyBesideTheExecutableOnly)
{
    const std::string output = runProbe(fixtures + "/plugin_probe", fixtures + "/decoy");
    EXPECT_EQ(output, "plug-in: beside the executable\nsink: none\nloaded: yes\nafter unload: gone\n");
}

TEST(PluginLoader, LibraryWithoutTheExportStaysLoadedWithoutASink)
{
    const std::string output = runProbe(fixtures + "/no-export/plugin_probe", fixtures + "/decoy");
    EXPECT_EQ(output, "sink: none\nloaded: yes\nafter unload: gone\n");
}

TEST(PluginLoader, TheFrontEndBesideTheTestProgramNotTheCurrentFolders)
{
    // This program's folder holds the project's own front-end (the build puts it beside the
    // engine); the decoy in the current folder hands out no sink.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(fixtures + "/decoy");
    CDebugSink* sink = loadDravePlugin(".\\");
    ASSERT_NE(sink, nullptr);
    EXPECT_TRUE(isDravePluginLoaded());
    sink->release();
    unloadDravePlugin();
    EXPECT_FALSE(isDravePluginLoaded());
    std::filesystem::current_path(previous);
    EXPECT_EQ(executableDirectory(), std::string(GORVAX_BINARY_DIR) + "/");
}

}

// The "engine" build preset (the README's first command) configures on a machine that has none of
// the libraries only the tests and benchmarks use: a test-only dependency required outside the
// BUILD_TESTING and GORVAX_BENCH guards would make a user's first build fail.
#include <gtest/gtest.h>

#include <string>

#include "support/CommandOutput.h"
#include "support/FileTestKit.h"

namespace {

TEST(EnginePreset, ConfiguresWithoutTheTestLibraries)
{
    const std::string folder = makeTestFolder();
    const std::string output = commandOutput("cd '" + std::string(GORVAX_SOURCE_DIR) + "' && cmake --preset engine -B '"
        + folder + "/build' -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_GEOS=ON"
        + " -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON 2>&1; echo \"status $?\"");
    EXPECT_TRUE(output.ends_with("\nstatus 0\n")) << output;
}

}

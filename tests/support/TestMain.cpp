// Entry point of every test program: a private home for the user folders (so no test touches the
// developer's own files) and headless SDL drivers, then GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string makePrivateHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "gorvax-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    std::string home = makePrivateHome();
    for (const char* sub : { "data", "config", "runtime", "home" })
        std::filesystem::create_directories(home + "/" + sub);
    setenv("HOME", (home + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
    setenv("TMPDIR", (home + "/runtime").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    int status = RUN_ALL_TESTS();
    // Also after only listing the tests, which runs no environment's tear-down.
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}

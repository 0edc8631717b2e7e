// A title run by the engine executable on a private X server: the window system opens the default
// 800 × 600 window, the performance bar writes its statistics into the title, a screenshot of the
// screen is kept in the build's artifacts folder, and closing the window ends the program with
// status 0 after its unboot()V. The bundled sample title does the same and leaves its own
// screenshot.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/EngineProcess.h"
#include "support/XvfbServer.h"

namespace {

// A title whose clock thread runs until the program ends, saying so in its first frame (its first
// slice runs during the boot, before the window opens); unboot()V says goodbye.
const char* const kTitleSource = R"(
.class xt
.method clock()V script static
  breakhere
  push_string "xt: first frame"
  debugprint
next:
  breakhere
  jump next
  end
.method unboot()V script static
  push_string "xt: unboot"
  debugprint
  end
.method boot()V script static
  start_static 1 clock()V
  end
)";

const char* const kSettings = "[Video]\r\nDevice=GDI\r\n[Debug]\r\nPerformanceData=1\r\n";

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// A title's environment on the X server: SDL's X11 driver, and no leak report at its exit (see
// above).
const std::vector<std::pair<std::string, std::string>> kOnTheXServer = { { "SDL_VIDEODRIVER", "x11" },
    { "ASAN_OPTIONS", "detect_leaks=0" } };

// The id of the title's window once the title has printed marker from a frame (SDL may replace the
// first window it makes while it sets up the window's surface, so a window seen earlier can go);
// empty when none appeared within 20 seconds.
std::string windowOf(pid_t pid, const std::string& folder, const std::string& marker)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (errorOutputSoFar(folder).find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return trimmed(commandOutput("timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
}

TEST(TitleWindowX11, OpensShowsThePerformanceBarAndQuitsWhenClosed)
{
    XvfbServer server;
    ASSERT_TRUE(server.start()) << server.error();
    ASSERT_FALSE(commandOutput("command -v xdotool").empty()) << "xdotool is not installed";
    const std::string folder = makeTitleFolder("xt", titleLumps("xt", kSettings, kTitleSource));
    const EngineRun run = runTitle(folder, "xt", {}, [](pid_t pid, const std::string& titleFolder) {
        const std::string window = windowOf(pid, titleFolder, "xt: first frame");
        ASSERT_FALSE(window.empty()) << "no window appeared";
        EXPECT_NE(commandOutput("xdotool getwindowgeometry " + window).find("Geometry: 800x600"), std::string::npos);

        std::string title;
        for (int attempt = 0; attempt < 100 && title.rfind("Time left:", 0) != 0; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            title = trimmed(commandOutput("xdotool getwindowname " + window));
        }
        EXPECT_EQ(title.rfind("Time left:", 0), 0u) << title;
        EXPECT_NE(title.find("Sound CPU:"), std::string::npos) << title;

        const std::string artifacts = std::string(GORVAX_BINARY_DIR) + "/artifacts";
        std::filesystem::create_directories(artifacts);
        const std::string screenshot = artifacts + "/title-window.png";
        commandOutput("import -window root '" + screenshot + "' 2>&1");
        EXPECT_TRUE(std::filesystem::exists(screenshot));
        // The gauges' blue frame line at (40, 15) of the window.
        const std::string pixel = commandOutput("import -window " + window + " -depth 8 -crop 1x1+40+15 txt:- 2>/dev/null");
        EXPECT_NE(pixel.find("#0000FF"), std::string::npos) << pixel;

        ASSERT_TRUE(askWindowToClose(std::stoul(window)));
    }, 20, kOnTheXServer);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.errorOutput.find("xt: unboot"), std::string::npos) << run.errorOutput;
}

TEST(TitleWindowX11, TheSampleTitleRunsUntilItsWindowIsClosed)
{
    XvfbServer server;
    ASSERT_TRUE(server.start()) << server.error();
    const std::string sample = std::string(GORVAX_BINARY_DIR) + "/samples/hello/hello-000000.pan";
    ASSERT_TRUE(std::filesystem::exists(sample)) << "build the sample_hello target";
    const std::string folder = makeTitleFolder("hello", {});
    std::filesystem::copy_file(sample, folder + "/hello-000000.pan");
    const EngineRun run = runTitle(folder, "hello", {}, [](pid_t pid, const std::string& titleFolder) {
        const std::string window = windowOf(pid, titleFolder, "hello: frame 2");
        ASSERT_FALSE(window.empty()) << "no window appeared";
        EXPECT_NE(commandOutput("xdotool getwindowgeometry " + window).find("Geometry: 800x600"), std::string::npos);
        // Past the frames a headless run would take: without an argument the title keeps running.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (errorOutputSoFar(titleFolder).find("hello: frame 5") == std::string::npos
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);

        const std::string artifacts = std::string(GORVAX_BINARY_DIR) + "/artifacts";
        std::filesystem::create_directories(artifacts);
        const std::string screenshot = artifacts + "/sample-hello-window.png";
        commandOutput("import -window root '" + screenshot + "' 2>&1");
        EXPECT_TRUE(std::filesystem::exists(screenshot));

        ASSERT_TRUE(askWindowToClose(std::stoul(window)));
    }, 20, kOnTheXServer);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.errorOutput.find("hello: frame 5"), std::string::npos) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("hello: unboot"), std::string::npos) << run.errorOutput;
}

}

// A title run by the engine executable on a private X server: the window system opens the default
// 800 × 600 window, the performance bar writes its statistics into the title, a screenshot of the
// screen is kept in the build's artifacts folder, and closing the window ends the program with
// status 0 after its unboot()V. The bundled sample title opens its window through the Window
// natives, centred on the screen, shows its archive's picture in the background, leaves its own
// screenshot, and its wheels turn on for ever (past the 255 loops a zero-extended -1 would give).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/EngineProcess.h"
#include "support/FileTestKit.h"
#include "support/OwnedChild.h"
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
const std::vector<std::pair<std::string, std::string>> kOnTheXServer
    = { { "SDL_VIDEODRIVER", "x11" }, { "ASAN_OPTIONS", "detect_leaks=0" } };

// The id of the title's window once the title has printed marker from a frame (SDL may replace the
// first window it makes while it sets up the window's surface, so a window seen earlier can go);
// empty when none appeared.
std::string windowOf(pid_t pid, const std::string& folder, const std::string& marker)
{
    std::string window;
    waitFor([&] { return errorOutputSoFar(folder).find(marker) != std::string::npos || processHasEnded(pid); });
    waitFor([&] {
        window = trimmed(commandOutput("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
        return !window.empty() || processHasEnded(pid);
    });
    return window.substr(0, window.find('\n'));
}

// The colour of one pixel of a window as ImageMagick's import reads it ("#RRGGBB"-like text).
std::string pixelOf(const std::string& window, int x, int y)
{
    return commandOutput("import -window " + window + " -depth 8 -crop 1x1+" + std::to_string(x) + "+"
        + std::to_string(y) + " txt:- 2>/dev/null");
}

TEST(TitleWindowX11, OpensShowsThePerformanceBarAndQuitsWhenClosed)
{
    XvfbServer server;
    ASSERT_TRUE(server.start()) << server.error();
    ASSERT_FALSE(commandOutput("command -v xdotool").empty()) << "xdotool is not installed";
    const std::string folder = makeTitleFolder("xt", titleLumps("xt", kSettings, kTitleSource));
    const EngineRun run = runTitle(
        folder, "xt", {},
        [](pid_t pid, const std::string& titleFolder) {
            const std::string window = windowOf(pid, titleFolder, "xt: first frame");
            ASSERT_FALSE(window.empty()) << "no window appeared";
            EXPECT_NE(
                commandOutput("xdotool getwindowgeometry " + window).find("Geometry: 800x600"), std::string::npos);

            std::string title;
            EXPECT_TRUE(waitFor([&] {
                title = trimmed(commandOutput("xdotool getwindowname " + window));
                return title.rfind("Time left:", 0) == 0;
            })) << title;
            EXPECT_NE(title.find("Sound CPU:"), std::string::npos) << title;

            const std::string artifacts = std::string(GORVAX_BINARY_DIR) + "/artifacts";
            std::filesystem::create_directories(artifacts);
            const std::string screenshot = artifacts + "/title-window.png";
            commandOutput("import -window root '" + screenshot + "' 2>&1");
            EXPECT_TRUE(std::filesystem::exists(screenshot));
            // The gauges' blue frame line at (40, 15) of the window, once a frame has reached the screen.
            std::string pixel;
            EXPECT_TRUE(waitFor([&] {
                pixel = pixelOf(window, 40, 15);
                return pixel.find("#0000FF") != std::string::npos;
            })) << pixel;

            ASSERT_TRUE(askWindowToClose(std::stoul(window)));
        },
        int(kPeerPatience.count()), kOnTheXServer);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.errorOutput.find("xt: unboot"), std::string::npos) << run.errorOutput;
}

TEST(TitleWindowX11, TheSampleTitleRunsUntilItsWindowIsClosed)
{
    XvfbServer server;
    ASSERT_TRUE(server.start()) << server.error();
    const std::string folder = makeSampleTitleFolder();
    ASSERT_FALSE(folder.empty());
    const EngineRun run = runTitle(
        folder, "hello", {},
        [](pid_t pid, const std::string& titleFolder) {
            const std::string window = windowOf(pid, titleFolder, "hello: frame 2");
            ASSERT_FALSE(window.empty()) << "no window appeared";
            EXPECT_NE(
                commandOutput("xdotool getwindowgeometry " + window).find("Geometry: 800x600"), std::string::npos);
            // The picture (a 320 × 120 gradient whose middle is about #8A673F) in the top-left corner,
            // in the screen's 5 bits per colour.
            const std::string middle
                = commandOutput("import -window " + window + " -depth 8 -crop 1x1+160+60 txt:- 2>/dev/null");
            unsigned r = 0, g = 0, b = 0;
            const size_t hash = middle.rfind('#');
            ASSERT_NE(hash, std::string::npos) << middle;
            ASSERT_EQ(std::sscanf(middle.c_str() + hash, "#%2x%2x%2x", &r, &g, &b), 3) << middle;
            EXPECT_NEAR(int(r >> 3), 0x8A >> 3, 1) << middle;
            EXPECT_NEAR(int(g >> 3), 0x67 >> 3, 1) << middle;
            EXPECT_NEAR(int(b >> 3), 0x3F >> 3, 1) << middle;
            // Past the frames a headless run would take: without an argument the title keeps running.
            EXPECT_TRUE(
                waitFor([&] { return errorOutputSoFar(titleFolder).find("hello: frame 5") != std::string::npos; }));
            int status = 0;
            EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);

            const std::string artifacts = std::string(GORVAX_BINARY_DIR) + "/artifacts";
            std::filesystem::create_directories(artifacts);
            const std::string screenshot = artifacts + "/sample-hello-window.png";
            commandOutput("import -window root '" + screenshot + "' 2>&1");
            EXPECT_TRUE(std::filesystem::exists(screenshot));

            ASSERT_TRUE(askWindowToClose(std::stoul(window)));
        },
        int(kPeerPatience.count()), kOnTheXServer);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.errorOutput.find("hello: frame 5"), std::string::npos) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("hello: unboot"), std::string::npos) << run.errorOutput;
}

// The last part of a long text, for failure messages.
std::string endOf(const std::string& text)
{
    return text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
}

// The hash of a rectangle of a window's pixels, as ImageMagick's import reads them.
std::string pixelsHash(const std::string& window, int x, int y, int width, int height)
{
    return commandOutput("import -window " + window + " -crop " + std::to_string(width) + "x" + std::to_string(height)
        + "+" + std::to_string(x) + "+" + std::to_string(y) + " -depth 8 rgb:- 2>/dev/null | md5sum");
}

TEST(TitleWindowX11, TheSampleWindowIsCentredAndItsWheelsTurnPastTwoThousandFrames)
{
    XvfbServer server;
    ASSERT_TRUE(server.start()) << server.error();
    const std::string folder = makeSampleTitleFolder();
    ASSERT_FALSE(folder.empty());
    // The user's settings make the engine trace every frame's number.
    std::filesystem::create_directories(folder + "/data/Pelorin/hello");
    writeHostFile(folder + "/data/Pelorin/hello/hello.ini", "[debug]\r\nShowFrameNumber=1\r\n");
    // A wheel is 8 cels; a loop count of 255 would stop it after frame 2040.
    const int pastTheLoops = 255 * 8 + 10;
    const EngineRun run = runTitle(
        folder, "hello", {},
        [&](pid_t pid, const std::string& titleFolder) {
            const std::string window = windowOf(pid, titleFolder, "hello: frame 2");
            ASSERT_FALSE(window.empty()) << "no window appeared";
            const std::string geometry = commandOutput("xdotool getwindowgeometry " + window);
            int screenWidth = 0, screenHeight = 0, x = 0, y = 0;
            ASSERT_EQ(std::sscanf(commandOutput("xdotool getdisplaygeometry").c_str(), "%d %d", &screenWidth, &screenHeight), 2);
            const size_t position = geometry.find("Position: ");
            ASSERT_NE(position, std::string::npos) << geometry;
            ASSERT_EQ(std::sscanf(geometry.c_str() + position, "Position: %d,%d", &x, &y), 2) << geometry;
            EXPECT_EQ(x, (screenWidth - 800) / 2) << geometry;
            EXPECT_EQ(y, (screenHeight - 600) / 2) << geometry;

            const std::string frameLine = "Frame number " + std::to_string(pastTheLoops) + " ";
            ASSERT_TRUE(waitFor([&] {
                return errorOutputSoFar(titleFolder).find(frameLine) != std::string::npos || processHasEnded(pid);
            }, std::chrono::minutes(5)));
            ASSERT_FALSE(processHasEnded(pid)) << endOf(errorOutputSoFar(titleFolder));
            // The turning wheel (48 × 48 at (560, 300), with the ball on its spoke) and the blended one
            // at (300, 60): a later look sees different pixels while they turn, however slowly the
            // frames come.
            for (const auto& [left, top] : { std::pair { 520, 260 }, std::pair { 260, 20 } }) {
                SCOPED_TRACE("the wheel at " + std::to_string(left + 40) + ", " + std::to_string(top + 40));
                const std::string first = pixelsHash(window, left, top, 80, 80);
                EXPECT_TRUE(waitFor([&, x = left, y = top] { return pixelsHash(window, x, y, 80, 80) != first; }))
                    << "the wheel stands still";
            }
            ASSERT_TRUE(askWindowToClose(std::stoul(window)));
        },
        int(kPeerPatience.count()), kOnTheXServer);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.errorOutput.find("hello: unboot"), std::string::npos) << endOf(run.errorOutput);
}

}

// A title that loads a damaged JPEG and a damaged MP3: what the picture and sound libraries say
// about the damage goes to the engine's own reports, never on the terminal, and the title runs as
// it did, to its unboot()V; what another thread prints on standard error meanwhile stays its own.
// The files are made by cjpeg and lame and then damaged: the JPEG has stray bytes before its end
// marker, and one frame of the MP3 claims another sample rate.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/LumpKind.h"
#include "support/CommandOutput.h"
#include "support/EngineProcess.h"
#include "support/FileTestKit.h"
#include "support/RecordingLogger.h"
#include "support/SoundKit.h"

namespace {

const char* const kTitle = R"(
.class t
.static picture INT32 0
.static sound INT32 0
.method load()V script static
  breakhere
  push_int8 20
  push_int8 0
  push_int8 0
  syscall 100002
  pop_static picture
  push_string "t: picture opened "
  push_static picture
  push_int8 0
  neq_int
  itos
  add_str
  debugprint
  push_static picture
  syscall 100031
  syscall 80001
  pop_static sound
  push_static sound
  push_int8 21
  syscall 80003
  push_string "t: sound length "
  push_static sound
  syscall 80017
  itos
  add_str
  debugprint
  push_static sound
  syscall 80002
  push_int8 0
  quit
  end
.method unboot()V script static
  push_string "t: unboot"
  debugprint
  end
.method boot()V script static
  start_static 1 load()V
  end
)";

const char* const kSettings = "[Video]\r\nDevice=GDI\r\nDisplayWidth=320\r\nDisplayHeight=240\r\n";

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return { text.begin(), text.end() };
}

// A 64 x 48 colour gradient through cjpeg, with 32 stray bytes put in before its end marker.
std::string damagedJpeg(const std::string& folder)
{
    std::string picture = "P6\n64 48\n255\n";
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x)
            picture += { char(x * 4), char(y * 5), char((x + y) * 2) };
    }
    writeHostFile(folder + "/gradient.ppm", picture);
    std::string jpeg = commandOutput("cjpeg -quality 80 '" + folder + "/gradient.ppm'");
    EXPECT_TRUE(jpeg.ends_with("\xFF\xD9")) << jpeg.size();
    jpeg.insert(jpeg.size() - 2, std::string(32, '\x5A'));
    return jpeg;
}

// Half a second of a tone through lame (MPEG-1 layer III at 44100 Hz), its tenth frame's header
// changed to 32000 Hz.
std::string damagedMp3(const std::string& folder)
{
    const std::string wav = folder + "/tone.wav";
    EXPECT_EQ(commandOutput("sox -n -r 44100 -c 1 -b 16 '" + wav + "' synth 0.5 sine 440 && echo made"), "made\n");
    std::string mp3 = commandOutput("lame --quiet -b 64 '" + wav + "' -");
    static const int kBitrates[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
    size_t at = 0;
    for (int frame = 0; frame < 9; ++frame) {
        if (at + 4 > mp3.size() || uint8_t(mp3[at]) != 0xFF || (uint8_t(mp3[at + 1]) & 0xFE) != 0xFA) {
            ADD_FAILURE() << "no MPEG-1 layer III frame at byte " << at;
            return mp3;
        }
        const auto third = uint8_t(mp3[at + 2]);
        const int bitrateIndex = third >> 4;
        EXPECT_EQ((third >> 2) & 3, 0) << "44100 Hz";
        at += size_t(144 * kBitrates[bitrateIndex] * 1000 / 44100 + ((third >> 1) & 1));
    }
    EXPECT_LT(at + 4, mp3.size());
    mp3[at + 2] = char((uint8_t(mp3[at + 2]) & ~0x0C) | 2 << 2);
    return mp3;
}

TEST(LibraryMessages, DamagedPicturesAndSoundsLeaveTheTerminalToTheTitle)
{
    const std::string work = makeTestFolder();
    const std::string jpeg = damagedJpeg(work);
    // What the JPEG library says about the damage, as djpeg shows it.
    writeHostFile(work + "/damaged.jpg", jpeg);
    const std::vector<std::string> jpegMessages
        = outputLines(commandOutput("djpeg '" + work + "/damaged.jpg' 2>&1 >/dev/null"));
    ASSERT_FALSE(jpegMessages.empty()) << "djpeg finds no damage";

    std::vector<PanLumpInput> lumps = titleLumps("t", kSettings, kTitle);
    lumps.push_back({ 20, 9, "damaged.jpg", bytesOf(jpeg) });
    lumps.push_back({ 21, 7, "damaged.mp3", bytesOf(damagedMp3(work)) });
    const std::string folder = makeTitleFolder("t", lumps);
    const EngineRun run = runTitle(folder, "t", {});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    const std::string& out = run.errorOutput;
    EXPECT_NE(out.find("t: picture opened 1\n"), std::string::npos) << out;
    const size_t length = out.find("t: sound length ");
    ASSERT_NE(length, std::string::npos) << out;
    EXPECT_GT(std::stoi(out.substr(length + 16)), 0) << out;
    EXPECT_NE(out.find("t: unboot\n"), std::string::npos) << out;

    for (const std::string& message : jpegMessages)
        EXPECT_EQ(out.find(message), std::string::npos) << message << "\n" << out;
    EXPECT_EQ(out.find("Unable to set up output format"), std::string::npos) << out;
    EXPECT_EQ(out.find("libmpg123"), std::string::npos) << out;
}

// Sounds open damaged MP3s as a title's do while another thread prints numbered lines on stdio's
// standard error: every line reaches standard error once and none becomes a warning, while the line
// libmpg123 prints about each MP3 still becomes a warning and stays off standard error.
TEST(LibraryMessages, AnotherThreadsLinesStayItsOwnWhileMp3sLoad)
{
    const std::string mp3 = damagedMp3(makeTestFolder());
    RecordingLogger logger;
    SoundKit kit;
    // At least this many loads, and on until the other thread has printed this many lines while an
    // MP3 loaded, however the machine schedules the two threads.
    constexpr int kLoads = 40;
    constexpr int kLinesWhileLoading = 100;
    constexpr int kMostLoads = 2000;
    std::atomic<bool> loading = false;
    std::atomic<bool> loaded = false;
    std::atomic<int> printed = 0;
    std::atomic<int> printedWhileLoading = 0;
    testing::internal::CaptureStderr();
    std::thread printer([&] {
        for (int line = 0; !loaded; ++line) {
            const bool whileLoading = loading;
            std::fprintf(stderr, "printer line %d\n", line);
            printed = line + 1;
            if (whileLoading && loading)
                ++printedWhileLoading;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    int loads = 0;
    for (; loads < kLoads || (printedWhileLoading < kLinesWhileLoading && loads < kMostLoads); ++loads) {
        loading = true;
        const auto sound = kit.open(mp3, LUMP_MP3);
        loading = false;
    }
    loaded = true;
    printer.join();
    const std::string out = testing::internal::GetCapturedStderr();

    EXPECT_GE(printedWhileLoading, kLinesWhileLoading);
    std::map<int, int> seen;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("printer line "))
            ++seen[std::stoi(line.substr(13))];
    }
    EXPECT_EQ(int(seen.size()), printed.load());
    for (const auto& [number, times] : seen)
        EXPECT_EQ(times, 1) << "printer line " << number;

    int libraryLines = 0;
    for (const RecordingLogger::Report& report : logger.reports) {
        EXPECT_EQ(report.text.find("printer line"), std::string::npos) << report.text;
        libraryLines += report.text.starts_with("libmpg123: ")
            && report.text.find("Unable to set up output format") != std::string::npos;
    }
    EXPECT_EQ(libraryLines, loads);
    EXPECT_EQ(out.find("Unable to set up output format"), std::string::npos);
}

}

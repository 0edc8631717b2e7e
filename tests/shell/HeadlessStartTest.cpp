// The sample title started by hand on a machine with neither a display nor a sound device, and no
// SDL driver chosen by the user: the engine goes headless by itself (SDL's dummy video driver, said
// once on standard error), runs silent instead of ending on "Device not opened" (said once on
// standard error too, "Sound disabled - ...") and otherwise as usual: it reaches its frame count,
// its unboot()V runs and it exits 0, and it never maps a GPU driver. Standard error holds those two
// lines and the title's own, nothing of the sound libraries: not the lines ALSA writes for every
// configuration step that finds no card, nor the failed open that sndio's ALSA back end prints.
// The test takes the sound away itself, so it holds on machines that have sound: an empty runtime
// folder (no PipeWire or PulseAudio socket), a PulseAudio server that does not exist, an empty ALSA
// configuration (no card or PCM is defined), sndio sent past any sndio server straight to the ALSA
// device rsnd/0 stands for, and other output device names that do not exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/CommandOutput.h"
#include "support/EngineProcess.h"
#include "support/FileTestKit.h"
#include "support/OwnedChild.h"

namespace {

// The file names of the libraries a process has mapped (empty once it has ended).
std::set<std::string> mappedLibraries(pid_t pid)
{
    std::set<std::string> names;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.rfind('/');
        if (slash != std::string::npos && line.find(" /") != std::string::npos)
            names.insert(line.substr(slash + 1));
    }
    return names;
}

bool isGpuLibrary(const std::string& name)
{
    return name.starts_with("libGL") || name.starts_with("libEGL") || name.starts_with("libLLVM")
        || name.ends_with("_dri.so");
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(HeadlessStart, TheSampleRunsWithoutADisplayOrASoundDevice)
{
    const std::string folder = makeSampleTitleFolder();
    ASSERT_FALSE(folder.empty());
    writeHostFile(folder + "/empty-alsa.conf", "");
    // sndio's ALSA back end attaches a new ALSA output to standard error at every open and never
    // frees it: its leak, which the sanitizer build would otherwise count as the engine's.
    writeHostFile(folder + "/sndio-leak.supp", "leak:snd_output_stdio_attach\n");
    const std::vector<std::pair<std::string, std::string>> nothingToShowOrPlayOn {
        { "DISPLAY", "" },
        { "WAYLAND_DISPLAY", "" },
        { "SDL_VIDEODRIVER", "" },
        { "SDL_AUDIODRIVER", "" },
        { "PIPEWIRE_RUNTIME_DIR", "" },
        { "PIPEWIRE_REMOTE", "" },
        { "PULSE_SERVER", "unix:" + folder + "/no-pulse-server" },
        { "ALSA_CONFIG_PATH", folder + "/empty-alsa.conf" },
        { "AUDIODEV", folder + "/no-sound-device" },
        { "AUDIODEVICE", "rsnd/0" },
        { "JACK_NO_START_SERVER", "1" },
        { "JACK_DEFAULT_SERVER", "no-jack-server" },
        { "LSAN_OPTIONS", "suppressions=" + folder + "/sndio-leak.supp:print_suppressions=0" },
    };

    std::set<std::string> libraries;
    bool sawItRunning = false;
    const EngineRun run = runTitle(
        folder, "hello", { "120" },
        [&](pid_t pid, const std::string& titleFolder) {
            // Until it ends: what it maps while it shows frames, its window and sound started.
            waitFor([&] {
                const bool framesShown = errorOutputSoFar(titleFolder).find("hello: frame 2") != std::string::npos;
                const std::set<std::string> now = mappedLibraries(pid);
                libraries.insert(now.begin(), now.end());
                sawItRunning = sawItRunning || (framesShown && !now.empty());
                return processHasEnded(pid);
            });
        },
        int(kPeerPatience.count()), nothingToShowOrPlayOn);

    ASSERT_FALSE(run.timedOut) << run.errorOutput;
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(countOf(run.errorOutput, "Running headless"), 1u) << run.errorOutput;
    EXPECT_EQ(countOf(run.errorOutput, "Sound disabled - unable to find SDL audio ("), 1u) << run.errorOutput;
    for (const std::string& line : outputLines(run.errorOutput)) {
        EXPECT_TRUE(line.starts_with("Running headless") || line.starts_with("Sound disabled - ")
            || line.starts_with("hello: ") || line == "Using assets in pan file mode")
            << line;
    }
    EXPECT_EQ(run.errorOutput.find("Device not opened"), std::string::npos) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("hello: quitting\n"), std::string::npos) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("hello: unboot\n"), std::string::npos) << run.errorOutput;

    EXPECT_TRUE(sawItRunning) << "its mapped libraries were never read while it showed frames";
    for (const std::string& library : libraries)
        EXPECT_FALSE(isGpuLibrary(library)) << library << " was mapped";
}

}

// A title plays sounds through the Sound natives on SDL's disk audio driver, which writes what the
// device plays to a file: the file holds each sound in full, in the order and at the places the
// title chose. The title plays a low tone twice, then a high tone that it pauses once 100 ms of it
// have played, the low tone once more while the high one waits, the rest of the high tone, and a
// resource sound (a chirp) once. It starts after its first frame, once the window system (and
// with it the sound system) is open. The sample title plays its chime, then loops its music.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "support/EngineProcess.h"
#include "support/SoundKit.h"
#include "wavtools/WavBuilder.h"

namespace {

constexpr int kRate = 22050;

const char* const kTitle = R"(
.class t
.static low INT32 0
.static high INT32 0

.method play()V script static
  breakhere
  syscall 80001
  pop_static low
  push_static low
  push_int8 10
  syscall 80003
  push_string "t: low length "
  push_static low
  syscall 80017
  itos
  add_str
  debugprint
  push_static low
  push_int8 2
  syscall 80004
lowPlays:
  breakhere
  push_static low
  syscall 80008
  push_int8 2
  eq_int
  if_eq lowPlays
  syscall 80001
  pop_static high
  push_static high
  push_int8 11
  syscall 80003
  push_static high
  push_int8 1
  syscall 80004
highStarts:
  breakhere
  push_static high
  syscall 80016
  push_int8 100
  lt_int
  if_eq highStarts
  push_static high
  syscall 80005
  push_string "t: paused at "
  push_static high
  syscall 80016
  itos
  add_str
  debugprint
  push_static low
  push_int8 1
  syscall 80004
lowPlaysAgain:
  breakhere
  push_static low
  syscall 80008
  push_int8 2
  eq_int
  if_eq lowPlaysAgain
  push_static high
  syscall 80006
highPlays:
  breakhere
  push_static high
  syscall 80008
  push_int8 2
  eq_int
  if_eq highPlays
  push_int8 12
  push_int8 1
  syscall 80019
chirpPlays:
  breakhere
  push_int8 12
  syscall 80025
  push_int8 1
  neq_int
  if_eq chirpPlays
  push_static low
  syscall 80002
  push_static high
  syscall 80002
  push_string "t: done"
  debugprint
  push_int8 0
  quit
  end

.method boot()V script static
  start_static 1 play()V
  end
)";

const char* const kSettings = "[General]\r\nSoundOutputRate=22050\r\nSoundBitRate=16\r\nSoundChannels=2\r\n"
                              "[Video]\r\nDevice=GDI\r\nDisplayWidth=320\r\nDisplayHeight=240\r\n";

// Mono samples of a tone, and the same as the stereo frames of a centred sound at full volume.
struct Tone {
    Tone(double frequency, int frames, double amplitude)
        : samples(wavbuilder::sine16(frequency, kRate, uint32_t(frames), 1, amplitude))
    {
        for (int16_t v : samplesOf(samples))
            stereo.insert(stereo.end(), { v, v });
    }
    std::string samples;
    std::vector<int16_t> stereo;
};

PanLumpInput soundLump(uint32_t id, const Tone& tone)
{
    const std::string wav = wavbuilder::pcmWav(1, kRate, 16, tone.samples);
    return { id, 4, "sound" + std::to_string(id) + ".wav", std::vector<uint8_t>(wav.begin(), wav.end()) };
}

size_t locate(const std::vector<int16_t>& haystack, std::vector<int16_t>::const_iterator first,
    std::vector<int16_t>::const_iterator last, size_t from)
{
    const auto found = std::search(haystack.begin() + long(std::min(from, haystack.size())), haystack.end(), first, last);
    return found == haystack.end() ? std::string::npos : size_t(found - haystack.begin());
}

bool silentBetween(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    return std::all_of(samples.begin() + long(from), samples.begin() + long(to), [](int16_t v) { return v == 0; });
}

TEST(TitleSound, TheDiskDriverHoldsTheTitlesSoundsInOrder)
{
    const Tone low(300, kRate / 5, 0.3);
    const Tone high(1200, kRate / 2, 0.25);
    const Tone chirp(2400, kRate * 3 / 20, 0.2);
    std::vector<PanLumpInput> lumps = titleLumps("t", kSettings, kTitle);
    lumps.push_back(soundLump(10, low));
    lumps.push_back(soundLump(11, high));
    lumps.push_back(soundLump(12, chirp));
    const std::string folder = makeTitleFolder("t", lumps);
    const std::string output = folder + "/audio.raw";
    const EngineRun run = runTitle(folder, "t", {}, {}, 60, { { "SDL_AUDIODRIVER", "disk" }, { "SDL_DISKAUDIOFILE", output } });
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("t: low length 200"), std::string::npos) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("t: done"), std::string::npos) << run.errorOutput;

    const std::vector<int16_t> written = samplesOf(readFile(output));
    const auto lowAt = [&](size_t at) {
        return at + low.stereo.size() <= written.size()
            && std::equal(low.stereo.begin(), low.stereo.end(), written.begin() + long(at));
    };
    // The low tone twice, back to back, after silence.
    const size_t lowStart = locate(written, low.stereo.begin(), low.stereo.end(), 0);
    ASSERT_NE(lowStart, std::string::npos) << written.size() << " samples written";
    EXPECT_TRUE(silentBetween(written, 0, lowStart));
    EXPECT_TRUE(lowAt(lowStart + low.stereo.size()));
    const size_t lowEnd = lowStart + 2 * low.stereo.size();

    // The high tone in two pieces: the first at least 100 ms long, then the low tone once more
    // while it is paused, then the rest exactly where it stopped.
    const size_t highAt = locate(written, high.stereo.begin(), high.stereo.begin() + 2 * kRate / 10, lowEnd);
    ASSERT_NE(highAt, std::string::npos);
    EXPECT_TRUE(silentBetween(written, lowEnd, highAt));
    size_t played = 0;
    while (highAt + played < written.size() && played < high.stereo.size() && written[highAt + played] == high.stereo[played])
        ++played;
    played -= played % 2;
    ASSERT_LT(played, high.stereo.size()) << "the pause left no gap";
    EXPECT_GE(played, size_t(2 * kRate / 10));
    EXPECT_NE(run.errorOutput.find("t: paused at " + std::to_string(played / 2 * 1000 / kRate) + "\n"), std::string::npos)
        << "the position the title read after pausing is where the output stopped\n"
        << run.errorOutput;
    const size_t againAt = locate(written, low.stereo.begin(), low.stereo.end(), highAt + played);
    ASSERT_NE(againAt, std::string::npos);
    EXPECT_TRUE(silentBetween(written, highAt + played, againAt));
    const size_t againEnd = againAt + low.stereo.size();
    const size_t restAt = locate(written, high.stereo.begin() + long(played), high.stereo.end(), againEnd);
    ASSERT_NE(restAt, std::string::npos);
    EXPECT_TRUE(silentBetween(written, againEnd, restAt));
    const size_t highEnd = restAt + high.stereo.size() - played;

    // The chirp once, after the high tone, and silence to the end.
    const size_t chirpAt = locate(written, chirp.stereo.begin(), chirp.stereo.end(), highEnd);
    ASSERT_NE(chirpAt, std::string::npos);
    EXPECT_TRUE(silentBetween(written, highEnd, chirpAt));
    EXPECT_TRUE(silentBetween(written, chirpAt + chirp.stereo.size(), written.size()));
}

// The 16-bit samples of a mono PCM file's data, as the stereo frames of a centred sound at full
// volume (the WAV files sample_sounds writes have a 44-byte header).
std::vector<int16_t> stereoOfWav(const std::string& path)
{
    std::vector<int16_t> stereo;
    for (int16_t v : samplesOf(readFile(path).substr(44)))
        stereo.insert(stereo.end(), { v, v });
    return stereo;
}

TEST(TitleSound, TheSampleTitlePlaysItsChimeThenLoopsItsMusic)
{
    const std::string sample = std::string(GORVAX_BINARY_DIR) + "/samples/hello/";
    ASSERT_TRUE(std::filesystem::exists(sample + "hello-000000.pan")) << "build the sample_hello target";
    const std::vector<int16_t> chime = stereoOfWav(sample + "chime.wav");
    const std::vector<int16_t> music = stereoOfWav(sample + "music.wav");
    ASSERT_FALSE(chime.empty());
    ASSERT_FALSE(music.empty());

    const std::string folder = makeTitleFolder("hello", {});
    std::filesystem::copy_file(sample + "hello-000000.pan", folder + "/hello-000000.pan");
    const std::string output = folder + "/audio.raw";
    // The title plays until it is asked to end: once the output holds the chime and three whole
    // passes of the music (the disk driver runs faster than real time), or after 30 s.
    const auto musicStart = [&](const std::vector<int16_t>& written) {
        const size_t chimeAt = locate(written, chime.begin(), chime.end(), 0);
        return chimeAt == std::string::npos ? chimeAt : locate(written, music.begin(), music.end(), chimeAt + chime.size());
    };
    const EngineRun run = runTitle(
        folder, "hello", {},
        [&](pid_t pid, const std::string&) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::chrono::steady_clock::now() < deadline) {
                const std::vector<int16_t> written = samplesOf(readFile(output));
                const size_t musicAt = musicStart(written);
                if (musicAt != std::string::npos && musicAt + 3 * music.size() <= written.size())
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            kill(pid, SIGTERM);
        },
        60, { { "SDL_AUDIODRIVER", "disk" }, { "SDL_DISKAUDIOFILE", output }, { "SDL_DISKAUDIODELAY", "5" } });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("hello: unboot"), std::string::npos) << run.errorOutput;

    const std::vector<int16_t> written = samplesOf(readFile(output));
    const size_t chimeAt = locate(written, chime.begin(), chime.end(), 0);
    ASSERT_NE(chimeAt, std::string::npos) << written.size() << " samples written";
    EXPECT_TRUE(silentBetween(written, 0, chimeAt));
    const size_t musicAt = locate(written, music.begin(), music.end(), chimeAt + chime.size());
    ASSERT_NE(musicAt, std::string::npos);
    EXPECT_TRUE(silentBetween(written, chimeAt + chime.size(), musicAt));
    for (size_t pass = 1; pass < 3; ++pass) {
        const size_t at = musicAt + pass * music.size();
        ASSERT_LE(at + music.size(), written.size());
        EXPECT_TRUE(std::equal(music.begin(), music.end(), written.begin() + long(at))) << "pass " << pass;
    }
}

}

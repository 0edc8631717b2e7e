// The sound manager on a real SDL audio device: SDL's disk driver writes what the device plays to
// a file (with almost no delay between buffers, so the test runs faster than real time), and the
// file holds each sound played, in order, sample for sample.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "assets/LumpKind.h"
#include "foundation/IdRanges.h"
#include "sound/MilesSoundManager.h"
#include "support/SoundKit.h"
#include "wavtools/WavBuilder.h"

namespace {

// Waits (bounded) until the sound has finished on the audio thread.
bool finishes(PSound& sound)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sound.status() != SOUND_DONE) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Where needle starts in haystack at or after from; npos when it does not.
size_t locate(const std::vector<int16_t>& haystack, const std::vector<int16_t>& needle, size_t from)
{
    const auto found = std::search(
        haystack.begin() + long(std::min(from, haystack.size())), haystack.end(), needle.begin(), needle.end());
    return found == haystack.end() ? std::string::npos : size_t(found - haystack.begin());
}

TEST(SoundDevice, TheDiskDriverWritesWhatWasPlayed)
{
    const std::string output = temporaryPath("device.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    registerIdRange(4, 30000000, 39999999);
    installLumpKindHook(lumpKindHook);

    const std::string lowSamples = wavbuilder::sine16(500, 22050, 2205, 1, 0.4);
    const std::string highSamples = wavbuilder::sine16(2000, 22050, 1102, 1, 0.25);
    std::vector<int16_t> low, high;
    for (int16_t v : samplesOf(lowSamples))
        low.insert(low.end(), { v, v });
    for (int16_t v : samplesOf(highSamples))
        high.insert(high.end(), { v, v });
    {
        PMilesSoundManager manager;
        ASSERT_TRUE(manager.startup(nullptr, false, 22050, 16, 2)) << SDL_GetError();
        std::vector<uint8_t> lowWav, highWav;
        for (const auto& [bytes, samples] : { std::pair { &lowWav, &lowSamples }, { &highWav, &highSamples } }) {
            const std::string wav = wavbuilder::pcmWav(1, 22050, 16, *samples);
            bytes->assign(wav.begin(), wav.end());
        }
        CLump lowLump, highLump;
        for (const auto& [lump, bytes] : { std::pair { &lowLump, &lowWav }, { &highLump, &highWav } }) {
            lump->data = bytes->data();
            lump->size = uint32_t(bytes->size());
            lump->kind = LUMP_WAV;
        }
        std::unique_ptr<PSound> first(manager.createSound());
        std::unique_ptr<PSound> second(manager.createSound());
        ASSERT_TRUE(first->open(&lowLump));
        ASSERT_TRUE(second->open(&highLump));
        first->play(1);
        ASSERT_TRUE(finishes(*first));
        second->play(2);
        ASSERT_TRUE(finishes(*second));
        const int32_t load = manager.cpuPercent();
        EXPECT_GE(load, 0);
        EXPECT_LE(load, 100);
        manager.shutdown();
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    const std::vector<int16_t> written = samplesOf(readFile(output));
    const size_t lowAt = locate(written, low, 0);
    ASSERT_NE(lowAt, std::string::npos) << written.size() << " samples written";
    const size_t highAt = locate(written, high, lowAt + low.size());
    ASSERT_NE(highAt, std::string::npos);
    EXPECT_EQ(locate(written, high, highAt + high.size()), highAt + high.size())
        << "the second sound plays twice, back to back";
    const auto silent = [](int16_t v) { return v == 0; };
    EXPECT_TRUE(std::all_of(written.begin(), written.begin() + long(lowAt), silent));
    EXPECT_TRUE(std::all_of(written.begin() + long(lowAt + low.size()), written.begin() + long(highAt), silent));
    EXPECT_TRUE(std::all_of(written.begin() + long(highAt + 2 * high.size()), written.end(), silent));
}


// A title that quits stops its output without closing the device: the mixer must never run again,
// neither while the driver lives nor after it (which the device still names) is gone.
TEST(SoundDevice, OutputStoppedForExitNeverMixesAgain)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    registerIdRange(4, 30000000, 39999999);
    installLumpKindHook(lumpKindHook);
    const std::string wav = wavbuilder::pcmWav(1, 22050, 16, wavbuilder::sine16(440, 22050, 22050, 1, 0.3));
    std::vector<uint8_t> bytes(wav.begin(), wav.end());
    CLump lump;
    lump.data = bytes.data();
    lump.size = uint32_t(bytes.size());
    lump.kind = LUMP_WAV;
    auto manager = std::make_unique<PMilesSoundManager>();
    ASSERT_TRUE(manager->startup(nullptr, false, 22050, 16, 2)) << SDL_GetError();
    std::unique_ptr<PSound> sound(manager->createSound());
    ASSERT_TRUE(sound->open(&lump));
    sound->play(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sound->getPosition() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GT(sound->getPosition(), 0) << "the device never mixed";

    manager->stopForExit();
    const int32_t stoppedAt = sound->getPosition();
    // Several buffers of 512 frames at 22050 Hz.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(sound->getPosition(), stoppedAt);
    // The last holders of the driver go; a fill now would read freed memory.
    manager.reset();
    sound.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    // What the process's end does: SDL closes the device that was left open.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}

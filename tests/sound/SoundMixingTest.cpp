// What the mixer does to the samples it plays: volume and pan per channel, loop counts and the end
// status, saturation of the sum, 8-bit and mono output.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "assets/LumpKind.h"
#include "sound/MilesSoundManager.h"
#include "sound/SoundDriver.h"
#include "support/SoundKit.h"
#include "wavtools/WavBuilder.h"

namespace {

// Root mean square of one channel of interleaved samples: start at the channel index and step by
// the channel count, so channel 1 of stereo reads samples 1, 3, 5 and so on.
double rms(const std::vector<int16_t>& samples, int channel, int channels)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = size_t(channel); i < samples.size(); i += size_t(channels), ++n)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(n));
}

TEST(SoundMixing, VolumeAndPanPerChannel)
{
    struct Case {
        int32_t volume;
        int32_t pan;
    };
    const Case cases[] = { { 100, 0 }, { 100, 50 }, { 100, 51 }, { 100, 75 }, { 100, 100 }, { 50, 25 }, { 10, 50 },
        { 0, 50 }, { 150, 50 }, { -20, 50 }, { 100, -40 }, { 100, 400 } };
    // 441 Hz at 22050 Hz is 50 samples a period, so one second holds exactly 441 periods and its
    // RMS does not depend on where a render begins.
    const std::string tone = wavbuilder::pcmWav(1, 22050, 16, wavbuilder::sine16(441, 22050, 22050, 1, 0.5));
    SoundKit kit(22050, 16, 2);
    auto sound = kit.open(tone, LUMP_WAV);
    ASSERT_NE(sound, nullptr);
    sound->play(0);
    // The first second, at the volume and pan the sound opened with, is the reference every case
    // is scaled from.
    const double full = rms(kit.render(22050), 0, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        sound->setVolume(c.volume);
        sound->setPan(c.pan);
        // What the library scale stores, clamped when mixed; the balance keeps the centre at unity.
        const double level = std::clamp(toLibraryScale(c.volume), 0, 127) / 127.0;
        const int32_t pan = std::clamp(toLibraryScale(c.pan), 0, 127);
        // Only one side is lowered: below 64 the right falls linearly to 0 at pan 0, above 64 the
        // left falls to 0 at 127.
        const double left = pan <= 64 ? 1.0 : (127 - pan) / 63.0;
        const double right = pan >= 64 ? 1.0 : pan / 64.0;
        const std::vector<int16_t> out = kit.render(22050);
        // The tolerance is one sample unit plus 0.2% of the reference.
        EXPECT_NEAR(rms(out, 0, 2), full * level * left, 1.0 + full * 0.002);
        EXPECT_NEAR(rms(out, 1, 2), full * level * right, 1.0 + full * 0.002);
    }
}

TEST(SoundMixing, LoopCountsAndTheEndStatus)
{
    // A ramp of 100 samples from -5000 to 4900 in steps of 100; at 8000 Hz into an 8000 Hz mono
    // output one pass is exactly 100 output samples, and the 1000 rendered hold up to ten passes.
    std::string samples;
    for (int i = 0; i < 100; ++i)
        samples += wavbuilder::u16(uint16_t(int16_t(i * 100 - 5000)));
    const std::string wav = wavbuilder::pcmWav(1, 8000, 16, samples);
    const std::vector<int16_t> once = samplesOf(samples);

    struct Case {
        int32_t loops;
        int passes; // -1: still playing after many
    };
    // 1 and 3 play that many passes, a negative count plays once, and 0 loops without end, still
    // playing after ten passes with loopCount reading 0.
    for (const Case c : { Case { 1, 1 }, Case { 3, 3 }, Case { -2, 1 }, Case { 0, -1 } }) {
        SCOPED_TRACE(testing::Message() << "loops " << c.loops);
        SoundKit kit(8000, 16, 1);
        auto sound = kit.open(wav, LUMP_WAV);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->status(), SOUND_DONE) << "opened, not started";
        sound->play(c.loops);
        EXPECT_EQ(sound->status(), SOUND_PLAYING);
        EXPECT_EQ(sound->loopCount(), c.loops);
        const std::vector<int16_t> out = kit.render(1000);
        const int passes = c.passes < 0 ? 10 : c.passes;
        for (int pass = 0; pass < passes; ++pass)
            EXPECT_TRUE(std::equal(once.begin(), once.end(), out.begin() + pass * 100)) << "pass " << pass;
        if (c.passes < 0) {
            EXPECT_EQ(sound->status(), SOUND_PLAYING);
            EXPECT_EQ(sound->loopCount(), 0);
        } else {
            // After the last pass the output is silent and the position sits at the length.
            EXPECT_TRUE(std::all_of(out.begin() + passes * 100, out.end(), [](int16_t v) { return v == 0; }));
            EXPECT_EQ(sound->status(), SOUND_DONE);
            EXPECT_EQ(sound->msPosition(), sound->msLength());
        }
        // 250 samples is two and a half passes, so the count has dropped by one per finished pass,
        // from 3 to 1.
        sound->play(3);
        kit.render(250);
        EXPECT_EQ(sound->loopCount(), 1) << "two passes of three done";
    }
}

TEST(SoundMixing, PauseResumeAndStop)
{
    const std::string wav = wavbuilder::pcmWav(1, 8000, 16, wavbuilder::sine16(400, 8000, 8000, 1, 0.5));
    SoundKit kit(8000, 16, 1);
    auto sound = kit.open(wav, LUMP_WAV);
    ASSERT_NE(sound, nullptr);
    sound->resume();
    EXPECT_EQ(sound->status(), SOUND_DONE) << "resume continues only a paused sound";
    sound->play(1);
    // 800 samples at 8000 Hz is 100 ms, the position checked after the pause.
    kit.render(800);
    sound->pause();
    EXPECT_EQ(sound->status(), SOUND_PAUSED);
    // A paused sound leaves the mixer: it is no longer counted, and the 400 samples rendered while
    // paused are silence and do not move its position.
    EXPECT_EQ(kit.manager.activeSoundCount(), 0);
    const std::vector<int16_t> silent = kit.render(400);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(sound->msPosition(), 100);
    sound->resume();
    EXPECT_EQ(kit.manager.activeSoundCount(), 1);
    const std::vector<int16_t> resumed = kit.render(8);
    // The resumed output continues at sample 800: past the WAV's 44-byte header and 800 samples of
    // 2 bytes lie the 8 samples (16 bytes) expected.
    const std::vector<int16_t> expected = samplesOf(wav.substr(44 + 800 * 2, 16));
    EXPECT_EQ(resumed, expected);
    sound->stop();
    EXPECT_EQ(sound->status(), SOUND_DONE);
    EXPECT_EQ(kit.manager.activeSoundCount(), 0);
}

TEST(SoundMixing, SumsSaturateAndOtherOutputFormats)
{
    // 1000 silent samples (2000 zero bytes), then 1000 samples alternating between the 16-bit
    // maximum and minimum.
    const std::string loud = wavbuilder::pcmWav(
        1, 8000, 16, std::string(2000, '\0') + [] {
            std::string s;
            for (int i = 0; i < 1000; ++i)
                s += wavbuilder::u16(i % 2 ? 0x8000 : 0x7FFF);
            return s;
        }());
    {
        SoundKit kit(8000, 16, 1);
        std::vector<std::unique_ptr<PSound>> voices;
        for (int i = 0; i < 4; ++i) {
            voices.push_back(kit.open(loud, LUMP_WAV));
            voices.back()->play(1);
        }
        // Four voices play the same sound in step, so sample 1000 sums to four times 32767 and
        // sample 1001 to four times -32768; both are held at the 16-bit limits.
        const std::vector<int16_t> out = kit.render(2000);
        EXPECT_EQ(out[1000], 32767);
        EXPECT_EQ(out[1001], -32768);
    }

    // 8-bit unsigned mono output of an 8-bit stereo sound: the channels' mean, back to 8 bits.
    SoundKit eight(8000, 8, 1);
    const std::string stereo8
        = wavbuilder::pcmWav(2, 8000, 8, std::string("\x80\x80\xC0\x40\xFF\xFF\x00\x00\xA0\x80", 10));
    auto sound = eight.open(stereo8, LUMP_WAV);
    ASSERT_NE(sound, nullptr);
    sound->play(1);
    std::vector<uint8_t> bytes(6);
    // The driver's mixer is rendered into bytes directly, since kit.render gives 16-bit samples
    // and this output is 8-bit.
    eight.manager.driver()->mixer().render(bytes.data(), 6);
    // The sound has five frames, so the sixth byte lies past its end and reads 0x80, the unsigned
    // 8-bit centre; the last frame, 0xA0 and 0x80, averages to 0x90.
    EXPECT_EQ(bytes, (std::vector<uint8_t> { 0x80, 0x80, 0xFF, 0x00, 0x90, 0x80 }));
}

}

// The mixer rendered offline against standard tools: decoding equals sox's (PCM and IMA ADPCM WAV)
// and ffmpeg's (MS ADPCM WAV, and MP3 gapless), the playback rate moves the frequency sox measures, lengths and
// positions agree with soxi and with ffmpeg's sample counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/LumpKind.h"
#include "support/CommandOutput.h"
#include "support/SoundKit.h"

namespace {

// A file made by a shell command; the test fails when the tool does.
std::string made(const std::string& name, const std::string& commandLine)
{
    // The command line must write to this same temporaryPath(name), because made passes the path
    // only back to the caller and never to the command; every caller builds the command with that
    // path.
    const std::string path = temporaryPath(name);
    // A failing tool only adds a non-fatal failure, so the path is still returned and the caller's
    // later ASSERT on the decoded or opened data stops the case.
    EXPECT_TRUE(runCommand(commandLine + " >/dev/null 2>&1")) << commandLine;
    return path;
}

std::vector<int16_t> soxDecoded(const std::string& path)
{
    // The raw output has no header: signed 16-bit samples interleaved in the file's channel order,
    // turned into values by samplesOf.
    return samplesOf(commandOutput("sox '" + path + "' -t raw -e signed-integer -b 16 - 2>/dev/null"));
}

std::vector<int16_t> ffmpegDecoded(const std::string& path)
{
    // s16le gives little-endian 16-bit samples, channels interleaved, the same layout soxDecoded
    // produces, so either can be the reference.
    return samplesOf(commandOutput("ffmpeg -v error -i '" + path + "' -f s16le -acodec pcm_s16le - 2>/dev/null"));
}

double soxiSeconds(const std::string& path)
{
    // soxi -D prints the duration in seconds; atof gives 0 when the output is not a number, which
    // then fails the length checks.
    return std::atof(commandOutput("soxi -D '" + path + "'").c_str());
}

// sox's "Rough frequency" of 16-bit mono samples at rate.
double roughFrequency(const std::vector<int16_t>& samples, int rate)
{
    const std::string raw = temporaryPath("measure.raw");
    // The samples are copied as raw bytes, two per sample, in host order.
    writeFile(raw, std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2));
    // sox stat writes its report to stderr, hence the 2>&1.
    const std::string report = commandOutput(
        "sox -t raw -r " + std::to_string(rate) + " -e signed-integer -b 16 -c 1 '" + raw + "' -n stat 2>&1");
    const size_t at = report.find("Rough   frequency:");
    // 18 is the length of the searched label ("Rough", three spaces, "frequency:"), so atof starts
    // at the number; a report without the line gives 0.
    return at == std::string::npos ? 0.0 : std::atof(report.c_str() + at + 18);
}

// The rate and channel count serve both the generated file and the SoundKit output, so the mixer's
// output lines up sample for sample with the reference.
struct WavCase {
    const char* name;
    const char* encoding; // sox output options
    int channels;
    int rate;
    // MS ADPCM's predictor is divided by 256 (ffmpeg, Microsoft's decoder) where sox shifts (rounds
    // negative values down): the two differ, and ffmpeg's division is the format's.
    bool byFfmpeg;
};

TEST(SoundPeers, WavDecodingEqualsSox)
{
    const WavCase cases[] = {
        { "pcm8-mono", "-e unsigned-integer -b 8", 1, 11025, false },
        { "pcm16-stereo", "-e signed-integer -b 16", 2, 22050, false },
        { "ima-mono", "-e ima-adpcm", 1, 22050, false },
        { "ima-stereo", "-e ima-adpcm", 2, 44100, false },
        { "ms-mono", "-e ms-adpcm", 1, 22050, true },
        { "ms-stereo", "-e ms-adpcm", 2, 22050, true },
    };
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = made(std::string(c.name) + ".wav",
            "sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " " + c.encoding + " '"
                + temporaryPath(std::string(c.name) + ".wav") + "' synth 0.37 sine 300-2500 sine 440 gain -3");
        const std::vector<int16_t> reference = c.byFfmpeg ? ffmpegDecoded(path) : soxDecoded(path);
        ASSERT_FALSE(reference.empty());
        // Interleaved reference samples divided by the channel count give frames, the unit render
        // takes.
        const size_t frames = reference.size() / size_t(c.channels);

        SoundKit kit(c.rate, 16, c.channels);
        auto sound = kit.open(readFile(path), LUMP_WAV);
        ASSERT_NE(sound, nullptr);
        sound->play(1);
        // Rendering 100 frames past the reference lets the sound reach SOUND_DONE, and the tail
        // checked next must be silent, so nothing beyond the decoded length is mixed.
        std::vector<int16_t> ours = kit.render(int32_t(frames + 100));
        EXPECT_EQ(sound->status(), SOUND_DONE);
        EXPECT_TRUE(std::all_of(ours.begin() + long(reference.size()), ours.end(), [](int16_t v) { return v == 0; }));
        // Only the decoded span is compared; the silent tail was checked above.
        ours.resize(reference.size());
        const auto differ = std::mismatch(ours.begin(), ours.end(), reference.begin());
        // gtest builds the message only when the check fails, so the mismatch is then dereferenced
        // only at a real difference.
        EXPECT_TRUE(differ.first == ours.end())
            << "first difference at sample " << (differ.first - ours.begin()) << " of " << ours.size() << ": "
            << *differ.first << " against " << *differ.second;
        // The length must agree with soxi's duration within 1 ms.
        EXPECT_NEAR(sound->msLength(), soxiSeconds(path) * 1000.0, 1.0);
    }
}

TEST(SoundPeers, WavPositionsAgreeWithSoxi)
{
    const WavCase cases[] = {
        { "pos-pcm16", "-e signed-integer -b 16", 2, 22050, false },
        { "pos-ima", "-e ima-adpcm", 1, 22050, false },
    };
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = made(std::string(c.name) + ".wav",
            "sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " " + c.encoding + " '"
                + temporaryPath(std::string(c.name) + ".wav") + "' synth 1.2345 sine 500");
        const double seconds = soxiSeconds(path);
        SoundKit kit(c.rate, 16, c.channels);
        auto sound = kit.open(readFile(path), LUMP_WAV);
        ASSERT_NE(sound, nullptr);
        EXPECT_NEAR(sound->msLength(), seconds * 1000.0, 1.0);
        sound->play(1);
        kit.render(c.rate / 2);
        EXPECT_NEAR(sound->msPosition(), 500, 1);
        sound->setMsPosition(1000);
        EXPECT_NEAR(sound->msPosition(), 1000, 1);
        kit.render(c.rate / 10);
        EXPECT_NEAR(sound->msPosition(), 1100, 1);
        sound->setMsPosition(5000);
        EXPECT_NEAR(sound->msPosition(), seconds * 1000.0, 1.0) << "a position past the end is held at the end";
        const int32_t end = sound->getPosition();
        // Whatever unit getPosition uses, half the end position must be half the length, e.g.
        // 1.2345 s gives about 617 ms, allowing 2 ms.
        sound->setPosition(end / 2);
        EXPECT_NEAR(sound->msPosition(), seconds * 500.0, 2.0);
    }
}

struct Mp3Case {
    const char* name;
    const char* lameOptions;
    int rate;
    int channels;
};

TEST(SoundPeers, Mp3EqualsFfmpegGaplessDecoding)
{
    const Mp3Case cases[] = {
        { "stereo44", "-b 128", 44100, 2 },
        { "mono22", "-m m -b 64 --resample 22.05", 22050, 1 },
    };
    for (const Mp3Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = made(std::string(c.name) + ".wav",
            "sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -b 16 '"
                + temporaryPath(std::string(c.name) + ".wav") + "' synth 1.5 sine 440 sine 660 gain -6");
        const std::string mp3 = made(std::string(c.name) + ".mp3",
            "lame --quiet " + std::string(c.lameOptions) + " '" + wav + "' '"
                + temporaryPath(std::string(c.name) + ".mp3") + "'");
        const std::vector<int16_t> reference = ffmpegDecoded(mp3);
        ASSERT_FALSE(reference.empty());
        const int64_t referenceFrames = int64_t(reference.size()) / c.channels;

        // Output in stereo: a mono sound at the centre goes to both channels unchanged.
        SoundKit kit(c.rate, 16, 2);
        auto sound = kit.open(readFile(mp3), LUMP_MP3);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->getRate(), c.rate);
        // The expected length comes from ffmpeg's frame count, e.g. 66150 frames at 44100 give
        // 66150 * 1000 / 44100 = 1500 ms.
        EXPECT_NEAR(sound->msLength(), double(referenceFrames) * 1000.0 / c.rate, 1.0);
        // In integer arithmetic 64 * 100 / 127 is 50, so the argument is 51.
        sound->setPan(64 * 100 / 127 + 1); // stored as 64, the exact centre
        sound->play(1);
        // One extra second of frames lets the sound finish and leaves room for the shift checked
        // below.
        const std::vector<int16_t> stereo = kit.render(int32_t(referenceFrames + c.rate));
        EXPECT_EQ(sound->status(), SOUND_DONE);
        EXPECT_NEAR(sound->msPosition(), double(referenceFrames) * 1000.0 / c.rate, 1.0);
        std::vector<int16_t> ours;
        // The stereo output is reduced to the MP3's own channel count: a mono sound must come out
        // equal on both sides, and only the left sample is kept.
        for (size_t i = 0; i < stereo.size(); i += 2) {
            if (c.channels == 2) {
                ours.push_back(stereo[i]);
                ours.push_back(stereo[i + 1]);
            } else {
                EXPECT_EQ(stereo[i], stereo[i + 1]);
                ours.push_back(stereo[i]);
            }
        }
        // Align the two decoders' starts, then every sample of the overlap within 1 LSB.
        int bestShift = 0;
        long bestError = -1;
        // A brute-force search over shifts of ±1200 frames sums absolute differences over frames
        // 2000 to 5999; because the comparison is strict, the first shift with the least error
        // wins. Reference indices stay between 800 and 7199, inside the 1.5-second files.
        for (int shift = -1200; shift <= 1200; ++shift) {
            long error = 0;
            for (int64_t f = 2000; f < 6000; ++f) {
                const int64_t other = f + shift;
                for (int ch = 0; ch < c.channels; ++ch)
                    error += std::abs(ours[size_t(f * c.channels + ch)] - reference[size_t(other * c.channels + ch)]);
            }
            if (bestError < 0 || error < bestError) {
                bestError = error;
                bestShift = shift;
            }
        }
        int worst = 0;
        // The overlap starts at -bestShift when the shift is negative, so reference indices are
        // never below 0, and it stops at the reference's end; ours holds one more second of
        // frames, so its indices stay in range.
        for (int64_t f = std::max<int64_t>(0, -bestShift); f < referenceFrames && f + bestShift < referenceFrames;
             ++f) {
            for (int ch = 0; ch < c.channels; ++ch)
                worst = std::max(worst,
                    std::abs(ours[size_t(f * c.channels + ch)] - reference[size_t((f + bestShift) * c.channels + ch)]));
        }
        EXPECT_LE(worst, 1) << "shift " << bestShift;
        // rate / 1000 frames is 1 ms: 44 frames at 44100, 22 at 22050.
        EXPECT_LE(std::abs(bestShift), c.rate / 1000) << "starts differ by more than 1 ms";
    }
}

TEST(SoundPeers, RateTwiceDoublesTheMeasuredFrequency)
{
    // The mixer runs at 44100 while the tone is made at 22050, so its natural speed already needs
    // the rate kept at the file's 22050.
    SoundKit kit(44100, 16, 1);
    const std::string path
        = made("tone.wav", "sox -n -r 22050 -c 1 -b 16 '" + temporaryPath("tone.wav") + "' synth 1 sine 441");
    auto sound = kit.open(readFile(path), LUMP_WAV);
    ASSERT_NE(sound, nullptr);
    sound->play(0);
    const double natural = roughFrequency(kit.render(44100), 44100);
    // Setting the rate to 44100 plays the 22050-Hz samples twice as fast, so the 441 Hz tone
    // should measure about 882 Hz; the ratio is allowed 2%.
    sound->setRate(44100);
    EXPECT_EQ(sound->getRate(), 44100);
    const double doubled = roughFrequency(kit.render(44100), 44100);
    EXPECT_NEAR(natural, 441.0, 441.0 * 0.02);
    EXPECT_NEAR(doubled / natural, 2.0, 0.04);
}

}

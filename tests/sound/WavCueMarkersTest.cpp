// Cue markers of WAV data: times at the sound's current rate, labels, the walk's limits, files
// written by libsndfile and points read back by it, and damaged data read without a byte outside.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "assets/LumpKind.h"
#include "foundation/Memory.h"
#include "sound/WavCueMarkers.h"
#include "support/CommandOutput.h"
#include "support/SoundKit.h"
#include "wavtools/WavBuilder.h"

namespace {

using namespace wavbuilder;

const std::string kTool = std::string(GORVAX_BINARY_DIR) + "/tools/wavtools/wav_cue_points";

std::string silence(uint32_t frames)
{
    return std::string(size_t(frames) * 2, '\0');
}

// A mono 16-bit file at 22050 with the cue chunk and label list right after the format chunk.
std::string markedWav(const std::vector<CuePoint>& points, const std::vector<Label>& labels)
{
    return riff(formatChunk(1, 1, 22050, 2, 16) + cueChunk(points) + labelList(labels) + chunk("data", silence(100)));
}

// The markers in the exact-size copy that a heap allocation makes, so that a read past the end is caught.
bool markersOf(const std::string& bytes, int32_t rate, std::vector<SoundMarker>& markers)
{
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    return readWavCueMarkers(exact.data(), exact.size(), rate, markers);
}

std::vector<std::pair<int32_t, int32_t>> pairs(const std::vector<SoundMarker>& markers)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const SoundMarker& m : markers)
        out.emplace_back(m.time, m.label);
    return out;
}

TEST(WavCueMarkers, TimesFollowTheRateAndLabelsTheirIds)
{
    const std::string wav
        = markedWav({ { 7, 22050 }, { 3, 11025 }, { 9, 1 } }, { { 7, " -7" }, { 9, "xy" }, { 3, "12ab" } });
    std::vector<SoundMarker> markers;
    ASSERT_TRUE(markersOf(wav, 22050, markers));
    EXPECT_EQ(pairs(markers), (std::vector<std::pair<int32_t, int32_t>> { { 0, 0 }, { 500, 12 }, { 1000, -7 } }));
    ASSERT_TRUE(markersOf(wav, 44100, markers));
    EXPECT_EQ(pairs(markers), (std::vector<std::pair<int32_t, int32_t>> { { 0, 0 }, { 250, 12 }, { 500, -7 } }));
}

TEST(WavCueMarkers, LabelTexts)
{
    struct Case {
        std::string text;
        int32_t label;
    };
    const Case cases[] = { { "12ab", 12 }, { "abc", 0 }, { " -7", -7 }, { "+42", 42 }, { "\t\n 5", 5 }, { "", 0 },
        { "99999999999", 2147483647 }, { "-99999999999", -2147483647 - 1 }, { "- 3", 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<SoundMarker> markers;
        ASSERT_TRUE(markersOf(markedWav({ { 1, 0 } }, { { 1, c.text } }), 22050, markers));
        ASSERT_EQ(markers.size(), 1u);
        EXPECT_EQ(markers[0].label, c.label);
    }
}

TEST(WavCueMarkers, LabelsOnlyAtEighthBytes)
{
    // A one-character text takes 14 bytes with its pad: the label after it is off the eight-byte grid.
    std::vector<SoundMarker> markers;
    ASSERT_TRUE(markersOf(
        markedWav({ { 1, 0 }, { 2, 22050 }, { 3, 44100 } }, { { 1, "5" }, { 2, "6" }, { 3, "77" } }), 22050, markers));
    EXPECT_EQ(pairs(markers), (std::vector<std::pair<int32_t, int32_t>> { { 0, 5 }, { 1000, 0 }, { 2000, 0 } }));
    ASSERT_TRUE(
        markersOf(markedWav({ { 1, 0 }, { 2, 22050 }, { 3, 44100 } }, { { 1, "55" }, { 2, "666" }, { 3, "77" } }),
            22050, markers));
    EXPECT_EQ(pairs(markers), (std::vector<std::pair<int32_t, int32_t>> { { 0, 55 }, { 1000, 666 }, { 2000, 77 } }));
}

TEST(WavCueMarkers, NoList)
{
    const std::string format = formatChunk(1, 1, 22050, 2, 16);
    std::vector<CuePoint> thousand;
    for (uint32_t i = 0; i < 1000; ++i)
        thousand.push_back({ i, int32_t(i) });
    std::vector<CuePoint> tooMany = thousand;
    tooMany.push_back({ 1000, 0 });
    struct Case {
        const char* name;
        std::string bytes;
        bool list;
        size_t count;
    };
    const Case cases[] = {
        { "thousand points", riff(format + cueChunk(thousand)), true, 1000 },
        { "no points", riff(format + cueChunk({})), true, 0 },
        { "one point too many", riff(format + cueChunk(tooMany)), false, 0 },
        { "format chunk later", riff(chunk("data", silence(4)) + format + cueChunk({ { 1, 2 } })), false, 0 },
        { "no cue chunk", riff(format + chunk("data", silence(4))), false, 0 },
        { "cue chunk beyond the bound",
            "RIFF" + u32(30) + "WAVE" + format + chunk("data", silence(4)) + cueChunk({ { 1, 2 } }), false, 0 },
        { "mp3", std::string("ID3\x03\0\0\0\0\0\0", 10) + std::string(200, '\xFF'), false, 0 },
        { "empty", "", false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SoundMarker> markers(1);
        EXPECT_EQ(markersOf(c.bytes, 22050, markers), c.list);
        EXPECT_EQ(markers.size(), c.list ? c.count : 1u) << "the list is untouched without one";
    }
}

TEST(WavCueMarkers, DamagedDataIsReadInsideTheBytes)
{
    const std::string format = formatChunk(1, 1, 22050, 2, 16);
    const std::string good = markedWav({ { 1, 100 }, { 2, 200 } }, { { 1, "11" }, { 2, "22" } });
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases = {
        { "RIFF size past the end", "RIFF" + u32(0xFFFFFFF0) + good.substr(8) },
        { "chunk size jumping past the end", riff(format + "junk" + u32(0xFFFFFFF0)) },
        { "chunk size wrapping the position", riff(format + "junk" + u32(0xFFFFFFF8) + cueChunk({ { 1, 2 } })) },
        { "format size past the end", riff("fmt " + u32(0x7FFFFFFF)) },
        { "count whose points do not fit",
            riff(format + "cue " + u32(4 + 24 * 900) + u32(900) + std::string(24, 'x')) },
        { "count larger than its chunk", riff(format + "cue " + u32(4) + u32(2) + std::string(48, 'x')) },
        { "label size past the end",
            riff(format + cueChunk({ { 1, 2 } }) + "LIST" + u32(100) + "adtllabl" + u32(0xFFFFFF00) + u32(1) + "123") },
        { "label without its text",
            riff(format + cueChunk({ { 1, 2 } }) + "LIST" + u32(100) + "adtllabl" + u32(2) + u32(1)) },
    };
    for (size_t cut = 1; cut < good.size(); cut += 7)
        cases.push_back({ "truncated", good.substr(0, cut) });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SoundMarker> markers;
        markersOf(c.bytes, 22050, markers);
        markersOf(c.bytes, 0, markers);
    }
    std::vector<SoundMarker> markers;
    ASSERT_TRUE(markersOf(riff(format + cueChunk({ { 1, 2147483647 }, { 2, -2147483647 - 1 } })), 1, markers));
    EXPECT_EQ(pairs(markers), (std::vector<std::pair<int32_t, int32_t>> { { -2147483647 - 1, 0 }, { 2147483647, 0 } }));
    ASSERT_TRUE(markersOf(riff(format + cueChunk({ { 1, 500 } })), 0, markers));
    EXPECT_EQ(markers[0].time, 0) << "no rate gives times of 0";
}

// Points written by libsndfile are found at the times its own reader gives; points written here
// are read back by libsndfile with the same offsets.
TEST(WavCueMarkers, AgreeWithLibsndfile)
{
    const std::string written = temporaryPath("sndfile-cues.wav");
    ASSERT_TRUE(runCommand(kTool + " write '" + written + "' 22050 30000 4:22050 1:7 9:11025 2:29999"));
    std::vector<std::pair<int32_t, int32_t>> expected;
    std::istringstream listed(commandOutput(kTool + " read '" + written + "'"));
    for (int32_t id, offset; listed >> id >> offset;)
        expected.emplace_back(int32_t(int64_t(offset) * 1000 / 22050), 0);
    ASSERT_EQ(expected.size(), 4u);
    std::sort(expected.begin(), expected.end());
    std::vector<SoundMarker> markers;
    ASSERT_TRUE(markersOf(readFile(written), 22050, markers));
    EXPECT_EQ(pairs(markers), expected);

    const std::string ours = temporaryPath("our-cues.wav");
    writeFile(ours,
        riff(formatChunk(1, 1, 22050, 2, 16) + cueChunk({ { 5, 300 }, { 6, 100 } })
            + labelList({ { 5, "1" }, { 6, "2" } }) + chunk("data", silence(400))));
    EXPECT_EQ(commandOutput(kTool + " read '" + ours + "'"), "5 300\n6 100\n");
}

TEST(WavCueMarkers, ThroughASound)
{
    SoundKit kit(22050, 16, 2);
    auto sound = kit.open(
        markedWav({ { 1, 22050 }, { 2, 11025 }, { 3, 0 } }, { { 1, "10" }, { 2, "20" }, { 3, "30" } }), LUMP_WAV);
    ASSERT_NE(sound, nullptr);
    int32_t count = 0;
    SoundMarker* markers = sound->markers(count);
    ASSERT_NE(markers, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(markers[1].time, 500);
    EXPECT_EQ(markers[1].label, 20);
    memFree(markers);
    sound->setRate(44100);
    markers = sound->markers(count);
    ASSERT_NE(markers, nullptr);
    EXPECT_EQ(markers[2].time, 500);
    memFree(markers);

    auto empty = kit.open(riff(formatChunk(1, 1, 22050, 2, 16) + cueChunk({}) + chunk("data", silence(10))), LUMP_WAV);
    ASSERT_NE(empty, nullptr);
    count = 5;
    EXPECT_EQ(empty->markers(count), nullptr);
    EXPECT_EQ(count, 0);
}

}

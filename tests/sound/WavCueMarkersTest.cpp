// Cue markers of WAV data: times at the sound's current rate, labels, the walk's limits, files
// written by libsndfile and points read back by it, and damaged data read without a byte outside.
#include <gtest/gtest.h>

#include <algorithm>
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

// Records of an associated-data list: a label, a note and a labelled text of a cue point.
std::string labelRecord(uint32_t id, const std::string& text)
{
    return chunk("labl", u32(id) + text + std::string(1, '\0'));
}

std::string noteRecord(uint32_t id, const std::string& text)
{
    return chunk("note", u32(id) + text + std::string(1, '\0'));
}

std::string labelledTextRecord(uint32_t id, const std::string& text)
{
    // sample length, purpose "rgn ", country, language, dialect, code page
    return chunk("ltxt", u32(id) + u32(500) + "rgn " + u16(0) + u16(0) + u16(0) + u16(0) + text + std::string(1, '\0'));
}

std::string adtl(const std::string& records)
{
    return chunk("LIST", "adtl" + records);
}

using Pairs = std::vector<std::pair<int32_t, int32_t>>;

struct LabelCase {
    const char* name;
    std::string bytes;
    Pairs expected; // time in ms at 22050 frames a second, label
    bool peer;      // libsndfile reads the file as well
};

// Cue points at multiples of 100 ms (2205 frames), so that times are exact.
std::vector<CuePoint> pointsEvery100Ms(uint32_t count)
{
    std::vector<CuePoint> points;
    for (uint32_t id = 1; id <= count; ++id)
        points.push_back({ id, int32_t(2205 * id) });
    return points;
}

std::vector<LabelCase> labelCases()
{
    const std::string format = formatChunk(1, 1, 22050, 2, 16);
    const std::string data = chunk("data", silence(100));
    // Texts of 1 to 9 characters: records of every size modulo 8, odd ones padded.
    std::string growing;
    Pairs growingPairs;
    std::string digits;
    for (uint32_t id = 1; id <= 9; ++id) {
        digits += char('0' + id);
        growing += labelRecord(id, digits);
        growingPairs.emplace_back(int32_t(100 * id), std::stoi(digits));
    }
    const std::string twoPoints = cueChunk(pointsEvery100Ms(2));
    const std::string threePoints = cueChunk(pointsEvery100Ms(3));
    const Pairs threeLabels { { 100, 10 }, { 200, 20 }, { 300, 3 } };
    const std::string threeRecords = labelRecord(1, "10 start") + labelRecord(2, "20 mid") + labelRecord(3, "3");
    // A list cut off by the lump's end inside its third record: the records before it are read.
    const std::string cutRecords = labelRecord(1, "41") + labelRecord(2, "42") + labelRecord(3, "43");
    const std::string uncut = riff(format + threePoints + data + adtl(cutRecords + std::string(200, '\0')));
    // A list whose second record runs past the list's end: the walk ends there.
    const std::string firstRecord = labelRecord(1, "11");
    const std::string overrun = "LIST" + u32(uint32_t(4 + firstRecord.size() + 12)) + "adtl" + firstRecord + "labl"
        + u32(100) + u32(2) + "22" + std::string(6, '\0') + labelRecord(3, "33");
    return {
        { "texts of 1 to 9 characters", riff(format + cueChunk(pointsEvery100Ms(9)) + adtl(growing) + data),
            growingPairs, true },
        { "labels after words", riff(format + threePoints + adtl(threeRecords) + data), threeLabels, true },
        { "notes and labelled texts before the labels",
            riff(format + threePoints
                + adtl(noteRecord(1, "a note") + labelledTextRecord(2, "abc") + labelRecord(1, "10 start")
                    + noteRecord(3, "x") + labelRecord(2, "20 mid") + labelledTextRecord(3, "7") + labelRecord(3, "3"))
                + data),
            threeLabels, true },
        { "list before the cue chunk", riff(format + adtl(threeRecords) + threePoints + data), threeLabels, true },
        { "list after the data", riff(format + threePoints + data + adtl(threeRecords)), threeLabels, true },
        { "odd chunk before the list", riff(format + threePoints + chunk("junk", "abc") + adtl(threeRecords) + data),
            threeLabels, true },
        // libsndfile keeps the last of two labels of a point.
        { "first label of an id wins",
            riff(format + twoPoints + adtl(labelRecord(2, "5") + labelRecord(2, "6") + labelRecord(1, "7")) + data),
            { { 100, 7 }, { 200, 5 } }, false },
        { "label of no cue point", riff(format + twoPoints + adtl(labelRecord(9, "9") + labelRecord(2, "2")) + data),
            { { 100, 0 }, { 200, 2 } }, true },
        { "list that runs past the lump", uncut.substr(0, uncut.size() - 204), { { 100, 41 }, { 200, 42 }, { 300, 0 } },
            false },
        { "record that runs past its list", riff(format + threePoints + overrun + data),
            { { 100, 11 }, { 200, 0 }, { 300, 0 } }, false },
        { "text without its terminator",
            riff(format + twoPoints + adtl(chunk("labl", u32(1) + "12") + labelRecord(2, "34")) + data),
            { { 100, 12 }, { 200, 34 } }, true },
        { "label record without a cue id",
            riff(format + twoPoints + adtl(chunk("labl", "ab") + labelRecord(2, "34")) + data),
            { { 100, 0 }, { 200, 34 } }, false },
    };
}

// Labels come from the records of the associated-data list, whatever the lengths of the records
// before them; a list that breaks off gives the labels read up to there.
TEST(WavCueMarkers, LabelsComeFromTheAssociatedDataList)
{
    for (const LabelCase& c : labelCases()) {
        SCOPED_TRACE(c.name);
        std::vector<SoundMarker> markers;
        ASSERT_TRUE(markersOf(c.bytes, 22050, markers));
        EXPECT_EQ(pairs(markers), c.expected);
    }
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

struct PeerPoint {
    int32_t id;
    uint32_t offset;
    std::string label; // empty when libsndfile read none
};

// The cue points of a file as libsndfile reads them.
std::vector<PeerPoint> libsndfilePoints(const std::string& path)
{
    std::vector<PeerPoint> points;
    std::istringstream listed(commandOutput(kTool + " read '" + path + "'"));
    for (std::string line; std::getline(listed, line);) {
        std::istringstream words(line);
        PeerPoint point {};
        words >> point.id >> point.offset;
        words.get();
        std::getline(words, point.label);
        points.push_back(point);
    }
    return points;
}

// Checks that libsndfile finds the points of expected (times at rate, labels) in the file, and that
// every label text it reads gives the label of expected; the number of labels it read.
size_t labelsAgreeingWithLibsndfile(const std::string& path, const Pairs& expected, int32_t rate)
{
    const std::vector<PeerPoint> points = libsndfilePoints(path);
    EXPECT_EQ(points.size(), expected.size());
    size_t labels = 0;
    for (const PeerPoint& point : points) {
        const int32_t time = int32_t(int64_t(point.offset) * 1000 / rate);
        const auto ours
            = std::find_if(expected.begin(), expected.end(), [&](const auto& pair) { return pair.first == time; });
        if (ours == expected.end()) {
            ADD_FAILURE() << "libsndfile has a point at " << point.offset;
            continue;
        }
        if (point.label.empty())
            continue;
        EXPECT_EQ(ours->second, int32_t(std::strtol(point.label.c_str(), nullptr, 10))) << point.label;
        ++labels;
    }
    return labels;
}

// Points written by libsndfile are found at the times its own reader gives. On the table's files
// libsndfile finds the same points, and every label text it reads gives the label read here. (It
// reads "labl" records only from a list after the "cue " chunk and stops at a list's first "note"
// or "ltxt" record, so on some files it reads fewer labels.)
TEST(WavCueMarkers, PointsAndLabelsAgreeWithLibsndfile)
{
    const std::string written = temporaryPath("sndfile-cues.wav");
    ASSERT_TRUE(runCommand(kTool + " write '" + written + "' 22050 30000 4:22050 1:7 9:11025 2:29999"));
    Pairs expected;
    for (const PeerPoint& point : libsndfilePoints(written))
        expected.emplace_back(int32_t(int64_t(point.offset) * 1000 / 22050), 0);
    ASSERT_EQ(expected.size(), 4u);
    std::sort(expected.begin(), expected.end());
    std::vector<SoundMarker> markers;
    ASSERT_TRUE(markersOf(readFile(written), 22050, markers));
    EXPECT_EQ(pairs(markers), expected);

    size_t labelsCompared = 0;
    for (const LabelCase& c : labelCases()) {
        if (!c.peer)
            continue;
        SCOPED_TRACE(c.name);
        const std::string path = temporaryPath("labelled.wav");
        writeFile(path, c.bytes);
        labelsCompared += labelsAgreeingWithLibsndfile(path, c.expected, 22050);
    }
    // All labels of the other files, but for those of the two whose lists libsndfile does not read.
    EXPECT_GE(labelsCompared, 21u);
}

// An 8-bit mono sound of 1001 samples, written by sox: its format chunk and its odd "data" chunk,
// which sox follows with RIFF's pad byte.
std::string soxOddEightBitChunks()
{
    const std::string path = temporaryPath("odd-8-bit.wav");
    EXPECT_TRUE(runCommand("sox -D -r 8000 -n -c 1 -b 8 -e unsigned-integer '" + path + "' synth 1001s sine 440"));
    const std::string wav = readFile(path);
    if (wav.size() < 44 || wav.compare(12, 4, "fmt ") != 0 || wav.compare(36, 4, "data") != 0) {
        ADD_FAILURE() << "sox wrote no plain WAV of 8-bit samples";
        return {};
    }
    const uint32_t samples = uint8_t(wav[40]) | uint8_t(wav[41]) << 8 | uint8_t(wav[42]) << 16;
    EXPECT_EQ(samples, 1001u);
    EXPECT_EQ(wav.size(), 44 + samples + 1) << "sox pads the odd data chunk";
    return wav.substr(12);
}

// A chunk of odd size before the "cue " chunk hides no marker: each file gives the markers of the
// same file without that chunk, read through a sound as well, and libsndfile finds the same points
// and labels in the files it reads.
TEST(WavCueMarkers, AChunkOfOddSizeBeforeTheCueChunk)
{
    const std::string format = formatChunk(1, 1, 8000, 1, 8);
    const std::string cues = cueChunk({ { 1, 400 }, { 2, 800 } }) + labelList({ { 1, "10" }, { 2, "20" } });
    const std::string data = chunk("data", std::string(100, '\x80'));
    const std::string soxSound = soxOddEightBitChunks();
    const Pairs expected { { 50, 10 }, { 100, 20 } };
    struct Case {
        const char* name;
        std::string odd;     // with the chunk of odd size
        std::string without; // the same file without it
        bool peer;           // libsndfile reads the file
    };
    const Case cases[] = {
        { "data chunk of 8-bit mono samples by sox, with its pad byte", riff(soxSound + cues),
            riff(soxSound.substr(0, 24) + cues), true },
        { "junk chunk with its pad byte", riff(format + chunk("junk", "abc") + cues + data), riff(format + cues + data),
            true },
        { "junk chunk without its pad byte", riff(format + chunk("junk", "abc", false) + cues + data),
            riff(format + cues + data), false },
        // The list's last record without its pad byte, which follows the list instead.
        { "INFO list with its pad byte",
            riff(format + chunk("LIST", "INFO" + chunk("INAM", std::string("name", 5), false)) + cues + data),
            riff(format + cues + data), true },
    };
    SoundKit kit(22050, 16, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SoundMarker> markers;
        ASSERT_TRUE(markersOf(c.without, 8000, markers));
        ASSERT_EQ(pairs(markers), expected);
        ASSERT_TRUE(markersOf(c.odd, 8000, markers));
        EXPECT_EQ(pairs(markers), expected);

        auto sound = kit.open(c.odd, LUMP_WAV);
        ASSERT_NE(sound, nullptr);
        int32_t count = 0;
        SoundMarker* played = sound->markers(count);
        ASSERT_NE(played, nullptr);
        EXPECT_EQ(pairs(std::vector<SoundMarker>(played, played + count)), expected);
        memFree(played);

        if (c.peer) {
            const std::string path = temporaryPath("odd-chunk.wav");
            writeFile(path, c.odd);
            EXPECT_EQ(labelsAgreeingWithLibsndfile(path, expected, 8000), expected.size());
        }
    }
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

// The WAVE reader that sounds play from: the forms it accepts, and damaged files refused with
// their reason, each read from memory of exactly its size.
#include <gtest/gtest.h>

#include "sound/SoundData.h"
#include "sound/WavFormat.h"
#include "wavtools/WavBuilder.h"

namespace {

using namespace wavbuilder;

// The outcome of one load: the refusal reason as a string and the samples view that the loader
// produced.
struct Loaded {
    std::string refused; // "" when accepted
    SoundSamples samples;
};

// The buffer and the loader are static because an accepted PCM file's samples point into the
// buffer, so they must outlive this call. Each call overwrites both, so samples returned by an
// earlier call must not be used after the next load.
Loaded load(const std::string& bytes)
{
    static std::vector<uint8_t> exact; // the samples of an accepted PCM file point into it
    // Copying into a vector sized to the bytes means a read past the end of the file goes past the
    // end of the allocation, rather than into spare capacity that happens to hold valid data.
    exact.assign(bytes.begin(), bytes.end());
    static CSoundData data;
    const char* refused = data.loadWav(exact.data(), exact.size());
    return { refused ? refused : "", data.samples() };
}

// PCM (tag 1) with 2 channels of 16 bits, so one frame is 2 × 2 = 4 bytes, matching the block
// align of 4.
const std::string kFormat = formatChunk(1, 2, 22050, 4, 16);
// 40 bytes at 4 bytes a frame give the 10 frames that most accepted cases expect.
const std::string kFrames = std::string(40, '\x11');

TEST(WavFormat, AcceptedForms)
{
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t frames;
        uint8_t channels;
        SoundSamples::Format format;
    };
    // A WAVE_FORMAT_EXTENSIBLE chunk with 1 channel, 8000 Hz, block align 1 and 8 bits, followed
    // by a 22-byte extension: valid bits, channel mask and a 16-byte subformat.
    const std::string extensible = chunk("fmt ",
        u16(0xFFFE) + u16(1) + u32(8000) + u32(8000) + u16(1) + u16(8) + u16(22) + u16(8) + u32(4) + u16(1)
            + std::string("\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 14));
    // Worked cases: 40 + 3 data bytes at 4 bytes a frame still give 10 frames, because the 3 left
    // over are dropped. 7 bytes at block align 1 give 7 one-channel U8 frames. Empty data gives 0
    // frames. A RIFF size or a trailing chunk header that claims more than the buffer holds does
    // not cause a refusal.
    const Case cases[] = {
        { "plain", riff(kFormat + chunk("data", kFrames)), 10, 2, SoundSamples::S16 },
        { "odd chunk padded before the format", riff(chunk("junk", "abc") + kFormat + chunk("data", kFrames)), 10, 2,
            SoundSamples::S16 },
        { "odd chunk without its pad byte before the data",
            riff(kFormat + chunk("junk", "abc", false) + chunk("data", kFrames)), 10, 2, SoundSamples::S16 },
        { "data before the format", riff(chunk("data", kFrames) + kFormat), 10, 2, SoundSamples::S16 },
        { "partial last frame dropped", riff(kFormat + chunk("data", kFrames + "\x01\x02\x03")), 10, 2,
            SoundSamples::S16 },
        { "RIFF size past the end", "RIFF" + u32(0x7FFFFFFF) + "WAVE" + kFormat + chunk("data", kFrames), 10, 2,
            SoundSamples::S16 },
        { "broken chunk after the data", riff(kFormat + chunk("data", kFrames)) + "LIST" + u32(0xFFFFFF00), 10, 2,
            SoundSamples::S16 },
        { "8-bit extensible", riff(extensible + chunk("data", std::string(7, '\x80'))), 7, 1, SoundSamples::U8 },
        { "empty data", riff(kFormat + chunk("data", "")), 0, 2, SoundSamples::S16 },
    };
    // Every case goes through the same static buffer. SCOPED_TRACE names the case in any failure
    // message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = load(c.bytes);
        EXPECT_EQ(loaded.refused, "");
        EXPECT_EQ(loaded.samples.frames, c.frames);
        EXPECT_EQ(loaded.samples.channels, c.channels);
        EXPECT_EQ(loaded.samples.format, c.format);
    }
}

TEST(WavFormat, DamagedFilesAreRefused)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // A thin wrapper so the cases below read in formatChunk's argument order: tag, channels, rate,
    // align, bits.
    const auto format = [](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits) {
        return formatChunk(tag, channels, rate, align, bits);
    };
    // Each damaged case changes one thing from kFormat. Align 3 for 2 × 16-bit channels is not the
    // 4-byte frame. Six channels at align 12 and 24-bit mono at align 3 have consistent aligns, so
    // only the channel count or sample size is refused. A data size of 0xFFFFFFF0 backed by 40
    // bytes runs past the end, as does a file cut to 30 bytes inside its format chunk.
    const Case cases[] = {
        { "empty", "", "Not a WAV file" },
        { "not RIFF", "RIFX" + u32(4) + "WAVE", "Not a WAV file" },
        { "no format", riff(chunk("data", kFrames)), "WAV file has no format chunk" },
        { "no data", riff(kFormat), "WAV file has no data chunk" },
        { "zero rate", riff(format(1, 2, 0, 4, 16) + chunk("data", kFrames)), "Invalid WAV sample rate" },
        { "huge rate", riff(format(1, 2, 0xFFFFFFFF, 4, 16) + chunk("data", kFrames)), "Invalid WAV sample rate" },
        { "zero block align", riff(format(1, 2, 22050, 0, 16) + chunk("data", kFrames)), "Invalid WAV block align" },
        { "block align not the frame", riff(format(1, 2, 22050, 3, 16) + chunk("data", kFrames)),
            "Invalid WAV block align" },
        { "zero channels", riff(format(1, 0, 22050, 4, 16) + chunk("data", kFrames)), "Unsupported WAV channel count" },
        { "six channels", riff(format(1, 6, 22050, 12, 16) + chunk("data", kFrames)), "Unsupported WAV channel count" },
        { "24-bit", riff(format(1, 1, 22050, 3, 24) + chunk("data", kFrames)), "Unsupported WAV sample size" },
        { "float", riff(format(3, 1, 22050, 4, 32) + chunk("data", kFrames)), "Unsupported WAV format" },
        { "short format", riff(chunk("fmt ", std::string(10, '\1')) + chunk("data", kFrames)),
            "WAV format chunk too short" },
        { "ADPCM block no larger than its header", riff(format(0x11, 1, 22050, 4, 4) + chunk("data", kFrames)),
            "Invalid WAV ADPCM block" },
        { "data past the end", riff(kFormat + "data" + u32(0xFFFFFFF0) + kFrames),
            "WAV chunk runs past the end of the data" },
        { "chunk past the end", riff(chunk("junk", "") + "LIST" + u32(0x7FFFFFFF) + kFormat),
            "WAV chunk runs past the end of the data" },
        { "truncated format", riff(kFormat).substr(0, 30), "WAV chunk runs past the end of the data" },
    };
    // Only the refusal text is compared, so each case pins down which check rejects the file
    // first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.bytes).refused, c.reason);
    }
}

}

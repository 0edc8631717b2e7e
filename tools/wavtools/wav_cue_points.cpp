// Cue points through libsndfile, an independent WAV reader and writer.
//   wav_cue_points read FILE               one line "<id> <sample offset> <label>" a cue point, the
//                                           label being the text libsndfile read for it (may be empty)
//   wav_cue_points write FILE RATE FRAMES ID:OFFSET...
//                                           a 16-bit mono file of silence with those cue points
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Cues = SF_CUES_VAR(1000);

const char kUsage[] = "usage: wav_cue_points read FILE\n"
                      "       wav_cue_points write FILE RATE FRAMES ID:OFFSET...\n"
                      "       wav_cue_points --help\n";

// Files of silence this tool writes are test fixtures: at most a minute at 192 kHz.
constexpr unsigned long kMaxFrames = 192000ul * 60;

// A whole word of decimal digits from 0 to high; false when it is not one.
bool parseCount(const char* text, unsigned long high, unsigned long& value)
{
    if (!*text || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 10)
        return false;
    value = std::strtoul(text, nullptr, 10);
    return value <= high;
}

int wrongUse()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int readCues(const char* path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "wav_cue_points: %s: %s\n", path, sf_strerror(nullptr));
        return 1;
    }
    auto cues = std::make_unique<Cues>();
    if (sf_command(file, SFC_GET_CUE, cues.get(), sizeof(Cues)) == SF_TRUE) {
        for (uint32_t i = 0; i < cues->cue_count; ++i) {
            const SF_CUE_POINT& point = cues->cue_points[i];
            std::printf("%d %u %.*s\n", point.indx, point.sample_offset, int(sizeof point.name), point.name);
        }
    }
    sf_close(file);
    return 0;
}

int writeCues(int argc, char** argv)
{
    unsigned long rate = 0;
    unsigned long frames = 0;
    if (!parseCount(argv[3], 192000, rate) || rate == 0 || !parseCount(argv[4], kMaxFrames, frames))
        return wrongUse();
    auto cues = std::make_unique<Cues>();
    for (int i = 5; i < argc && cues->cue_count < 1000; ++i) {
        const std::string word = argv[i];
        const size_t colon = word.find(':');
        unsigned long id = 0;
        unsigned long offset = 0;
        if (colon == std::string::npos || !parseCount(word.substr(0, colon).c_str(), 0x7FFFFFFF, id)
            || !parseCount(word.substr(colon + 1).c_str(), 0xFFFFFFFF, offset))
            return wrongUse();
        SF_CUE_POINT& point = cues->cue_points[cues->cue_count++];
        point.indx = int32_t(id);
        point.sample_offset = uint32_t(offset);
        point.position = point.sample_offset;
        point.fcc_chunk = 0x61746164; // "data"
    }
    SF_INFO info {};
    info.samplerate = int(rate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[2], SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "wav_cue_points: %s: %s\n", argv[2], sf_strerror(nullptr));
        return 1;
    }
    const bool cuesSet = sf_command(file, SFC_SET_CUE, cues.get(), sizeof(Cues)) == SF_TRUE;
    std::vector<short> silence(frames, 0);
    sf_write_short(file, silence.data(), sf_count_t(silence.size()));
    sf_close(file);
    return cuesSet ? 0 : 1;
}

}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "read") == 0)
        return readCues(argv[2]);
    if (argc >= 5 && std::strcmp(argv[1], "write") == 0)
        return writeCues(argc, argv);
    return wrongUse();
}

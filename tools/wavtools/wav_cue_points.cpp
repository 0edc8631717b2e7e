// Cue points through libsndfile, an independent WAV reader and writer.
//   wav_cue_points read FILE               one line "<id> <sample offset>" a cue point
//   wav_cue_points write FILE RATE FRAMES ID:OFFSET...
//                                           a 16-bit mono file of silence with those cue points
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Cues = SF_CUES_VAR(1000);

int readCues(const char* path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "%s\n", sf_strerror(nullptr));
        return 1;
    }
    auto cues = std::make_unique<Cues>();
    if (sf_command(file, SFC_GET_CUE, cues.get(), sizeof(Cues)) == SF_TRUE) {
        for (uint32_t i = 0; i < cues->cue_count; ++i)
            std::printf("%d %u\n", cues->cue_points[i].indx, cues->cue_points[i].sample_offset);
    }
    sf_close(file);
    return 0;
}

int writeCues(int argc, char** argv)
{
    SF_INFO info {};
    info.samplerate = std::atoi(argv[3]);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[2], SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "%s\n", sf_strerror(nullptr));
        return 1;
    }
    auto cues = std::make_unique<Cues>();
    for (int i = 5; i < argc && cues->cue_count < 1000; ++i) {
        SF_CUE_POINT& point = cues->cue_points[cues->cue_count++];
        point.indx = std::atoi(argv[i]);
        const char* colon = std::strchr(argv[i], ':');
        point.sample_offset = colon ? uint32_t(std::strtoul(colon + 1, nullptr, 10)) : 0;
        point.position = point.sample_offset;
        point.fcc_chunk = 0x61746164; // "data"
    }
    const bool cuesSet = sf_command(file, SFC_SET_CUE, cues.get(), sizeof(Cues)) == SF_TRUE;
    std::vector<short> silence(size_t(std::atoi(argv[4])), 0);
    sf_write_short(file, silence.data(), sf_count_t(silence.size()));
    sf_close(file);
    return cuesSet ? 0 : 1;
}

}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "read") == 0)
        return readCues(argv[2]);
    if (argc >= 5 && std::strcmp(argv[1], "write") == 0)
        return writeCues(argc, argv);
    std::fprintf(stderr, "usage: wav_cue_points read FILE | write FILE RATE FRAMES ID:OFFSET...\n");
    return 2;
}

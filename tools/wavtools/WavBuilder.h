// RIFF WAVE bytes for tests and fuzz seeds: chunks, format chunks, cue points with label lists,
// and synthetic tones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wavbuilder {

// tag, 32-bit little-endian size, body, and a pad byte after an odd body when pad is set.
std::string chunk(const char* tag, const std::string& body, bool pad = true);
std::string u16(uint16_t value);
std::string u32(uint32_t value);
// A "fmt " chunk of 16 bytes.
std::string formatChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits);
// "RIFF", the size of what follows, "WAVE", chunks.
std::string riff(const std::string& chunks);
// A PCM file: format chunk, "data" chunk, then the extra chunks.
std::string pcmWav(
    uint16_t channels, uint32_t rate, uint16_t bits, const std::string& samples, const std::string& extra = "");

struct CuePoint {
    uint32_t id;
    int32_t sampleOffset;
};
// A "cue " chunk of the points (position and block fields 0, chunk "data").
std::string cueChunk(const std::vector<CuePoint>& points);
struct Label {
    uint32_t cueId;
    std::string text;
};
// A "LIST" chunk of type "adtl" holding one "labl" record a label (texts zero-terminated, padded).
std::string labelList(const std::vector<Label>& labels);

// 16-bit signed little-endian samples of a sine of frequency Hz, amplitude 0..1, the same on every channel.
std::string sine16(double frequency, uint32_t rate, uint32_t frames, uint16_t channels, double amplitude);

}

// Building RIFF WAVE bytes.
#include "wavtools/WavBuilder.h"

#include <cmath>

namespace wavbuilder {

std::string u16(uint16_t value)
{
    // Low byte first, so u16(0x1234) yields the bytes 0x34 then 0x12.
    return { char(value & 0xFF), char(value >> 8) };
}

std::string u32(uint32_t value)
{
    // Four bytes, least significant first: u32(44) yields 44, 0, 0, 0.
    return { char(value & 0xFF), char(value >> 8 & 0xFF), char(value >> 16 & 0xFF), char(value >> 24) };
}

std::string chunk(const char* tag, const std::string& body, bool pad)
{
    // Only the tag's first four characters are used, and the size field counts the body alone,
    // never the pad byte.
    std::string out = std::string(tag, 4) + u32(uint32_t(body.size())) + body;
    // Padding keeps the next chunk on an even offset: a 5-byte body gives 8 + 5 + 1 = 14 bytes.
    if (pad && body.size() % 2)
        out += '\0';
    return out;
}

std::string formatChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits)
{
    // Byte rate is rate times blockAlign, for example 22050 * 2 = 44100 for 16-bit mono.
    return chunk("fmt ", u16(tag) + u16(channels) + u32(rate) + u32(rate * blockAlign) + u16(blockAlign) + u16(bits));
}

std::string riff(const std::string& chunks)
{
    // The size counts "WAVE" and the chunks but not the 8-byte "RIFF" header itself.
    return "RIFF" + u32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

std::string pcmWav(
    uint16_t channels, uint32_t rate, uint16_t bits, const std::string& samples, const std::string& extra)
{
    const auto blockAlign = uint16_t(channels * bits / 8);
    return riff(formatChunk(1, channels, rate, blockAlign, bits) + chunk("data", samples) + extra);
}

std::string cueChunk(const std::vector<CuePoint>& points)
{
    std::string body = u32(uint32_t(points.size()));
    for (const CuePoint& point : points)
        body += u32(point.id) + u32(0) + "data" + u32(0) + u32(0) + u32(uint32_t(point.sampleOffset));
    return chunk("cue ", body);
}

std::string labelList(const std::vector<Label>& labels)
{
    std::string body = "adtl";
    for (const Label& label : labels)
        body += chunk("labl", u32(label.cueId) + label.text + std::string(1, '\0'));
    return chunk("LIST", body);
}

std::string sine16(double frequency, uint32_t rate, uint32_t frames, uint16_t channels, double amplitude)
{
    std::string out;
    out.reserve(size_t(frames) * channels * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        // At amplitude 1 the samples span ±32767; the cast to uint16_t keeps the two's-complement
        // bits.
        const auto value = int16_t(std::lround(32767.0 * amplitude * std::sin(2.0 * M_PI * frequency * i / rate)));
        for (uint16_t c = 0; c < channels; ++c)
            out += u16(uint16_t(value));
    }
    return out;
}

}

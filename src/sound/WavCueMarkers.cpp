// The cue-marker walk over WAV bytes, in 64-bit positions bounded by the bytes given.
#include "sound/WavCueMarkers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/RiffBytes.h"
#include <limits>

namespace {

constexpr uint32_t kMaxCuePoints = 1000;
constexpr uint64_t kCuePointSize = 24;

int32_t clampToInt(double value)
{
    if (!(value > double(std::numeric_limits<int32_t>::min())))
        return std::isnan(value) ? 0 : std::numeric_limits<int32_t>::min();
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

// The decimal number at the start of text[0..length): white space, a sign, digits; 0 without
// digits, clamped to the int range.
int32_t leadingNumber(const uint8_t* text, size_t length)
{
    size_t i = 0;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(1) << 32);
    value = negative ? -value : value;
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The label of cue id: the first "labl" record with that id at cue + 8k up to bound.
int32_t labelOf(const uint8_t* data, size_t size, uint64_t cue, uint64_t bound, uint32_t id)
{
    for (uint64_t at = cue; at <= bound && at + 12 <= size; at += 8) {
        if (!riffTagIs(data + at, "labl") || riffU32(data + at + 8) != id)
            continue;
        const uint64_t recordEnd = std::min<uint64_t>(at + 8 + uint64_t(riffU32(data + at + 4)), size);
        const uint64_t textStart = at + 12;
        if (recordEnd <= textStart)
            return 0;
        const uint8_t* text = data + textStart;
        const size_t length = size_t(recordEnd - textStart);
        const void* terminator = std::memchr(text, 0, length);
        return leadingNumber(text, terminator ? size_t(static_cast<const uint8_t*>(terminator) - text) : length);
    }
    return 0;
}

}

bool readWavCueMarkers(const uint8_t* data, size_t size, int32_t rate, std::vector<SoundMarker>& markers)
{
    if (!data || size < 20 || !riffTagIs(data, "RIFF") || !riffTagIs(data + 8, "WAVE") || !riffTagIs(data + 12, "fmt "))
        return false;
    const uint64_t bound = riffU32(data + 4);
    uint64_t cue = 20 + uint64_t(riffU32(data + 16));
    for (;;) {
        if (cue + 8 > size)
            return false;
        if (riffTagIs(data + cue, "cue "))
            break;
        cue += 8 + uint64_t(riffU32(data + cue + 4));
        if (cue > bound)
            return false;
    }
    if (cue + 12 > size)
        return false;
    const uint32_t count = riffU32(data + cue + 8);
    if (count > kMaxCuePoints || 4 + count * kCuePointSize > riffU32(data + cue + 4)
        || cue + 12 + count * kCuePointSize > size)
        return false;

    std::vector<SoundMarker> found(count);
    const double perSecond = double(float(rate));
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* point = data + cue + 12 + i * kCuePointSize;
        const auto offset = int32_t(riffU32(point + 20));
        found[i].time = rate > 0 ? clampToInt(std::trunc(double(offset) / perSecond * 1000.0)) : 0;
        found[i].label = labelOf(data, size, cue, bound, riffU32(point));
    }
    std::stable_sort(
        found.begin(), found.end(), [](const SoundMarker& a, const SoundMarker& b) { return a.time < b.time; });
    markers = std::move(found);
    return true;
}

// The cue-marker walk over WAV bytes, in 64-bit positions bounded by the bytes given.
#include "sound/WavCueMarkers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

#include "sound/RiffBytes.h"

namespace {

constexpr uint32_t kMaxCuePoints = 1000;
constexpr uint64_t kCuePointSize = 24;
constexpr uint64_t kChunkHeaderSize = 8;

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

// The bytes of WAV data with the walk's bound.
struct WavBytes {
    const uint8_t* data;
    size_t size;
    uint64_t bound;

    bool isLabelList(uint64_t at) const
    {
        return at + 12 <= size && riffTagIs(data + at, "LIST") && riffTagIs(data + at + 8, "adtl");
    }
};

// The label of each cue id of the "cue " chunk, once a "labl" record has given it.
using CueLabels = std::unordered_map<uint32_t, std::optional<int32_t>>;

// Labels the cue ids still without one from the records of the list at list.
void readLabelList(const WavBytes& wav, uint64_t list, CueLabels& labels)
{
    const uint64_t end = std::min<uint64_t>(list + kChunkHeaderSize + riffU32(wav.data + list + 4), wav.size);
    for (uint64_t at = list + 12; at <= wav.bound && at + kChunkHeaderSize <= end;) {
        const uint64_t recordSize = riffU32(wav.data + at + 4);
        const uint64_t recordEnd = at + kChunkHeaderSize + recordSize;
        if (recordEnd > end)
            return;
        if (riffTagIs(wav.data + at, "labl") && recordSize >= 4) {
            const auto label = labels.find(riffU32(wav.data + at + 8));
            if (label != labels.end() && !label->second) {
                const uint8_t* text = wav.data + at + 12;
                const size_t length = size_t(recordEnd - (at + 12));
                const void* terminator = std::memchr(text, 0, length);
                label->second
                    = leadingNumber(text, terminator ? size_t(static_cast<const uint8_t*>(terminator) - text) : length);
            }
        }
        at = recordEnd + (recordSize & 1);
    }
}

// The position of the "cue " chunk, walking from the chunk after the format chunk to the bound;
// padded adds a pad byte after each odd size. The label lists passed on the way go to listsBefore.
std::optional<uint64_t> findCueChunk(const WavBytes& wav, bool padded, std::vector<uint64_t>& listsBefore)
{
    uint64_t at = 20 + uint64_t(riffU32(wav.data + 16));
    for (;;) {
        if (at + kChunkHeaderSize > wav.size)
            return std::nullopt;
        if (riffTagIs(wav.data + at, "cue "))
            return at;
        if (wav.isLabelList(at))
            listsBefore.push_back(at);
        const uint64_t chunkSize = riffU32(wav.data + at + 4);
        at += kChunkHeaderSize + chunkSize + (padded ? chunkSize & 1 : 0);
        if (at > wav.bound)
            return std::nullopt;
    }
}

}

bool readWavCueMarkers(const uint8_t* data, size_t size, int32_t rate, std::vector<SoundMarker>& markers)
{
    if (!data || size < 20 || !riffTagIs(data, "RIFF") || !riffTagIs(data + 8, "WAVE") || !riffTagIs(data + 12, "fmt "))
        return false;
    const WavBytes wav { data, size, riffU32(data + 4) };
    std::vector<uint64_t> listsBefore;
    std::optional<uint64_t> cueAt = findCueChunk(wav, false, listsBefore);
    if (!cueAt) {
        listsBefore.clear();
        cueAt = findCueChunk(wav, true, listsBefore);
    }
    if (!cueAt)
        return false;
    const uint64_t cue = *cueAt;
    if (cue + 12 > size)
        return false;
    const uint32_t count = riffU32(data + cue + 8);
    if (count > kMaxCuePoints || 4 + count * kCuePointSize > riffU32(data + cue + 4)
        || cue + 12 + count * kCuePointSize > size)
        return false;

    CueLabels labels;
    for (uint32_t i = 0; i < count; ++i)
        labels.emplace(riffU32(data + cue + 12 + i * kCuePointSize), std::nullopt);
    const uint64_t cueSize = riffU32(data + cue + 4);
    for (uint64_t at = cue + kChunkHeaderSize + cueSize + (cueSize & 1);
         at <= wav.bound && at + kChunkHeaderSize <= size;) {
        if (wav.isLabelList(at))
            readLabelList(wav, at, labels);
        const uint64_t chunkSize = riffU32(data + at + 4);
        at += kChunkHeaderSize + chunkSize + (chunkSize & 1);
    }
    for (uint64_t list : listsBefore)
        readLabelList(wav, list, labels);

    std::vector<SoundMarker> found(count);
    const double perSecond = double(float(rate));
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* point = data + cue + 12 + i * kCuePointSize;
        const auto offset = int32_t(riffU32(point + 20));
        found[i].time = rate > 0 ? clampToInt(std::trunc(double(offset) / perSecond * 1000.0)) : 0;
        found[i].label = labels[riffU32(point)].value_or(0);
    }
    std::stable_sort(
        found.begin(), found.end(), [](const SoundMarker& a, const SoundMarker& b) { return a.time < b.time; });
    markers = std::move(found);
    return true;
}

// Fuzz target: WAV bytes of any content are read as a sound (PCM in place, ADPCM decoded), played
// through a mixer voice at a rate taken from the input with loops, and read for cue markers (the
// "cue " chunk and the records of the associated-data lists before and after it) at that rate and
// at none.
#include "support/QuietLogger.h"
#include "support/SoundPlayback.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/SoundData.h"
#include "sound/WavCueMarkers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const int32_t rate = size >= 2 ? int32_t(bytes[size - 1]) << 8 | bytes[size - 2] : 22050;

    std::vector<SoundMarker> markers;
    readWavCueMarkers(bytes.data(), bytes.size(), rate, markers);
    readWavCueMarkers(bytes.data(), bytes.size(), 0, markers);

    CSoundData sound;
    if (sound.loadWav(bytes.data(), bytes.size()) == nullptr)
        playLoadedSound(sound, rate);
    return 0;
}

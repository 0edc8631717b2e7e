// Fuzz target: MP3 bytes of any content decoded by libmpg123 (opened as the sound code opens it)
// into the samples of a sound, which then play through a mixer voice at a rate taken from the
// input's last two bytes, looping.
#include "support/QuietLogger.h"
#include "support/SoundPlayback.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/SoundData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const int32_t rate = size >= 2 ? int32_t(bytes[size - 1]) << 8 | bytes[size - 2] : 22050;
    CSoundData sound;
    if (sound.loadMp3(bytes.data(), bytes.size()) == nullptr)
        playLoadedSound(sound, rate);
    return 0;
}

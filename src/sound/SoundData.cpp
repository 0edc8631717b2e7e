// Loading sound lumps: PCM WAV through the bounded WAVE reader, ADPCM WAV through SDL's WAVE
// decoder, MP3 through libmpg123 (opened on the first MP3) reading the lump's memory. libmpg123
// prints some of its messages about damaged data on stdio's standard error whatever MPG123_QUIET
// says ("Unable to set up output format", "Truncating stereo boundary to sideband limit."): what the
// decoding thread prints there goes to the logger, what other threads print meanwhile still reaches
// standard error.
#include "sound/SoundData.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/StdioErrorRedirect.h"
#include "sound/Mpg123Library.h"
#include "sound/WavFormat.h"

namespace {

// Decoded samples are capped: 25 minutes of 44.1 kHz stereo.
constexpr size_t kMaxDecodedSamples = size_t(128) << 20;
// MP3 streams above this rate are refused as an unsupported format.
constexpr long kMaxMp3Rate = 48000;

// A cursor over the lump's bytes; readMemory and seekMemory keep at within 0..size.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t at;
};

mpg123_ssize_t readMemory(void* handle, void* buffer, size_t bytes)
{
    auto* reader = static_cast<MemoryReader*>(handle);
    // Copies no more than what remains; returning 0 at the end signals the end of the data to
    // libmpg123.
    const size_t n = std::min(bytes, reader->size - reader->at);
    std::memcpy(buffer, reader->data + reader->at, n);
    reader->at += n;
    return mpg123_ssize_t(n);
}

off_t seekMemory(void* handle, off_t offset, int whence)
{
    auto* reader = static_cast<MemoryReader*>(handle);
    // For example, with size 1000, SEEK_END and offset -10 give 990. A target outside 0..size
    // returns -1 and leaves the cursor where it was.
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(reader->at) : int64_t(reader->size);
    const int64_t target = base + int64_t(offset);
    if (target < 0 || target > int64_t(reader->size))
        return -1;
    reader->at = size_t(target);
    return off_t(target);
}

struct Mpg123Deleter {
    const Mpg123Library* mpg123;
    void operator()(mpg123_handle* handle) const
    {
        // The handle is closed before it is deleted.
        mpg123->close(handle);
        mpg123->deleteHandle(handle);
    }
};

}

void CSoundData::clear()
{
    m_samples = SoundSamples {};
    m_decoded.clear();
    m_decoded.shrink_to_fit();
    m_blockBytes = 0;
    // A frames-per-block of 1 keeps byteOffsetOf's divisions defined; a block size of 0 makes
    // frameAt answer 0.
    m_framesPerBlock = 1;
}

const char* CSoundData::loadWav(const uint8_t* data, size_t size)
{
    clear();
    WavLayout layout;
    if (const char* refused = readWavLayout(data, size, layout))
        return refused;
    m_samples.channels = uint8_t(layout.channels);
    m_samples.rate = int32_t(layout.rate);
    m_blockBytes = layout.blockAlign;
    m_framesPerBlock = layout.framesPerBlock;
    if (layout.formatTag == WAVE_FORMAT_PCM) {
        // PCM plays in place from the lump's memory, so the lump must stay loaded while the
        // samples are used; the sound's lock count on the lump covers this.
        m_samples.data = data + layout.dataOffset;
        m_samples.format = layout.bitsPerSample == 8 ? SoundSamples::U8 : SoundSamples::S16;
        // A trailing partial frame is dropped: 16-bit stereo has a block align of 4, so 1002 data
        // bytes give 250 frames.
        m_samples.frames = uint32_t(layout.dataSize / layout.blockAlign);
        return nullptr;
    }

    // ADPCM: SDL's decoder reads the same bytes; its result is checked against the layout read here.
    SDL_AudioSpec spec;
    Uint8* decoded = nullptr;
    Uint32 length = 0;
    // The size is capped at INT32_MAX because SDL_RWFromConstMem takes an int; passing 1 to
    // SDL_LoadWAV_RW makes SDL close the source.
    SDL_RWops* source = SDL_RWFromConstMem(data, int(std::min<size_t>(size, INT32_MAX)));
    if (!source || !SDL_LoadWAV_RW(source, 1, &spec, &decoded, &length)) {
        clear();
        return "Invalid WAV ADPCM data";
    }
    // The SDL buffer is freed on every return, because the samples are copied into m_decoded.
    std::unique_ptr<Uint8, void (*)(Uint8*)> owned(decoded, SDL_FreeWAV);
    const size_t samples = length / sizeof(int16_t);
    // SDL must have produced native 16-bit samples with the channel count read from the layout,
    // within the sample cap.
    if (spec.format != AUDIO_S16SYS || spec.channels != layout.channels || samples > kMaxDecodedSamples) {
        clear();
        return "Invalid WAV ADPCM data";
    }
    m_decoded.assign(reinterpret_cast<const int16_t*>(decoded), reinterpret_cast<const int16_t*>(decoded) + samples);
    m_samples.data = reinterpret_cast<const uint8_t*>(m_decoded.data());
    m_samples.format = SoundSamples::S16;
    m_samples.frames = uint32_t(samples / layout.channels);
    return nullptr;
}

const char* CSoundData::loadMp3(const uint8_t* data, size_t size)
{
    clear();
    // Cleared first, so every refusal leaves no samples behind.
    if (!data || size == 0)
        return "Not an MP3 file";
    const Mpg123Library* mpg123 = Mpg123Library::get();
    if (!mpg123)
        return "MP3 decoder unavailable";
    const StdioErrorCapture libraryMessages("libmpg123");
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, Mpg123Deleter> decoder(mpg123->newHandle(nullptr, &error), Mpg123Deleter{mpg123});
    if (!decoder)
        return "MP3 decoder unavailable";
    // MPG123_GAPLESS trims the encoder's padding at the start and end of the stream.
    mpg123->param(decoder.get(), MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    MemoryReader reader { data, size, 0 };
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123->replaceReaderHandle(decoder.get(), readMemory, seekMemory, nullptr) != MPG123_OK
        || mpg123->openHandle(decoder.get(), &reader) != MPG123_OK
        || mpg123->getFormat(decoder.get(), &rate, &channels, &encoding) != MPG123_OK)
        return "Not an MP3 file";
    if (rate <= 0 || rate > kMaxMp3Rate || (channels != 1 && channels != 2))
        return "Unsupported MP3 format";
    // Clearing the allowed formats and then allowing only signed 16-bit at the found rate and
    // channels makes the output match the S16 samples set below.
    mpg123->formatNone(decoder.get());
    if (mpg123->format(decoder.get(), rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK)
        return "Unsupported MP3 format";

    int16_t block[8192];
    for (;;) {
        size_t got = 0;
        const int result = mpg123->read(decoder.get(), block, sizeof block, &got);
        // The cap is checked before each append; going over discards everything decoded so far.
        if (m_decoded.size() + got / sizeof(int16_t) > kMaxDecodedSamples) {
            clear();
            return "MP3 data too long";
        }
        m_decoded.insert(m_decoded.end(), block, block + got / sizeof(int16_t));
        if (result == MPG123_NEW_FORMAT) {
            long newRate = 0;
            int newChannels = 0;
            mpg123->getFormat(decoder.get(), &newRate, &newChannels, &encoding);
            // A format change mid-stream ends decoding, and what came before it is kept; the same
            // rate and channels continue decoding.
            if (newRate != rate || newChannels != channels)
                break;
        } else if (result != MPG123_OK) {
            break; // the end, or data that cannot be decoded further: what was decoded plays
        }
    }
    if (m_decoded.empty())
        return "Not an MP3 file";
    // Trims a trailing half frame: 1001 stereo samples become 1000, which is 500 frames.
    m_decoded.resize(m_decoded.size() - m_decoded.size() % size_t(channels));
    m_samples.data = reinterpret_cast<const uint8_t*>(m_decoded.data());
    m_samples.format = SoundSamples::S16;
    m_samples.channels = uint8_t(channels);
    m_samples.frames = uint32_t(m_decoded.size() / size_t(channels));
    m_samples.rate = int32_t(rate);
    // Decoded PCM has one frame per block, so byte offsets here count in the decoded 16-bit data.
    m_blockBytes = uint32_t(2 * channels);
    m_framesPerBlock = 1;
    return nullptr;
}

uint32_t CSoundData::byteOffsetOf(uint32_t frame) const
{
    frame = std::min(frame, m_samples.frames);
    const uint64_t block = frame / m_framesPerBlock;
    const uint64_t within = frame % m_framesPerBlock;
    // For example, with 256-byte blocks of 505 frames, frame 600 lies in block 1 with 95 frames
    // into it: 256 + 95 * 256 / 505 = 256 + 48 = 304. The result is capped at INT32_MAX so
    // getPosition's cast stays non-negative.
    const uint64_t bytes = block * m_blockBytes + within * m_blockBytes / m_framesPerBlock;
    return uint32_t(std::min<uint64_t>(bytes, INT32_MAX));
}

uint32_t CSoundData::frameAt(int64_t byteOffset) const
{
    if (byteOffset <= 0 || m_blockBytes == 0)
        return 0;
    const uint64_t block = uint64_t(byteOffset) / m_blockBytes;
    const uint64_t within = uint64_t(byteOffset) % m_blockBytes;
    // With the same blocks, byte 300 lies in block 1 with 44 bytes into it: 505 + 44 * 505 / 256 =
    // 505 + 86 = 591. For 16-bit stereo PCM (4-byte blocks, 1 frame each), byte 1002 gives frame
    // 250.
    const uint64_t frame = block * m_framesPerBlock + within * m_framesPerBlock / m_blockBytes;
    return uint32_t(std::min<uint64_t>(frame, m_samples.frames));
}

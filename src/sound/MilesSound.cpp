// A sound as one mixer voice. Every change to a voice is made under the driver's lock, because
// SDL's audio thread mixes the voices.
#include "sound/MilesSound.h"

#include <algorithm>
#include <vector>

#include "assets/AssetErrors.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "foundation/LastError.h"
#include "foundation/Memory.h"
#include "sound/MilesSoundManager.h"
#include "sound/SoundDriver.h"
#include "sound/WavCueMarkers.h"

namespace {

// Saturates a 64-bit result to the int32 range instead of letting the narrowing cast wrap, so a
// millisecond figure that is too large for an int32 reads as INT32_MAX.
int32_t clampToInt(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}

// A function-local static, built on first use and never freed; every failure in open and in the
// manager's startup overwrites the text, so it holds only the latest reason.
std::string& soundLastError()
{
    static std::string text;
    return text;
}

// A voice that pause has set to SAMPLE_STOPPED therefore reads as paused; a code outside the four
// falls to the default.
int32_t soundStatusFromLibrary(int32_t code)
{
    switch (code) {
    case SAMPLE_FREE:
        return SOUND_FREE;
    case SAMPLE_DONE:
        return SOUND_DONE;
    case SAMPLE_PLAYING:
        return SOUND_PLAYING;
    case SAMPLE_STOPPED:
        return SOUND_PAUSED;
    default:
        return SOUND_OTHER;
    }
}

// Keeps only a weak reference to the manager's link, so the sound never keeps the manager or its
// driver alive through m_owner; owner must not be null.
PMilesSound::PMilesSound(PMilesSoundManager* owner)
    : m_owner(owner->link())
{
}

PMilesSound::~PMilesSound()
{
    // release runs first, while m_driver still holds the driver, so the voice is freed under a
    // live driver's lock.
    release();
    m_owner.reset();
}

// Idempotent: it runs at the start of open, on open's failure path and in the destructor. The
// voice is freed before m_data is cleared because the mixer voice was given m_data's samples,
// which the audio thread may still be reading.
void PMilesSound::release()
{
    if (m_sample >= 0) {
        SoundDriverLock hold(m_driver.get());
        m_driver->mixer().freeVoice(m_sample);
        m_sample = -1;
    }
    m_driver.reset();
    m_data.clear();
    if (m_lump) {
        --m_lump->lockCount;
        m_lump = nullptr;
    }
}

bool PMilesSound::open(CLump* lump)
{
    // Any previous sound is dropped first, so reopening never leaks a voice or a lump lock count.
    release();
    // A null lump maps to kind 0 and is refused here, before any lock count is taken.
    const int kind = lump ? mapLumpKind(int(lump->kind), true) : 0;
    if (kind != LUMP_WAV && kind != LUMP_MP3) {
        setLastErrorCode(MEDIAERR_LUMP_TYPE);
        return false;
    }
    m_lump = lump;
    // The count is taken before the remaining checks; every later refusal goes through release,
    // which gives it back.
    ++m_lump->lockCount;

    const std::shared_ptr<SoundOutputLink> owner = m_owner.lock();
    std::shared_ptr<CSoundDriver> driver = owner ? owner->driver : nullptr;
    // Only the first failing check sets the reason; the loaders return null on success, so refused
    // stays null only when the samples loaded.
    const char* refused = nullptr;
    if (!driver)
        refused = "No digital sound driver";
    else if (!lump->data || lump->streaming)
        refused = "Sound lump holds no data";
    else
        refused = kind == LUMP_WAV ? m_data.loadWav(lump->data, lump->size) : m_data.loadMp3(lump->data, lump->size);
    if (!refused) {
        SoundDriverLock hold(driver.get());
        // The voice is allocated under the lock because the audio thread walks the mixer's voices
        // while it mixes.
        m_sample = driver->mixer().allocateVoice(m_data.samples());
        if (m_sample < 0)
            refused = "No free sample handle";
    }
    // m_driver is still empty here, and m_sample is still -1 unless allocation succeeded, so
    // release will not lock a driver the sound never stored.
    if (refused) {
        soundLastError() = refused;
        release();
        return false;
    }
    // The driver is stored only on success, so m_sample >= 0 implies a non-null m_driver, which
    // withVoice and readVoice rely on.
    m_driver = std::move(driver);
    return true;
}

template <typename Change>
void PMilesSound::withVoice(Change change)
{
    if (m_sample < 0)
        return;
    SoundDriverLock hold(m_driver.get());
    change(m_driver->mixer().voice(m_sample));
}

template <typename Read>
int32_t PMilesSound::readVoice(Read read)
{
    // With no voice, every getter reads 0.
    if (m_sample < 0)
        return 0;
    SoundDriverLock hold(m_driver.get());
    return read(m_driver->mixer().voice(m_sample));
}

void PMilesSound::play(int32_t loops)
{
    withVoice([&](MixerVoice& voice) {
        voice.loops = loops;
        // Each play call restarts from frame 0.
        voice.position = 0;
        voice.state = SAMPLE_PLAYING;
    });
}

void PMilesSound::pause()
{
    withVoice([](MixerVoice& voice) {
        // Only a playing voice pauses; a done or free voice keeps its state.
        if (voice.state == SAMPLE_PLAYING)
            voice.state = SAMPLE_STOPPED;
    });
}

void PMilesSound::resume()
{
    withVoice([](MixerVoice& voice) {
        if (voice.state == SAMPLE_STOPPED)
            voice.state = SAMPLE_PLAYING;
    });
}

void PMilesSound::stop()
{
    withVoice([](MixerVoice& voice) { voice.state = SAMPLE_DONE; });
}

void PMilesSound::setRate(int32_t hz)
{
    withVoice([&](MixerVoice& voice) { voice.rate = clampPlaybackRate(hz); });
}

int32_t PMilesSound::getRate()
{
    return readVoice([](MixerVoice& voice) { return voice.rate; });
}

void PMilesSound::setVolume(int32_t volume)
{
    withVoice([&](MixerVoice& voice) { voice.volume = toLibraryScale(volume); });
}

int32_t PMilesSound::getVolume()
{
    return readVoice([](MixerVoice& voice) { return fromLibraryScale(voice.volume); });
}

void PMilesSound::setPan(int32_t pan)
{
    withVoice([&](MixerVoice& voice) { voice.pan = toLibraryScale(pan); });
}

int32_t PMilesSound::getPan()
{
    return readVoice([](MixerVoice& voice) { return fromLibraryScale(voice.pan); });
}

void PMilesSound::setPosition(int32_t bytes)
{
    // The position is fixed point, with the frame in the upper 32 bits and a zero fraction.
    // frameAt rounds the byte offset down to a frame and clamps it to the sound's length.
    withVoice([&](MixerVoice& voice) { voice.position = uint64_t(m_data.frameAt(bytes)) << 32; });
}

int32_t PMilesSound::getPosition()
{
    return readVoice([&](MixerVoice& voice) { return int32_t(m_data.byteOffsetOf(voice.frame())); });
}

void PMilesSound::setMsPosition(int32_t ms)
{
    // The first frame at or after the time, so that the position reads back as set (a frame
    // before it would read 1 ms lower at rates that are not a multiple of 1000).
    withVoice([&](MixerVoice& voice) {
        // For example, 10 ms at 22050 Hz gives (220500 + 999) / 1000 = 221 frames, which reads
        // back as 221000 / 22050 = 10 ms. Without the +999 it would be 220 frames, which reads
        // back as 9 ms.
        const int64_t frame = std::clamp<int64_t>((int64_t(ms) * voice.rate + 999) / 1000, 0, voice.samples.frames);
        voice.position = uint64_t(frame) << 32;
    });
}

int32_t PMilesSound::msPosition()
{
    return readVoice([](MixerVoice& voice) { return clampToInt(int64_t(voice.frame()) * 1000 / voice.rate); });
}

int32_t PMilesSound::msLength()
{
    // For example, 44100 frames at 22050 Hz is 2000 ms; the division truncates.
    return readVoice([](MixerVoice& voice) { return clampToInt(int64_t(voice.samples.frames) * 1000 / voice.rate); });
}

int32_t PMilesSound::loopCount()
{
    return readVoice([](MixerVoice& voice) { return voice.loops; });
}

int32_t PMilesSound::status()
{
    // A sound with no voice is answered directly, so readVoice's 0 never passes through the status
    // mapping.
    if (m_sample < 0)
        return SOUND_DONE;
    return soundStatusFromLibrary(readVoice([](MixerVoice& voice) { return voice.state; }));
}

const char* PMilesSound::lastError()
{
    return soundLastError().c_str();
}

SoundMarker* PMilesSound::markers(int32_t& count)
{
    // Returns null and leaves count untouched when no lump data is held or the cue reader fails;
    // count is set to 0 only when the read succeeds but finds no markers.
    if (!m_lump || !m_lump->data)
        return nullptr;
    std::vector<SoundMarker> found;
    if (!readWavCueMarkers(m_lump->data, m_lump->size, getRate(), found))
        return nullptr;
    if (found.empty()) {
        count = 0;
        return nullptr;
    }
    auto* block = static_cast<SoundMarker*>(memAlloc(int(found.size() * sizeof(SoundMarker))));
    if (!block)
        return nullptr;
    std::copy(found.begin(), found.end(), block);
    count = int32_t(found.size());
    return block;
}

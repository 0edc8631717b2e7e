// PMilesSound: a sound on this platform, one voice of its manager's mixer playing the samples of
// a WAV or MP3 lump (PCM WAV in place in the lump's memory). It holds one lock count on its lump
// while it holds a sample.
#pragma once

#include <memory>
#include <string>

#include "engine/Sound.h"
#include "sound/SoundData.h"

class CSoundDriver;
class PMilesSoundManager;
struct SoundOutputLink;

class PMilesSound final : public PSound {
public:
    explicit PMilesSound(PMilesSoundManager* owner);
    ~PMilesSound() override;

    bool open(CLump* lump) override;
    CLump* lump() override { return m_lump; }
    void play(int32_t loops) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void setRate(int32_t hz) override;
    int32_t getRate() override;
    void setVolume(int32_t volume) override;
    int32_t getVolume() override;
    void setPan(int32_t pan) override;
    int32_t getPan() override;
    void setPosition(int32_t bytes) override;
    int32_t getPosition() override;
    void setMsPosition(int32_t ms) override;
    int32_t msPosition() override;
    int32_t msLength() override;
    int32_t loopCount() override;
    void setUserData(uint32_t value) override { m_userData = value; }
    uint32_t getUserData() override { return m_userData; }
    int32_t status() override;
    const char* lastError() override;
    SoundMarker* markers(int32_t& count) override;

private:
    // Drops the sample (the voice stops) and the lump's lock count.
    void release();
    // Runs change on the held voice under the driver's lock; nothing without a sample.
    template <typename Change>
    void withVoice(Change change);
    template <typename Read>
    int32_t readVoice(Read read);

    std::weak_ptr<SoundOutputLink> m_owner; // the manager's output, gone with the manager
    std::shared_ptr<CSoundDriver> m_driver; // the driver the sample was taken from
    int m_sample = -1;                      // the mixer voice; -1 when none is held
    CLump* m_lump = nullptr;
    CSoundData m_data;
    uint32_t m_userData = 0;
};

// The library's status code as PSound::status reports it: 1 free -> 0, 2 done -> 1,
// 4 playing -> 2, 8 stopped -> 3, anything else -> 4.
int32_t soundStatusFromLibrary(int32_t code);

// The sound system's last error text, shared by every sound and the manager.
std::string& soundLastError();

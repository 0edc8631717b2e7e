// A sound manager without output for tests: it makes no sounds and every setting is ignored. A test
// overrides what it watches or needs (making sounds, the device calls).
#pragma once

#include <cstdint>

#include "engine/SoundManager.h"

class StubSoundManager : public PSoundManager {
public:
    PSound* createSound() override { return nullptr; }
    void destroySound(PSound*) override { }
    int32_t activeSoundCount() override { return 0; }
    void setMasterVolume(int32_t) override { }
    int32_t getMasterVolume() override { return 0; }
    void setCpuBudget(int32_t) override { }
    int32_t getCpuBudget() override { return 0; }
    int32_t cpuPercent() override { return 0; }
    void releaseDevice() override { }
    void reacquireDevice() override { }
    void stopForExit() override { }
};

// PSoundManager: the one sound system of the process, as the engine shell drives it: master volume,
// the output's processor load, and giving the output device up and taking it back.
#pragma once

class PSoundManager {
public:
    virtual ~PSoundManager() = default;
    // 0 to 100.
    virtual void setMasterVolume(int volume) = 0;
    // The output's share of the processor in percent; 0 without a driver.
    virtual int cpuPercent() = 0;
    virtual void releaseDevice() = 0;
    virtual void reacquireDevice() = 0;
};

// An offline sound system for tests: the sound manager started on SDL's dummy audio device with
// its output paused, so that the test renders the mixer on its own thread; lumps made from bytes
// (each in memory of exactly its size); standard sound tools run on temporary files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/Lump.h"
#include "engine/Sound.h"
#include "sound/MilesSoundManager.h"

class SoundKit {
public:
    explicit SoundKit(int32_t rate = 44100, int32_t bits = 16, int32_t channels = 2);
    ~SoundKit();
    SoundKit(const SoundKit&) = delete;
    SoundKit& operator=(const SoundKit&) = delete;

    // A lump of the kind holding a copy of bytes; the kit keeps it.
    CLump* lump(const std::string& bytes, uint32_t kind);
    // A new sound opened on bytes of the kind; null (with a test failure) when the open fails.
    std::unique_ptr<PSound> open(const std::string& bytes, uint32_t kind);
    // The next frames of output as interleaved 16-bit samples (the kit's bits must be 16).
    std::vector<int16_t> render(int32_t frames);

    PMilesSoundManager manager;
    int32_t channels;

private:
    std::vector<std::unique_ptr<CLump>> m_lumps;
    std::vector<std::unique_ptr<uint8_t[]>> m_memory;
};

// A new file in the test's temporary folder; its path.
std::string temporaryPath(const std::string& name);
std::string readFile(const std::string& path);
// size bytes from offset (fewer at the end of the file; npos: to the end).
std::string readFileRange(const std::string& path, size_t offset, size_t size);
void writeFile(const std::string& path, const std::string& bytes);
// Little-endian 16-bit samples of raw bytes.
std::vector<int16_t> samplesOf(const std::string& raw);
// Runs a shell command line; true when it exits 0.
bool runCommand(const std::string& commandLine);

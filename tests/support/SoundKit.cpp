// The offline sound system of the sound tests.
#include "support/SoundKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "assets/LumpKind.h"
#include "foundation/IdRanges.h"
#include "sound/SoundDriver.h"

// A startup failure is recorded with EXPECT, so construction goes on; releasing the device right
// away leaves output paused, and render then pulls samples from the mixer on the test's own
// thread.
SoundKit::SoundKit(int32_t rate, int32_t bits, int32_t channels)
    : channels(channels)
{
    registerIdRange(4, 30000000, 39999999);
    installLumpKindHook(lumpKindHook);
    EXPECT_TRUE(manager.startup(nullptr, false, rate, bits, channels));
    manager.releaseDevice();
}

SoundKit::~SoundKit()
{
    manager.shutdown();
}

// Each lump gets its own buffer of exactly bytes.size() bytes, and ids count up from 1 in creation
// order. Both are held through unique_ptr, so the returned pointer and lump->data stay put when
// the vectors grow, until the kit is destroyed.
CLump* SoundKit::lump(const std::string& bytes, uint32_t kind)
{
    m_memory.push_back(std::make_unique<uint8_t[]>(bytes.size()));
    std::memcpy(m_memory.back().get(), bytes.data(), bytes.size());
    auto lump = std::make_unique<CLump>();
    lump->id = uint32_t(m_lumps.size() + 1);
    lump->data = m_memory.back().get();
    lump->size = uint32_t(bytes.size());
    lump->kind = kind;
    m_lumps.push_back(std::move(lump));
    return m_lumps.back().get();
}

// The lump stays with the kit even when the open is refused.
std::unique_ptr<PSound> SoundKit::open(const std::string& bytes, uint32_t kind)
{
    std::unique_ptr<PSound> sound(manager.createSound());
    if (!sound->open(lump(bytes, kind))) {
        ADD_FAILURE() << "open refused: " << sound->lastError();
        return nullptr;
    }
    return sound;
}

std::vector<int16_t> SoundKit::render(int32_t frames)
{
    // Zero-filled, frames × channels samples: 512 stereo frames give 1024. Without a driver the
    // result stays all zeros.
    std::vector<int16_t> out(size_t(frames) * size_t(channels));
    if (manager.driver())
        manager.driver()->mixer().render(reinterpret_cast<uint8_t*>(out.data()), frames);
    return out;
}

std::string temporaryPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

std::string readFile(const std::string& path)
{
    return readFileRange(path, 0, std::string::npos);
}

std::string readFileRange(const std::string& path, size_t offset, size_t size)
{
    // The size is taken once: a file another thread keeps growing (the disk audio driver's) is
    // read as it was, never chased to an end that moves on.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff end = in ? std::streamoff(in.tellg()) : 0;
    // A file that failed to open, or an offset at or past the end, gives an empty string. For a
    // 100-byte file, offset 90 with size npos reads min(npos, 10) = 10 bytes; gcount trims the
    // result if fewer arrive.
    if (end <= std::streamoff(offset))
        return {};
    const size_t length = std::min(size, size_t(end) - offset);
    std::string bytes(length, '\0');
    in.seekg(std::streamoff(offset));
    in.read(bytes.data(), std::streamsize(length));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::vector<int16_t> samplesOf(const std::string& raw)
{
    // An odd trailing byte is dropped. Bytes 0x34 0x12 make 0x1234, and 0xFF 0xFF make -1.
    std::vector<int16_t> out(raw.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(uint16_t(uint8_t(raw[2 * i]) | uint8_t(raw[2 * i + 1]) << 8));
    return out;
}

bool runCommand(const std::string& commandLine)
{
    // Any non-zero status that std::system reports counts as failure.
    return std::system(commandLine.c_str()) == 0;
}

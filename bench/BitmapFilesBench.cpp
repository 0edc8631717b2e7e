// The Bitmap natives' picture files against their peers, run in the same process on the same
// files: Bitmap:openJPG of a 1600 × 1200 JPEG to a 16-bit bitmap against TurboJPEG's
// tjDecompress2 to RGB followed by a conversion to 5-6-5, and Bitmap:openBMP / Bitmap:saveBMP of
// a 1024 × 768 8-bit picture against SDL_LoadBMP / SDL_SaveBMP. The natives run as a title calls
// them (on an engine with a window on SDL's dummy driver); each case prints its time per call for
// ours and the peer and the ratio ours / peer (targets: 1.3 for the JPEG, 1.5 for the BMP cases).
#include <SDL.h>
#include <turbojpeg.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/WindowSystem.h"
#include "natives/BitmapNatives.h"
#include "shell/Engine.h"
#include "shell/NativeFamilyTable.h"
#include "vm/NativeFamilies.h"
#include "vm/SyscallTable.h"
#include "vm/VmInterface.h"

namespace {

constexpr int JpegWidth = 1600, JpegHeight = 1200;
constexpr int BmpWidth = 1024, BmpHeight = 768;
constexpr int OpenJpg = 100042, OpenBmp = 100035, SaveBmp = 100039;

std::string folder;
std::string jpegPath, bmpPath, savedPath, peerSavedPath;

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A smooth picture with some noise, as photographs have.
void writeJpeg()
{
    std::vector<uint8_t> rgb(size_t(JpegWidth) * JpegHeight * 3);
    std::mt19937 random(1600);
    for (int y = 0; y < JpegHeight; ++y)
        for (int x = 0; x < JpegWidth; ++x) {
            uint8_t* p = &rgb[(size_t(y) * JpegWidth + x) * 3];
            const int noise = int(random() % 16);
            p[0] = uint8_t((x * 255 / JpegWidth + noise) & 0xFF);
            p[1] = uint8_t((y * 255 / JpegHeight + noise) & 0xFF);
            p[2] = uint8_t(((x + y) / 12 + noise) & 0xFF);
        }
    tjhandle compressor = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(compressor, rgb.data(), JpegWidth, 0, JpegHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420, 85, 0);
    std::ofstream(jpegPath, std::ios::binary).write(reinterpret_cast<const char*>(jpeg), std::streamsize(size));
    tjFree(jpeg);
    tjDestroy(compressor);
}

void writeBmp()
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, BmpWidth, BmpHeight, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = SDL_Color { Uint8(i), Uint8(255 - i), Uint8(i * 5), 255 };
    SDL_SetPaletteColors(surface->format->palette, colours, 0, 256);
    for (int y = 0; y < BmpHeight; ++y)
        for (int x = 0; x < BmpWidth; ++x)
            static_cast<uint8_t*>(surface->pixels)[y * surface->pitch + x] = uint8_t(x ^ y);
    SDL_SaveBMP(surface, bmpPath.c_str());
    SDL_FreeSurface(surface);
}

// The engine as a title sees it: opened, the natives registered, a 64 × 48 window on the dummy
// video driver.
bool startEngine()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!createInstance("bitmapbench"))
        return false;
    getEngine()->open();
    getEngine()->dither = false;
    setNativeFamilies(engineNativeFamilies());
    registerAllSyscalls();
    return initWindowSystem(-1, -1, 64, 48, DEVICE_GDI);
}

// Destroys a bitmap and lets the lump cache free its pixels, as the engine's tick does when the
// cache outgrows its size.
void destroyBitmap(int32_t id)
{
    bitmapDestroy(uint32_t(id));
    getEngine()->lumpController.purge(-1);
}

// Calls a native with a file name (and a bitmap id first when given) and returns the INT32 it
// left, 0 when none.
int32_t callNative(int number, uint32_t nameHandle, int32_t bitmapId = 0)
{
    if (bitmapId != 0)
        vmPushInt(bitmapId);
    vmPushValue(VESKO_STRING, nameHandle);
    lookupSyscall(number)();
    return vmStackDepth() > 0 ? int32_t(vmPopRaw().payload) : 0;
}

void openJpgOurs(benchmark::State& state)
{
    const uint32_t name = vmNewStringFrom(jpegPath.c_str()).handle;
    for (auto _ : state) {
        const int32_t id = callNative(OpenJpg, name);
        if (id == 0)
            state.SkipWithError("Bitmap:openJPG failed");
        destroyBitmap(id);
    }
}

void openJpgTurbo(benchmark::State& state)
{
    tjhandle decompressor = tjInitDecompress();
    std::vector<uint8_t> rgb(size_t(JpegWidth) * JpegHeight * 3);
    std::vector<uint16_t> pixels(size_t(JpegWidth) * JpegHeight);
    for (auto _ : state) {
        const std::vector<uint8_t> jpeg = readFile(jpegPath);
        if (tjDecompress2(decompressor, jpeg.data(), jpeg.size(), rgb.data(), JpegWidth, 0, JpegHeight, TJPF_RGB, 0) != 0)
            state.SkipWithError("tjDecompress2 failed");
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint8_t* p = &rgb[i * 3];
            pixels[i] = uint16_t((p[0] & 0xF8) << 8 | (p[1] & 0xFC) << 3 | p[2] >> 3);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    tjDestroy(decompressor);
}

void openBmpOurs(benchmark::State& state)
{
    const uint32_t name = vmNewStringFrom(bmpPath.c_str()).handle;
    for (auto _ : state) {
        const int32_t id = callNative(OpenBmp, name);
        if (id == 0)
            state.SkipWithError("Bitmap:openBMP failed");
        destroyBitmap(id);
    }
}

void openBmpSdl(benchmark::State& state)
{
    for (auto _ : state) {
        SDL_Surface* surface = SDL_LoadBMP(bmpPath.c_str());
        if (!surface)
            state.SkipWithError("SDL_LoadBMP failed");
        SDL_FreeSurface(surface);
    }
}

void saveBmpOurs(benchmark::State& state)
{
    const uint32_t source = vmNewStringFrom(bmpPath.c_str()).handle;
    const uint32_t name = vmNewStringFrom(savedPath.c_str()).handle;
    const int32_t id = callNative(OpenBmp, source);
    for (auto _ : state)
        callNative(SaveBmp, name, id);
    destroyBitmap(id);
}

void saveBmpSdl(benchmark::State& state)
{
    SDL_Surface* surface = SDL_LoadBMP(bmpPath.c_str());
    for (auto _ : state)
        SDL_SaveBMP(surface, peerSavedPath.c_str());
    SDL_FreeSurface(surface);
}

// Google Benchmark's table, then seconds per call of each case and the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_seconds[run.benchmark_name()] = run.GetAdjustedRealTime(); // milliseconds
    }
    void printRatios() const
    {
        struct Pair {
            const char* name;
            const char* ours;
            const char* peer;
            double target;
        };
        std::printf("\n%-22s %12s %12s %8s %8s\n", "case", "ours ms", "peer ms", "ratio", "target");
        for (const Pair& p : { Pair { "openJPG 1600x1200", "openJpgOurs", "openJpgTurbo", 1.3 },
                 Pair { "openBMP 1024x768", "openBmpOurs", "openBmpSdl", 1.5 },
                 Pair { "saveBMP 1024x768", "saveBmpOurs", "saveBmpSdl", 1.5 } }) {
            const auto ours = m_seconds.find(p.ours), peer = m_seconds.find(p.peer);
            if (ours == m_seconds.end() || peer == m_seconds.end())
                continue;
            std::printf("%-22s %12.3f %12.3f %8.2f %8.2f\n", p.name, ours->second, peer->second,
                ours->second / peer->second, p.target);
        }
    }

private:
    std::map<std::string, double> m_seconds;
};

}

BENCHMARK(openJpgOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(openJpgTurbo)->Unit(benchmark::kMillisecond);
BENCHMARK(openBmpOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(openBmpSdl)->Unit(benchmark::kMillisecond);
BENCHMARK(saveBmpOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(saveBmpSdl)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    folder = (std::filesystem::temp_directory_path() / ("bitmapbench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    jpegPath = folder + "/picture.jpg";
    bmpPath = folder + "/picture.bmp";
    savedPath = folder + "/saved.bmp";
    peerSavedPath = folder + "/saved-by-sdl.bmp";
    if (!startEngine()) {
        std::fprintf(stderr, "the engine's window did not open\n");
        return 1;
    }
    writeJpeg();
    writeBmp();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    destroyInstance();
    std::filesystem::remove_all(folder);
    return 0;
}

// What the text natives cost against the C library in the same process:
//   - readLine: File:readLine over a 20 MB text file of lines of 0 to 160 characters, each line
//     a new script string as a title gets it, against getline(3) over the same file (goal: 2 or
//     less);
//   - find: zfkstring:find of a pattern at the end of a 1 MB string, called as a title calls it,
//     against memmem over the same bytes (goal: 1.5 or less).
// Prints the ratios with their goals.
#include <benchmark/benchmark.h>

#include "TimeRatioReport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unistd.h>

#include "natives/FileNatives.h"
#include "natives/StringNatives.h"
#include "vm/VeskoArray.h"
#include "vm/SyscallTable.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

namespace {

constexpr size_t kTextSize = 1 << 20;
constexpr char kPattern[] = "needle";

// The VM with the string natives and a 1 MB string of random letters ending in the pattern.
struct Texts {
    Texts()
    {
        vmReset();
        vmInit(nullptr);
        registerStringNatives();
        registerFileNatives();
        std::mt19937 random(9);
        text.resize(kTextSize);
        for (char& c : text)
            c = char('a' + random() % 26);
        std::memcpy(text.data() + kTextSize - sizeof kPattern + 1, kPattern, sizeof kPattern - 1);
        textHandle = vmNewStringFrom(text.c_str()).handle;
        patternHandle = vmNewStringFrom(kPattern).handle;
    }
    std::string text;
    uint32_t textHandle;
    uint32_t patternHandle;
};

Texts& texts()
{
    static Texts made;
    return made;
}

constexpr size_t kFileSize = 20 << 20;

// The 20 MB text file, removed when the program ends.
struct TextFile {
    TextFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/readline-bench-" + std::to_string(getpid()) + ".txt";
        std::mt19937 random(3);
        std::string text;
        text.reserve(kFileSize + 200);
        while (text.size() < kFileSize) {
            const size_t length = random() % 161;
            for (size_t i = 0; i < length; ++i)
                text += char(' ' + random() % 95);
            text += '\n';
        }
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0)
            std::abort();
    }
    ~TextFile() { std::remove(path.c_str()); }
    std::string path;
};

const TextFile& textFile()
{
    static const TextFile made;
    return made;
}

void readLineOurs(benchmark::State& state)
{
    texts();
    const SyscallFunc open = lookupSyscall(20001), readLine = lookupSyscall(20002), close = lookupSyscall(20004);
    const uint32_t name = vmNewStringFrom(textFile().path.c_str()).handle;
    for (auto _ : state) {
        vmPushValue(VESKO_STRING, name);
        vmPushInt(2);
        open();
        const int32_t handle = vmPopInt();
        for (;;) {
            vmPushInt(handle);
            readLine();
            const uint32_t line = vmPopValue(VESKO_STRING);
            if (!line)
                break;
            freeArray(line);
        }
        vmPushInt(handle);
        close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(readLineOurs)->Unit(benchmark::kMillisecond);

void readLineGetline(benchmark::State& state)
{
    for (auto _ : state) {
        FILE* file = std::fopen(textFile().path.c_str(), "rb");
        char* line = nullptr;
        size_t capacity = 0;
        while (getline(&line, &capacity, file) >= 0)
            benchmark::DoNotOptimize(line);
        std::free(line);
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(readLineGetline)->Unit(benchmark::kMillisecond);

void findOurs(benchmark::State& state)
{
    Texts& t = texts();
    const SyscallFunc find = lookupSyscall(140009);
    for (auto _ : state) {
        vmPushValue(VESKO_STRING, t.textHandle);
        vmPushInt(1);
        vmPushValue(VESKO_STRING, t.patternHandle);
        find();
        benchmark::DoNotOptimize(vmPopInt());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextSize));
}
BENCHMARK(findOurs)->Unit(benchmark::kMicrosecond);

void findMemmem(benchmark::State& state)
{
    Texts& t = texts();
    for (auto _ : state) {
        const void* hit = memmem(t.text.data(), t.text.size(), kPattern, sizeof kPattern - 1);
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextSize));
}
BENCHMARK(findMemmem)->Unit(benchmark::kMicrosecond);

constexpr TimeRatio kRatios[] = {
    { "File:readLine over 20 MB / getline", "readLineOurs", "readLineGetline", 2.0 },
    { "zfkstring:find on 1 MB / memmem", "findOurs", "findMemmem", 1.5 },
};

}

int main(int argc, char** argv)
{
    return runWithTimeRatios(argc, argv, kRatios);
}

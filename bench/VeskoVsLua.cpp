// Vesko against Lua 5.4 on seven workloads: an empty counted loop, an integer mix, float
// arithmetic, recursive calls, object method calls, string building and an array fill and sum.
// Each side runs as its own process, in turn, several times; the table shows per workload the
// median wall time and the peak resident size (ru_maxrss of the child) of each side and the
// ratios Vesko / Lua. Every program prints a checksum, and both sides must print the same one.
//
//   bench_VeskoVsLua [runs]        the comparison (5 runs of each side by default)
//   bench_VeskoVsLua --run file    runs one assembled Vesko program (Bench.main()V)
//
// The Vesko programs are bench/vesko/*.vasm, assembled at build time; the Lua programs are
// bench/lua/*.lua, run with Debian's lua5.4.
#include "shell/MemoryCodeStream.h"
#include "vm/ClassTable.h"
#include "vm/ScriptError.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const WORKLOADS[] = { "loop", "intmix", "float", "fib", "methods", "strings", "arrays" };
constexpr int CHECKSUM_NATIVE = 990001;

// ---- The Vesko side ----

void printChecksum()
{
    std::printf("%d\n", vmPopInt());
}

int runVesko(const char* fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    static std::vector<char> bytes;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::fprintf(stderr, "cannot read %s\n", fileName);
        return 1;
    }
    registerSyscall(CHECKSUM_NATIVE, printChecksum);
    vmInit(nullptr);
    auto* stream = new CMemoryCodeStream;
    stream->setBuffer(bytes.data(), static_cast<int>(bytes.size()));
    if (RawLoadClass(stream, "Bench") == 0 || CVeskoScheduler::startStatic("Bench", "main()V") < 0)
        return 1;
    while (CVeskoScheduler::runFrame()) {
    }
    std::fflush(stdout);
    return vmErrorFlag ? 1 : 0;
}

// ---- The comparison ----

struct Measure {
    double seconds = -1;
    long peakKb = 0;
    std::string output;
};

// Runs the program with its output caught; seconds < 0 when it failed.
Measure measure(const std::vector<std::string>& words)
{
    Measure result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return result;
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    char buffer[256];
    ssize_t got;
    while (spawned == 0 && (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    rusage usage {};
    if (spawned != 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakKb = usage.ru_maxrss;
    return result;
}

struct Summary {
    double seconds;
    long peakKb;
    std::string output;
    bool ok;
};

Summary medianOf(std::vector<Measure> runs)
{
    for (const Measure& run : runs)
        if (run.seconds < 0 || run.output != runs.front().output)
            return { 0, 0, run.output, false };
    std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
    std::vector<long> peaks;
    for (const Measure& run : runs)
        peaks.push_back(run.peakKb);
    std::sort(peaks.begin(), peaks.end());
    return { runs[runs.size() / 2].seconds, peaks[peaks.size() / 2], runs.front().output, true };
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

int compare(const char* self, int runs)
{
    std::printf("%-8s %11s %11s %7s %11s %11s %7s  %s\n", "workload", "vesko ms", "lua ms", "time", "vesko KB",
        "lua KB", "memory", "checksum");
    int failures = 0;
    for (const char* workload : WORKLOADS) {
        const std::string vesko = std::string(VESKO_PROGRAM_DIR) + "/" + workload + ".sob";
        const std::string lua = std::string(LUA_PROGRAM_DIR) + "/" + workload + ".lua";
        std::vector<Measure> veskoRuns, luaRuns;
        for (int i = 0; i < runs; ++i) {
            veskoRuns.push_back(measure({ self, "--run", vesko }));
            luaRuns.push_back(measure({ "lua5.4", lua }));
        }
        Summary v = medianOf(veskoRuns);
        Summary l = medianOf(luaRuns);
        if (!v.ok || !l.ok || v.output != l.output) {
            std::printf("%-8s failed: vesko \"%s\", lua \"%s\"\n", workload, trimmed(v.output).c_str(),
                trimmed(l.output).c_str());
            ++failures;
            continue;
        }
        std::printf("%-8s %11.1f %11.1f %7.2f %11ld %11ld %7.2f  %s\n", workload, v.seconds * 1000, l.seconds * 1000,
            v.seconds / l.seconds, v.peakKb, l.peakKb, double(v.peakKb) / double(l.peakKb),
            trimmed(v.output).c_str());
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}

}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--run")
        return runVesko(argv[2]);
    const int runs = argc == 2 ? std::max(1, std::atoi(argv[1])) : 5;
    return compare("/proc/self/exe", runs);
}

// Vesko against Lua 5.4, each workload the same algorithm on both sides: an empty counted loop,
// an integer mix, float arithmetic, recursive calls, object method calls, string building by
// concatenation, an array fill and sum, and programs written plainly (while loops testing at the
// top, statement by statement): calls on an object of another class, float code with division and
// integer-to-float conversion, integer expressions mixing locals and constants.
// Each side runs as its own process, in turn, several times; the table shows per workload the
// median processor time (user and system, of the run and its start-up; on a shared machine the
// wall time would also count the time a run waits for a processor) and the peak resident size of
// each side and the ratios Vesko / Lua. Every program prints a checksum, and both sides must print the same one.
// Two more columns show the memory each side needs for the work itself: the peak less that of a
// run of the program "empty" on the same side. The last columns are the instructions each side
// runs (one run under callgrind, machine-independent), with their ratio.
//
//   bench_VeskoVsLua [runs]        the comparison (11 runs of each side by default: the shortest
//                                  workloads take a few milliseconds, so one slow run in a few
//                                  would move a median of fewer)
//
// The Vesko programs are bench/vesko/*.vasm, assembled at build time, and run by vesko_runner, a
// program that links only the script machine (no display, sound or other shared libraries), so
// that its start-up and memory are the VM's own as Lua's are the interpreter's. The Lua programs
// are bench/lua/*.lua, run with Debian's lua5.4. Both sides run under GNU time (/usr/bin/time),
// and once more under valgrind's callgrind for the instruction counts.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const WORKLOADS[] = { "loop", "intmix", "float", "fib", "methods", "strings", "arrays", "calls",
    "floatdiv", "exprmix" };
const char* const EMPTY_PROGRAM = "empty";

struct Measure {
    double seconds = -1;
    long peakKb = 0;
    std::string output;
};

// Runs the program with its output caught; seconds < 0 when it failed. The peak resident size
// comes from GNU time: a child started straight from this process would have this process's own
// resident size counted in its ru_maxrss, as the exec replaces a memory map shared with it.
Measure measure(const std::vector<std::string>& program)
{
    Measure result;
    char peakFile[] = "/tmp/vesko-vs-lua-XXXXXX";
    const int peakFd = mkstemp(peakFile);
    if (peakFd < 0)
        return result;
    close(peakFd);
    std::vector<std::string> words { "/usr/bin/time", "-f", "%M", "-o", peakFile };
    words.insert(words.end(), program.begin(), program.end());
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        unlink(peakFile);
        return result;
    }
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    char buffer[256];
    ssize_t got;
    while (spawned == 0 && (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    // GNU time waits for the program, so its usage includes the program's.
    struct rusage usage {};
    const bool ran = spawned == 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
    const double seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::ifstream peak(peakFile);
    long peakKb = 0;
    if (ran && (peak >> peakKb) && peakKb > 0) {
        result.seconds = seconds;
        result.peakKb = peakKb;
    }
    unlink(peakFile);
    return result;
}

// The instructions the program runs, as callgrind counts them; 0 when valgrind is missing or the
// run failed.
double instructionCount(const std::vector<std::string>& program)
{
    char logFile[] = "/tmp/vesko-vs-lua-cg-XXXXXX";
    const int logFd = mkstemp(logFile);
    if (logFd < 0)
        return 0;
    close(logFd);
    std::vector<std::string> words { "valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
        std::string("--log-file=") + logFile };
    words.insert(words.end(), program.begin(), program.end());
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "valgrind", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const bool ran = spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
    double count = 0;
    std::ifstream log(logFile);
    std::string line;
    while (ran && std::getline(log, line)) {
        const size_t at = line.find("Collected : ");
        if (at != std::string::npos)
            count = std::atof(line.c_str() + at + 12);
    }
    unlink(logFile);
    return count;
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

struct Pair {
    Summary vesko;
    Summary lua;
};

std::string veskoProgram(const char* workload)
{
    return std::string(VESKO_PROGRAM_DIR) + "/" + workload + ".sob";
}

std::string luaProgram(const char* workload)
{
    return std::string(LUA_PROGRAM_DIR) + "/" + workload + ".lua";
}

Pair runBoth(const char* workload, int runs)
{
    const std::string vesko = veskoProgram(workload);
    const std::string lua = luaProgram(workload);
    std::vector<Measure> veskoRuns, luaRuns;
    for (int i = 0; i < runs; ++i) {
        veskoRuns.push_back(measure({ VESKO_RUNNER, vesko }));
        luaRuns.push_back(measure({ "lua5.4", lua }));
    }
    return { medianOf(veskoRuns), medianOf(luaRuns) };
}

bool agree(const char* workload, const Pair& pair)
{
    if (pair.vesko.ok && pair.lua.ok && pair.vesko.output == pair.lua.output)
        return true;
    std::printf("%-8s failed: vesko \"%s\", lua \"%s\"\n", workload, trimmed(pair.vesko.output).c_str(),
        trimmed(pair.lua.output).c_str());
    return false;
}

int compare(int runs)
{
    const Pair empty = runBoth(EMPTY_PROGRAM, runs);
    if (!agree(EMPTY_PROGRAM, empty))
        return 1;
    std::printf("empty runs: vesko %.1f ms %ld KB, lua %.1f ms %ld KB\n", empty.vesko.seconds * 1000,
        empty.vesko.peakKb, empty.lua.seconds * 1000, empty.lua.peakKb);
    std::printf("%-8s %9s %9s %6s %9s %9s %6s %9s %9s %11s %11s %6s  %s\n", "workload", "vesko ms", "lua ms",
        "time", "vesko KB", "lua KB", "memory", "vesko +KB", "lua +KB", "vesko Minst", "lua Minst", "inst",
        "checksum");
    int failures = 0;
    for (const char* workload : WORKLOADS) {
        const Pair pair = runBoth(workload, runs);
        if (!agree(workload, pair)) {
            ++failures;
            continue;
        }
        const Summary& v = pair.vesko;
        const Summary& l = pair.lua;
        const double veskoInstructions = instructionCount({ VESKO_RUNNER, veskoProgram(workload) });
        const double luaInstructions = instructionCount({ "lua5.4", luaProgram(workload) });
        std::printf("%-8s %9.1f %9.1f %6.2f %9ld %9ld %6.2f %9ld %9ld %11.1f %11.1f %6.2f  %s\n", workload,
            v.seconds * 1000, l.seconds * 1000, v.seconds / l.seconds, v.peakKb, l.peakKb,
            double(v.peakKb) / double(l.peakKb), std::max(0L, v.peakKb - empty.vesko.peakKb),
            std::max(0L, l.peakKb - empty.lua.peakKb), veskoInstructions / 1e6, luaInstructions / 1e6,
            luaInstructions > 0 ? veskoInstructions / luaInstructions : 0.0, trimmed(v.output).c_str());
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    const int runs = argc == 2 ? std::max(1, std::atoi(argv[1])) : 11;
    return compare(runs);
}

// Vesko against Lua 5.4 and against LuaJIT 2.1's interpreter (its compiler off: `luajit -joff`),
// each workload the same algorithm on every side: an empty counted loop, an integer mix, float
// arithmetic, recursive calls, object method calls, string building by concatenation, an array
// fill and sum, and programs written plainly (while loops testing at the top, statement by
// statement): calls on an object of another class, float code with division and integer-to-float
// conversion, integer expressions mixing locals and constants.
// Each side runs as its own process, the three in turn, several times; the table shows per
// workload the median processor time (user and system, of the run and its start-up; on a shared
// machine the wall time would also count the time a run waits for a processor) of each side and
// the ratios Vesko / Lua 5.4 (goal: 1.0 or less) and Vesko / LuaJIT (goal: 1.3 or less), and the
// peak resident size of Vesko and Lua 5.4 with its ratio. Every program prints a checksum, and all
// sides must print the same one. Two more columns show the memory Vesko and Lua 5.4 need for the
// work itself: the peak less that of a run of the program "empty" on the same side. The last
// columns are the instructions each side runs (one run under callgrind, machine-independent), with
// the ratios Vesko / Lua 5.4 and Vesko / LuaJIT.
//
//   bench_VeskoVsLua [runs]        the comparison (11 runs of each side by default: the shortest
//                                  workloads take a few milliseconds, so one slow run in a few
//                                  would move a median of fewer)
//
// The Vesko programs are bench/vesko/*.vasm, assembled at build time, and run by vesko_runner, a
// program that links only the script machine (no display, sound or other shared libraries), so
// that its start-up and memory are the VM's own as Lua's are the interpreter's. The Lua programs
// are bench/lua/*.lua, run with Debian's lua5.4 and luajit; LuaJIT speaks Lua 5.1, so the
// programs that use 5.3's integer operators have a 5.1 variant in bench/lua/5.1/ that LuaJIT runs
// instead. Every side runs under GNU time (/usr/bin/time), and once more under valgrind's
// callgrind for the instruction counts.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
constexpr double LUAJIT_GOAL = 1.3;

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
    double seconds = 0;
    long peakKb = 0;
    std::string output;
    bool ok = false;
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

enum Side { VESKO, LUA, LUAJIT, SIDES };

std::string veskoProgram(const char* workload)
{
    return std::string(VESKO_PROGRAM_DIR) + "/" + workload + ".sob";
}

std::string luaProgram(const char* workload)
{
    return std::string(LUA_PROGRAM_DIR) + "/" + workload + ".lua";
}

// The Lua 5.1 variant of the program where there is one, else the program itself.
std::string lua51Program(const char* workload)
{
    const std::string variant = std::string(LUA_PROGRAM_DIR) + "/5.1/" + workload + ".lua";
    return access(variant.c_str(), R_OK) == 0 ? variant : luaProgram(workload);
}

std::vector<std::string> command(Side side, const char* workload)
{
    switch (side) {
    case VESKO: return { VESKO_RUNNER, veskoProgram(workload) };
    case LUA: return { "lua5.4", luaProgram(workload) };
    default: return { "luajit", "-joff", lua51Program(workload) };
    }
}

const char* const SIDE_NAMES[SIDES] = { "vesko", "lua", "luajit" };

using Summaries = std::array<Summary, SIDES>;

// Each side's median of runs, the sides taking turns.
Summaries runAll(const char* workload, int runs)
{
    std::array<std::vector<Measure>, SIDES> measures;
    for (int i = 0; i < runs; ++i)
        for (int side = 0; side < SIDES; ++side)
            measures[size_t(side)].push_back(measure(command(Side(side), workload)));
    Summaries summaries;
    for (int side = 0; side < SIDES; ++side)
        summaries[size_t(side)] = medianOf(measures[size_t(side)]);
    return summaries;
}

bool agree(const char* workload, const Summaries& sides)
{
    bool same = true;
    for (const Summary& side : sides)
        same = same && side.ok && side.output == sides[VESKO].output;
    if (same)
        return true;
    std::printf("%-8s failed:", workload);
    for (int side = 0; side < SIDES; ++side)
        std::printf(" %s \"%s\"", SIDE_NAMES[side], trimmed(sides[size_t(side)].output).c_str());
    std::printf("\n");
    return false;
}

double ratio(double ours, double theirs)
{
    return theirs > 0 ? ours / theirs : 0.0;
}

int compare(int runs)
{
    const Summaries empty = runAll(EMPTY_PROGRAM, runs);
    if (!agree(EMPTY_PROGRAM, empty))
        return 1;
    std::printf("empty runs: vesko %.1f ms %ld KB, lua %.1f ms %ld KB, luajit %.1f ms %ld KB\n",
        empty[VESKO].seconds * 1000, empty[VESKO].peakKb, empty[LUA].seconds * 1000, empty[LUA].peakKb,
        empty[LUAJIT].seconds * 1000, empty[LUAJIT].peakKb);
    std::printf("%-8s %8s %8s %8s %6s %6s %9s %9s %6s %9s %9s %8s %8s %8s %6s %6s  %s\n", "workload", "vesko ms",
        "lua ms", "jit ms", "v/lua", "v/jit", "vesko KB", "lua KB", "memory", "vesko +KB", "lua +KB", "v Minst",
        "lua Mi", "jit Mi", "i/lua", "i/jit", "checksum");
    int failures = 0;
    double worstLua = 0, worstJit = 0;
    for (const char* workload : WORKLOADS) {
        const Summaries sides = runAll(workload, runs);
        if (!agree(workload, sides)) {
            ++failures;
            continue;
        }
        const Summary& v = sides[VESKO];
        const Summary& l = sides[LUA];
        const Summary& j = sides[LUAJIT];
        std::array<double, SIDES> instructions {};
        for (int side = 0; side < SIDES; ++side)
            instructions[size_t(side)] = instructionCount(command(Side(side), workload));
        worstLua = std::max(worstLua, ratio(v.seconds, l.seconds));
        worstJit = std::max(worstJit, ratio(v.seconds, j.seconds));
        std::printf("%-8s %8.1f %8.1f %8.1f %6.2f %6.2f %9ld %9ld %6.2f %9ld %9ld %8.1f %8.1f %8.1f %6.2f %6.2f  %s\n",
            workload, v.seconds * 1000, l.seconds * 1000, j.seconds * 1000, ratio(v.seconds, l.seconds),
            ratio(v.seconds, j.seconds), v.peakKb, l.peakKb, ratio(double(v.peakKb), double(l.peakKb)),
            std::max(0L, v.peakKb - empty[VESKO].peakKb), std::max(0L, l.peakKb - empty[LUA].peakKb),
            instructions[VESKO] / 1e6, instructions[LUA] / 1e6, instructions[LUAJIT] / 1e6,
            ratio(instructions[VESKO], instructions[LUA]), ratio(instructions[VESKO], instructions[LUAJIT]),
            trimmed(v.output).c_str());
        std::fflush(stdout);
    }
    std::printf("worst time ratios: vesko/lua %.2f (goal 1.00 or less), vesko/luajit %.2f (goal %.2f or less)\n",
        worstLua, worstJit, LUAJIT_GOAL);
    return failures == 0 ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    const int runs = argc == 2 ? std::max(1, std::atoi(argv[1])) : 11;
    return compare(runs);
}

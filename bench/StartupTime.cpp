// Start-up cost: the sample title "hello" started headless from its build folder, through its
// boot, its first frame and a clean quit, against the start of an empty Lua interpreter
// (`lua5.4 -e ''`) as the reference cost of starting a small process. Both are measured in
// processor time (user and system, from the child's resource usage), one run of each in turn so
// that both see the same machine load; the counters are the medians and "vs_lua", the title's
// median divided by Lua's (goal: 2 or less).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string benchFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    return std::filesystem::path(path).parent_path().string();
}

// Runs the program to its end; the processor seconds it took, or a negative value when it failed.
double runSeconds(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder)
{
    std::vector<std::string> words { program };
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::current_path(previous);
    int status = 0;
    rusage usage {};
    if (spawned != 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double luaSeconds()
{
    return runSeconds("lua5.4", { "-e", "" }, ".");
}

void prepareEnvironment(const std::string& home)
{
    std::filesystem::create_directories(home);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_SampleTitleVersusLua(benchmark::State& state)
{
    const std::string build = benchFolder();
    const std::string titleFolder = build + "/samples/hello";
    prepareEnvironment(build + "/samples/bench-home");
    std::vector<double> title, lua;
    for (auto _ : state) {
        const double luaRun = luaSeconds();
        if (luaRun < 0) {
            state.SkipWithError("lua5.4 did not run (scripts/setup-deps.sh installs it)");
            return;
        }
        const double titleRun = runSeconds("./hello", { "-m", "1" }, titleFolder);
        if (titleRun < 0) {
            state.SkipWithError("the sample title did not run to a clean quit (build the sample_hello target)");
            return;
        }
        state.SetIterationTime(titleRun);
        lua.push_back(luaRun);
        title.push_back(titleRun);
    }
    const double luaMedian = median(lua);
    state.counters["title_cpu_ms"] = median(title) * 1e3;
    state.counters["lua_cpu_ms"] = luaMedian * 1e3;
    if (luaMedian > 0)
        state.counters["vs_lua"] = median(title) / luaMedian;
}
BENCHMARK(BM_SampleTitleVersusLua)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);

}

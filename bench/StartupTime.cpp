// Start-up cost: the sample title "hello" started headless from its build folder, through its
// boot, five frames and a clean quit, against the start of an empty Lua interpreter
// (`lua5.4 -e ''`) as the reference cost of starting a small process. The counter "vs_lua" is the
// title's run time divided by Lua's.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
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

// Runs the program to its end; the seconds it took, or a negative value when it failed.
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
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::current_path(previous);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

void BM_LuaStart(benchmark::State& state)
{
    for (auto _ : state) {
        const double seconds = luaSeconds();
        if (seconds < 0) {
            state.SkipWithError("lua5.4 did not run (scripts/setup-deps.sh installs it)");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_LuaStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_SampleTitleRun(benchmark::State& state)
{
    const std::string build = benchFolder();
    const std::string titleFolder = build + "/samples/hello";
    prepareEnvironment(build + "/samples/bench-home");
    double luaTotal = 0;
    constexpr int kLuaRuns = 20;
    for (int i = 0; i < kLuaRuns; ++i)
        luaTotal += std::max(0.0, luaSeconds());
    double titleTotal = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const double seconds = runSeconds("./hello", { "-m", "5" }, titleFolder);
        if (seconds < 0) {
            state.SkipWithError("the sample title did not run to a clean quit (build the sample_hello target)");
            return;
        }
        state.SetIterationTime(seconds);
        titleTotal += seconds;
        ++runs;
    }
    if (runs > 0 && luaTotal > 0)
        state.counters["vs_lua"] = (titleTotal / double(runs)) / (luaTotal / kLuaRuns);
}
BENCHMARK(BM_SampleTitleRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}

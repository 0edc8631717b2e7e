// What running a program to its end costs, for the benchmarks whose peers are other programs: the
// wall time from its start to its end, and its processor time (user and system) from its resource
// usage. Its output and errors go to /dev/null.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ChildCost {
    double wallSeconds;
    double processorSeconds;
};

// Runs words[0] (found on the path) with the other words as arguments in folder (the current one
// when empty); nothing when it does not start or ends other than with status 0.
inline std::optional<ChildCost> runChild(std::vector<std::string> words, const std::string& folder = {})
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::filesystem::path previous = std::filesystem::current_path();
    if (!folder.empty())
        std::filesystem::current_path(folder);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::current_path(previous);
    int status = 0;
    rusage usage {};
    if (spawned != 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return ChildCost { wall, seconds(usage.ru_utime) + seconds(usage.ru_stime) };
}

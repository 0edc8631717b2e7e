// The folder that holds the running benchmark program: its build folder, where the benchmarks find
// what the build made for them and make their scratch files.
#pragma once

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

inline std::string benchFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    return std::filesystem::path(path).parent_path().string();
}

// A tree moved across file systems: 10,000 files of 4 KiB in 100 folders, from a tmpfs (/dev/shm)
// to the file system of the build folder (the root ext4 on a usual machine), moved by File:move's
// moveFile (copied, flushed to the disk, renamed into place, then the source removed) against
// `mv` followed by `sync -f` of the destination, which leave the tree on the disk as well. Each
// round makes the tree afresh and runs both, in an order that turns every round, from a file
// system with nothing left to write; the ratio is of the median wall times (goal: 2 or less).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "ChildProcessCost.h"
#include "InterleavedRounds.h"
#include "foundation/FileSystem.h"

namespace {

constexpr int kRounds = 7;
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr size_t kFileSize = 4096;

// Makes the tree at root; false when it could not.
bool makeTree(const std::string& root)
{
    std::string bytes(kFileSize, '\0');
    for (int folder = 0; folder < kFolders; ++folder) {
        const std::string path = root + "/folder" + std::to_string(folder);
        std::error_code failed;
        std::filesystem::create_directories(path, failed);
        for (int file = 0; file < kFilesPerFolder; ++file) {
            for (size_t i = 0; i < bytes.size(); i += 64)
                bytes[i] = char(folder * 31 + file * 7 + int(i));
            std::ofstream out(path + "/file" + std::to_string(file) + ".bin", std::ios::binary);
            if (failed || !out.write(bytes.data(), std::streamsize(bytes.size())))
                return false;
        }
    }
    return true;
}

// Flushes the file system that holds path, so that a timed move starts with nothing to write.
void flushFileSystemOf(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

// Makes the tree at source, flushes the destination's file system, and times move (which moves
// source to destination, true when it did) in wall seconds; then removes what it left.
std::optional<double> timedMove(
    const std::string& source, const std::string& destination, const std::function<bool()>& move)
{
    std::error_code ignored;
    std::filesystem::remove_all(source, ignored);
    std::filesystem::remove_all(destination, ignored);
    const std::string destinationFolder = std::filesystem::path(destination).parent_path().string();
    if (!makeTree(source))
        return std::nullopt;
    flushFileSystemOf(destinationFolder);
    const auto start = std::chrono::steady_clock::now();
    const bool moved = move();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool whole = moved && !std::filesystem::exists(source)
        && std::filesystem::exists(destination + "/folder" + std::to_string(kFolders - 1) + "/file"
            + std::to_string(kFilesPerFolder - 1) + ".bin");
    std::filesystem::remove_all(source, ignored);
    std::filesystem::remove_all(destination, ignored);
    flushFileSystemOf(destinationFolder);
    return whole ? std::optional<double>(seconds) : std::nullopt;
}

MedianRatioTable ratios;

void BM_TreeAcrossFileSystems(benchmark::State& state)
{
    const std::string sourceFolder = "/dev/shm/gorvax-bench-tree-" + std::to_string(getpid());
    const std::string destinationFolder = benchFolder() + "/bench-tree-" + std::to_string(getpid());
    std::filesystem::create_directories(sourceFolder);
    std::filesystem::create_directories(destinationFolder);
    struct stat here, there;
    if (stat(sourceFolder.c_str(), &here) != 0 || stat(destinationFolder.c_str(), &there) != 0
        || here.st_dev == there.st_dev) {
        std::filesystem::remove_all(sourceFolder);
        std::filesystem::remove_all(destinationFolder);
        return state.SkipWithError("/dev/shm is no tmpfs apart from the build folder's file system");
    }
    const std::string source = sourceFolder + "/tree", destination = destinationFolder + "/tree";
    const std::vector<std::function<std::optional<double>()>> sides = {
        [&] { return timedMove(source, destination, [&] { return moveFile(source.c_str(), destination.c_str()); }); },
        [&] {
            return timedMove(source, destination, [&] {
                return runChild({ "mv", source, destination }) && runChild({ "sync", "-f", destination });
            });
        },
    };
    const char* const failures[] = { "moveFile did not move the whole tree", "mv or sync -f failed" };
    std::vector<std::vector<double>> seconds;
    for (auto _ : state) {
        if (const std::optional<size_t> failed = runInterleaved(kRounds, sides, seconds)) {
            state.SkipWithError(failures[*failed]);
            break;
        }
        state.SetIterationTime(median(seconds[0]));
    }
    std::filesystem::remove_all(sourceFolder);
    std::filesystem::remove_all(destinationFolder);
    if (seconds.size() < 2 || seconds[1].empty())
        return;
    state.counters["moveFile_ms"] = median(seconds[0]) * 1e3;
    state.counters["mv_sync_ms"] = median(seconds[1]) * 1e3;
    ratios.add(
        "moveFile / (mv + sync -f), 10,000 files of 4 KiB, wall time", median(seconds[0]), median(seconds[1]), 2.0);
}

BENCHMARK(BM_TreeAcrossFileSystems)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}

int main(int argc, char** argv)
{
    return runWithMedianRatios(argc, argv, ratios);
}

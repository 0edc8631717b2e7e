// Trees moved across file systems, from a tmpfs (/dev/shm) to the file system of the build folder
// (the root ext4 on a usual machine), by File:move's moveFile (copied, flushed to the disk, renamed
// into place, then the source removed) against `mv` followed by a flush that leaves the tree on the
// disk as well:
//   - 10,000 files of 4 KiB in 100 folders, against `mv` and `sync -f` of the destination, from a
//     file system with nothing left to write (goal: 2 or less);
//   - 20 files of 4 KiB in 2 folders while another program (`dd`) has written 1 GiB to the same
//     file system and not flushed it, against `mv` and `sync` of each moved file and folder (goal: 2
//     or less), and, for information, against `mv` and `sync -f`, which waits for the other
//     program's gigabyte too;
//   - the 10,000 files beside that gigabyte, against `mv` and `sync -f` (goal: 2 or less).
// Each round makes the tree afresh and runs every side, in an order that turns every round; the
// ratios are of the median wall times.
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

constexpr size_t kFileSize = 4096;

// A tree of folders, each with the same number of files.
struct TreeShape {
    int folders;
    int filesPerFolder;
};

// Makes the tree at root; false when it could not.
bool makeTree(const std::string& root, TreeShape shape)
{
    std::string bytes(kFileSize, '\0');
    for (int folder = 0; folder < shape.folders; ++folder) {
        const std::string path = root + "/folder" + std::to_string(folder);
        std::error_code failed;
        std::filesystem::create_directories(path, failed);
        for (int file = 0; file < shape.filesPerFolder; ++file) {
            for (size_t i = 0; i < bytes.size(); i += 64)
                bytes[i] = char(folder * 31 + file * 7 + int(i));
            std::ofstream out(path + "/file" + std::to_string(file) + ".bin", std::ios::binary);
            if (failed || !out.write(bytes.data(), std::streamsize(bytes.size())))
                return false;
        }
    }
    return true;
}

// The paths of every folder and file of the tree at root, the root's own first.
std::vector<std::string> treeEntries(const std::string& root, TreeShape shape)
{
    std::vector<std::string> entries = { root };
    for (int folder = 0; folder < shape.folders; ++folder) {
        const std::string path = root + "/folder" + std::to_string(folder);
        entries.push_back(path);
        for (int file = 0; file < shape.filesPerFolder; ++file)
            entries.push_back(path + "/file" + std::to_string(file) + ".bin");
    }
    return entries;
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

// Makes the tree at source, flushes the destination's file system, lets another program write
// unflushedMiB there without flushing it (when not 0), and times move (which moves source to
// destination, true when it did) in wall seconds; then removes what it and the other program left.
std::optional<double> timedMove(const std::string& source, const std::string& destination, TreeShape shape,
    int unflushedMiB, const std::function<bool()>& move)
{
    std::error_code ignored;
    std::filesystem::remove_all(source, ignored);
    std::filesystem::remove_all(destination, ignored);
    const std::string destinationFolder = std::filesystem::path(destination).parent_path().string();
    const std::string unflushed = destinationFolder + "/unflushed.bin";
    if (!makeTree(source, shape))
        return std::nullopt;
    flushFileSystemOf(destinationFolder);
    if (unflushedMiB > 0
        && !runChild({ "dd", "if=/dev/zero", "of=" + unflushed, "bs=1M", "count=" + std::to_string(unflushedMiB),
            "status=none" }))
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    const bool moved = move();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool whole = moved && !std::filesystem::exists(source)
        && std::filesystem::exists(destination + "/folder" + std::to_string(shape.folders - 1) + "/file"
            + std::to_string(shape.filesPerFolder - 1) + ".bin");
    std::filesystem::remove_all(source, ignored);
    std::filesystem::remove_all(destination, ignored);
    std::filesystem::remove(unflushed, ignored);
    flushFileSystemOf(destinationFolder);
    return whole ? std::optional<double>(seconds) : std::nullopt;
}

MedianRatioTable ratios;

// A flush that follows `mv` to leave the moved tree on the disk.
struct Flush {
    const char* what;
    const char* counter; // the name of its median's counter
    std::function<std::vector<std::string>(const std::string& destination, TreeShape shape)> command;
};

const Flush kSyncFileSystem { "mv + sync -f", "mv_sync_f_ms", [](const std::string& destination, TreeShape) {
                                 return std::vector<std::string> { "sync", "-f", destination };
                             } };
const Flush kSyncEachEntry { "mv + sync of each entry", "mv_sync_each_ms",
    [](const std::string& destination, TreeShape shape) {
        std::vector<std::string> command = { "sync" };
        for (std::string& entry : treeEntries(destination, shape))
            command.push_back(std::move(entry));
        return command;
    } };

// Times moveFile against mv with each flush of flushes, the tree shaped so, beside unflushedMiB of
// another program's; adds a ratio for each flush, of which only the first has a goal (goal).
void compareWithMv(benchmark::State& state, const char* what, TreeShape shape, int unflushedMiB, int rounds,
    const std::vector<Flush>& flushes, double goal)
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
    std::vector<std::function<std::optional<double>()>> sides = { [&] {
        return timedMove(
            source, destination, shape, unflushedMiB, [&] { return moveFile(source.c_str(), destination.c_str()); });
    } };
    std::vector<std::string> failures = { "moveFile did not move the whole tree" };
    for (const Flush& flush : flushes) {
        sides.push_back([&] {
            return timedMove(source, destination, shape, unflushedMiB, [&] {
                return runChild({ "mv", source, destination }) && runChild(flush.command(destination, shape));
            });
        });
        failures.push_back(std::string(flush.what) + " failed");
    }
    std::vector<std::vector<double>> seconds;
    for (auto _ : state) {
        if (const std::optional<size_t> failed = runInterleaved(rounds, sides, seconds)) {
            state.SkipWithError(failures[*failed].c_str());
            break;
        }
        state.SetIterationTime(median(seconds[0]));
    }
    std::filesystem::remove_all(sourceFolder);
    std::filesystem::remove_all(destinationFolder);
    if (seconds.size() < sides.size() || seconds.back().empty())
        return;
    state.counters["moveFile_ms"] = median(seconds[0]) * 1e3;
    for (size_t side = 1; side < sides.size(); ++side) {
        const Flush& flush = flushes[side - 1];
        state.counters[flush.counter] = median(seconds[side]) * 1e3;
        ratios.add(std::string("moveFile / (") + flush.what + "), " + what, median(seconds[0]), median(seconds[side]),
            side == 1 ? goal : 0);
    }
}

void BM_TreeAcrossFileSystems(benchmark::State& state)
{
    compareWithMv(state, "10,000 files of 4 KiB", { 100, 100 }, 0, 7, { kSyncFileSystem }, 2.0);
}

void BM_SmallTreeBesideUnflushedData(benchmark::State& state)
{
    compareWithMv(
        state, "20 files beside 1 GiB unflushed", { 2, 10 }, 1024, 5, { kSyncEachEntry, kSyncFileSystem }, 2.0);
}

void BM_TreeBesideUnflushedData(benchmark::State& state)
{
    compareWithMv(state, "10,000 files beside 1 GiB unflushed", { 100, 100 }, 1024, 3, { kSyncFileSystem }, 2.0);
}

BENCHMARK(BM_TreeAcrossFileSystems)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SmallTreeBesideUnflushedData)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TreeBesideUnflushedData)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}

int main(int argc, char** argv)
{
    return runWithMedianRatios(argc, argv, ratios);
}

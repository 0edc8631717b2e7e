// Archive reading speed and memory: every lump of a 100 MB archive read through the archive
// source against the same bytes read from plain files (counter "ratio", goal >= 0.8), on each
// vector path of the descrambling that the processor runs, also with the archive's key pinned
// (every read then digests its lump, so MD5 sets the pace: no goal), and a
// preload storm over that archive with a 16 MB cache budget (counter "peak_rss_mb", goal: the
// budget plus the locked lumps above the process's baseline, not the archive's size).
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assets/LumpController.h"
#include "assets/PanFormat.h"
#include "assets/PanLumpSource.h"
#include "assets/PanSignature.h"
#include "foundation/FileStream.h"
#include "foundation/VectorPaths.h"
#include "pantool/PanWriter.h"

namespace {

constexpr uint32_t kLumpCount = 400;
constexpr uint32_t kLumpSize = 256 * 1024; // 400 x 256 KB = 100 MB
constexpr uint64_t kHeapSize = 16 * 1024 * 1024;
constexpr uint32_t kLockEvery = 40;

struct Fixture {
    std::string folder;
    std::string archive;
    std::vector<std::string> files;
    std::string fingerprint; // of the archive's key
};

// Removes the 200 MB of fixture files when the program ends.
struct FolderRemover {
    std::string folder;
    ~FolderRemover()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// Writes the archive and the plain files in a child process, so that building them in memory
// leaves no trace in this process's resident memory.
const Fixture& fixture()
{
    static const Fixture made = [] {
        Fixture f;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pan-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        f.folder = pattern;
        static const FolderRemover remover{f.folder};
        f.archive = f.folder + "/bench-000000.pan";
        for (uint32_t id = 1; id <= kLumpCount; ++id)
            f.files.push_back(f.folder + "/lump" + std::to_string(id) + ".dat");
        const pid_t child = fork();
        if (child == 0) {
            EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
            std::vector<PanLumpInput> lumps;
            for (uint32_t id = 1; id <= kLumpCount; ++id) {
                PanLumpInput lump;
                lump.id = id;
                lump.kind = 10;
                lump.data.resize(kLumpSize);
                for (uint32_t i = 0; i < kLumpSize; ++i)
                    lump.data[i] = static_cast<uint8_t>(i * 31 + id);
                if (!writeWholeFile(f.files[id - 1], lump.data))
                    _exit(1);
                lumps.push_back(std::move(lump));
            }
            std::string error;
            _exit(key && writePanArchive(f.archive, {lumps}, key, error) ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::abort();
        char header[kPanHeaderSize];
        PanPublicKey key;
        PFileStream file;
        if (!file.open(f.archive.c_str(), PFileStream::ModeRead) || file.read(header, sizeof header) != sizeof header
            || !decodePanKeyText(header + kPanKeyTextAt, key))
            std::abort();
        f.fingerprint = panKeyFingerprint(key.modulus);
        return f;
    }();
    return made;
}

// Resident memory figures of this process in kilobytes ("VmHWM" peak, "VmRSS" now).
long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The arguments are the vector path the descrambling takes (VectorPath), so AVX-512 shows turned
// off as well as on, and whether the archive's key is pinned.
void ArchiveVersusPlainFiles(benchmark::State& state)
{
    const VectorPath path = static_cast<VectorPath>(state.range(0));
    const bool pinned = state.range(1) != 0;
    if (path > processorVectorPath()) {
        state.SkipWithError("this processor does not run that path");
        return;
    }
    limitVectorPath(path);
    state.SetLabel(std::string(vectorPathName(path)) + (pinned ? ", pinned" : ""));
    const Fixture& f = fixture();
    CPanLumpSource source;
    setPanTrustedKeys(pinned ? f.fingerprint.c_str() : nullptr);
    const bool opened = source.open(f.archive.c_str(), 0);
    setPanTrustedKeys(nullptr);
    if (!opened) {
        state.SkipWithError("the archive does not open");
        return;
    }
    std::vector<uint8_t> buffer(kLumpSize);
    using Clock = std::chrono::steady_clock;
    Clock::duration archiveTime{}, plainTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        for (uint32_t id = 1; id <= kLumpCount; ++id) {
            uint32_t kind = 0;
            if (!source.readLump(id, buffer.data(), &kind))
                state.SkipWithError("an archive lump failed");
        }
        const auto middle = Clock::now();
        for (const std::string& path : f.files) {
            PFileStream file;
            if (!file.open(path.c_str(), PFileStream::ModeRead) || file.read(buffer.data(), file.size()) != kLumpSize)
                state.SkipWithError("a plain file failed");
        }
        archiveTime += middle - start;
        plainTime += Clock::now() - middle;
        benchmark::DoNotOptimize(buffer.data());
    }
    const double megabytes = static_cast<double>(kLumpCount) * kLumpSize / 1e6 * static_cast<double>(state.iterations());
    const double archiveSeconds = std::chrono::duration<double>(archiveTime).count();
    const double plainSeconds = std::chrono::duration<double>(plainTime).count();
    state.counters["archive_MBps"] = megabytes / archiveSeconds;
    state.counters["plain_MBps"] = megabytes / plainSeconds;
    state.counters["ratio"] = plainSeconds / archiveSeconds;
}
BENCHMARK(ArchiveVersusPlainFiles)
    ->ArgsProduct({{int(VectorPath::Avx512), int(VectorPath::Avx2), int(VectorPath::Plain)}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void PreloadStorm(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        CPanLumpSource source;
        if (!source.open(f.archive.c_str(), 0)) {
            state.SkipWithError("the archive does not open");
            return;
        }
        const long baselineKb = statusKb("VmRSS");
        resetPeakResident();
        uint64_t lockedBytes = 0;
        {
            CLumpController lumps;
            lumps.addSource(&source);
            std::vector<CLump*> locked;
            for (uint32_t id = 1; id <= kLumpCount; ++id) {
                lumps.queuePreload(id);
                lumps.preloadStep(16);
                CLump* lump = lumps.getLump(id);
                if (!lump) {
                    state.SkipWithError("a lump failed");
                    return;
                }
                if (id % kLockEvery == 0) {
                    ++lump->lockCount;
                    locked.push_back(lump);
                    lockedBytes += lump->size;
                }
                // The frame tick's trim of a cache without a fixed heap.
                ++lumps.frameStamp;
                if (lumps.bytesCached > kHeapSize)
                    lumps.purge(static_cast<int>(lumps.bytesCached - kHeapSize + kHeapSize / 10));
            }
            for (CLump* lump : locked)
                --lump->lockCount;
        }
        const long peakKb = statusKb("VmHWM");
        state.counters["baseline_rss_mb"] = baselineKb / 1024.0;
        state.counters["peak_rss_mb"] = peakKb / 1024.0;
        state.counters["growth_mb"] = (peakKb - baselineKb) / 1024.0;
        state.counters["budget_plus_locked_mb"] = (kHeapSize + lockedBytes) / 1048576.0;
        state.counters["archive_mb"] = static_cast<double>(kLumpCount) * kLumpSize / 1048576.0;
    }
}
BENCHMARK(PreloadStorm)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

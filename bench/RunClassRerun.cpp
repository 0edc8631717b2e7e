// One fuzz input run again and again in one process, as libFuzzer does: the RunClass target's own
// entries (fuzz/RunClass.cpp, linked in) set the harness up once (its pools grown before any budget
// applies, and one untimed run) and then run the seed class-handle-at-int-min eight times, and the eighth
// run's processor time over the first's shows whether what one run leaves behind (handle tables
// grown to a peak, pools of freed blocks) makes the next ones dearer. Every run starts with the
// whole of the harness's budgets and does the same work. Each round runs in a child process of its
// own, so that every round starts from a fresh process; the table shows the median of the rounds'
// ratios (goal: 1.5 or less) and the medians of the first and eighth runs.
//
//   bench_RunClassRerun [rounds]     (11 rounds by default)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "ProcessorTimes.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr int RUNS = 8;
constexpr double TARGET_RATIO = 1.5;

using RunTimes = std::array<double, RUNS>;

// The seconds of each of the RUNS runs of the input in a child process; false when the child
// failed.
bool runRound(const std::vector<uint8_t>& input, RunTimes& times)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        LLVMFuzzerInitialize(nullptr, nullptr);
        // An untimed run first: the process's first touches of the pools' pages and of the code
        // cost some milliseconds once, against a fraction of one for the input's own work.
        LLVMFuzzerTestOneInput(input.data(), input.size());
        RunTimes measured {};
        for (double& seconds : measured) {
            const double start = processorSeconds();
            LLVMFuzzerTestOneInput(input.data(), input.size());
            seconds = processorSeconds() - start;
        }
        const bool written = write(pipeEnds[1], measured.data(), sizeof measured) == ssize_t(sizeof measured);
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    const bool read = child > 0 && ::read(pipeEnds[0], times.data(), sizeof times) == ssize_t(sizeof times);
    close(pipeEnds[0]);
    int status = 0;
    const bool exited = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return read && exited;
}

}

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    std::ifstream file(RUNCLASS_SEED, std::ios::binary);
    const std::vector<uint8_t> input { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    if (input.empty()) {
        std::fprintf(stderr, "cannot read the seed %s\n", RUNCLASS_SEED);
        return 1;
    }
    std::vector<double> firsts, lasts, ratios;
    std::printf("%-6s", "round");
    for (int run = 1; run <= RUNS; ++run)
        std::printf(" %8s%d", "run ", run);
    std::printf(" %9s\n", "8th/1st");
    for (int round = 1; round <= rounds; ++round) {
        RunTimes times {};
        if (!runRound(input, times)) {
            std::fprintf(stderr, "round %d failed\n", round);
            return 1;
        }
        std::printf("%-6d", round);
        for (double seconds : times)
            std::printf(" %8.5f", seconds);
        std::printf(" %9.2f\n", times[RUNS - 1] / times[0]);
        std::fflush(stdout);
        firsts.push_back(times[0]);
        lasts.push_back(times[RUNS - 1]);
        ratios.push_back(times[RUNS - 1] / times[0]);
    }
    const double ratio = median(ratios);
    std::printf("median of %d rounds: first run %.5f s, eighth run %.5f s, eighth/first %.2f (target %.2f or less)\n",
        rounds, median(firsts), median(lasts), ratio, TARGET_RATIO);
    return ratio <= TARGET_RATIO ? 0 : 1;
}

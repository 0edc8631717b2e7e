// SDL's audio started without what the sound libraries print (sound/QuietAudioStart.h). The library
// that prints is a stand-in, so that the test holds whichever drivers this machine's SDL tries and
// whatever they print: SDL's memory functions, replaced for the start, print a report on stdio's
// standard error at the first allocation SDL makes while its audio starts, as PipeWire's client
// library reports its missing configuration while SDL's driver looks for a server.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "sound/QuietAudioStart.h"
#include "support/OwnedChild.h"

namespace {

constexpr char kStandInReport[] = "stand-in library: no configuration file found\n";

SDL_malloc_func sdlMalloc;
SDL_calloc_func sdlCalloc;
SDL_realloc_func sdlRealloc;
bool audioStarting = false;
int allocationsWhileStarting = 0;

void reportOnFirstAllocation()
{
    if (audioStarting && allocationsWhileStarting++ == 0)
        std::fputs(kStandInReport, stderr);
}

void* reportingMalloc(size_t size)
{
    reportOnFirstAllocation();
    return sdlMalloc(size);
}

void* reportingCalloc(size_t count, size_t size)
{
    reportOnFirstAllocation();
    return sdlCalloc(count, size);
}

void* reportingRealloc(void* block, size_t size)
{
    reportOnFirstAllocation();
    return sdlRealloc(block, size);
}

// How the child that starts the audio ends.
enum Outcome { Started, AlreadyStarted, NotStarted, NothingReported };

// In a child process whose standard error is a pipe, SDL's audio starts quietly on the dummy driver
// while the stand-in prints its report: the start succeeds, the report is written, and none of it
// reaches the descriptor.
TEST(QuietAudioStart, WhatALibraryPrintsWhileTheAudioStartsNeverReachesStandardError)
{
    int ends[2];
    OwnedChild child([&, errorOutput = madePipe(ends)] {
        if (errorOutput[1] < 0 || dup2(errorOutput[1], STDERR_FILENO) < 0)
            _exit(127);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (SDL_WasInit(SDL_INIT_AUDIO))
            _exit(AlreadyStarted);
        SDL_free_func sdlFree;
        SDL_GetMemoryFunctions(&sdlMalloc, &sdlCalloc, &sdlRealloc, &sdlFree);
        SDL_SetMemoryFunctions(reportingMalloc, reportingCalloc, reportingRealloc, sdlFree);
        audioStarting = true;
        const bool started = startAudioQuietly();
        audioStarting = false;
        std::fflush(stderr);
        _exit(!started ? NotStarted : allocationsWhileStarting == 0 ? NothingReported : Started);
    });
    ASSERT_GE(ends[0], 0);
    close(ends[1]);
    const std::string errorOutput = readAll(ends[0]);
    close(ends[0]);
    const std::optional<int> status = child.waitFor(kPeerPatience);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), Started)
        << "1: SDL's audio was started before, 2: the start failed, 3: SDL made no allocation during it";
    EXPECT_EQ(errorOutput.find(kStandInReport), std::string::npos) << errorOutput;
}

}

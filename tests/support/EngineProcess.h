// Runs the real engine executable as a title in a folder of its own, headless, with private user
// folders under that folder, and reports how it ended.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pantool/PanWriter.h"

struct EngineRun {
    int exitStatus = -1; // -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, 0 when it exited
    bool timedOut = false;
    std::string errorOutput;
    std::string logFile; // c:\logfile.txt of the run
};

// The lumps of a small title: its settings as lump 1 "<name>.ini" and the classes assembled from
// classSource as lump 100 "<name>.sob".
std::vector<PanLumpInput> titleLumps(
    const std::string& name, const std::string& settings, const std::string& classSource);

// A folder holding the link "<name>" to the engine executable and, when lumps are given, the
// archive "<name>-000000.pan" of them, signed with the test key.
std::string makeTitleFolder(const std::string& name, const std::vector<PanLumpInput>& lumps);
// A folder as makeTitleFolder makes it for the sample title "hello", holding a copy of the archive
// this build made of it; "" (and the calling test fails) when the sample title is not built.
std::string makeSampleTitleFolder();
// The engine executable of this build.
std::string engineExecutable();

// Starts folder/name with the arguments (an owned child: it dies with the test program) and waits
// for it: at most timeoutSeconds after whileRunning returned, then it is killed and timedOut set.
// whileRunning, when given, is called with the process id while the engine runs and may signal it. The title runs on
// SDL's dummy drivers unless environment names other values; a variable given an empty value is
// removed from the title's environment.
EngineRun runTitle(const std::string& folder, const std::string& name, const std::vector<std::string>& arguments,
    const std::function<void(pid_t, const std::string& folder)>& whileRunning = {}, int timeoutSeconds = 60,
    const std::vector<std::pair<std::string, std::string>>& environment = {});

// In a child process: becomes folder/name with the arguments, as runTitle starts it (its folder
// current, standard error to folder/stderr.txt, private user folders, SDL's dummy drivers, then
// environment, where an empty value removes the variable); standard input and output stay as they
// are. Never returns.
[[noreturn]] void execTitle(const std::string& folder, const std::string& name, const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& environment = {});

// The standard error text of a running title so far.
std::string errorOutputSoFar(const std::string& folder);
// The log lines of a run without their time stamps.
std::vector<std::string> logLinesOf(const std::string& logFile);

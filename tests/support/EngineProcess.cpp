// Running the engine executable for end-to-end tests.
#include "support/EngineProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "support/ClassFiles.h"
#include "support/FileTestKit.h"
#include "support/OwnedChild.h"
#include "support/PanFixture.h"

std::string engineExecutable()
{
    return std::string(GORVAX_BINARY_DIR) + "/gorvax";
}

std::vector<PanLumpInput> titleLumps(
    const std::string& name, const std::string& settings, const std::string& classSource)
{
    PanLumpInput ini;
    ini.id = 1;
    ini.kind = 10;
    ini.name = name + ".ini";
    ini.data.assign(settings.begin(), settings.end());
    PanLumpInput classes;
    classes.id = 100;
    classes.kind = 3;
    classes.name = name + ".sob";
    classes.data = assembleOrFail(classSource);
    return { ini, classes };
}

std::string makeTitleFolder(const std::string& name, const std::vector<PanLumpInput>& lumps)
{
    const std::string folder = makeTestFolder();
    // With no lumps no archive is written, which lets makeSampleTitleFolder copy the built archive
    // in instead.
    if (!lumps.empty())
        writeTestArchive(folder, name + "-000000.pan", { lumps });
    // execTitle starts the title through this link as "./<name>".
    std::filesystem::create_symlink(engineExecutable(), folder + "/" + name);
    return folder;
}

std::string makeSampleTitleFolder()
{
    const std::string sample = std::string(GORVAX_BINARY_DIR) + "/samples/hello/hello-000000.pan";
    if (!std::filesystem::exists(sample)) {
        ADD_FAILURE() << "build the sample_hello target";
        return {};
    }
    const std::string folder = makeTitleFolder("hello", {});
    std::filesystem::copy_file(sample, folder + "/hello-000000.pan");
    return folder;
}

std::string errorOutputSoFar(const std::string& folder)
{
    return readHostFile(folder + "/stderr.txt");
}

void execTitle(const std::string& folder, const std::string& name, const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& environment)
{
    // The exit codes tell apart where the child failed before becoming the title: 120 for chdir,
    // 121 for the redirection, 122 for execv. _exit skips the parent's atexit handlers and stdio
    // flushes copied into the child.
    if (chdir(folder.c_str()) != 0)
        _exit(120);
    // The path is relative to the folder just made current; errorOutputSoFar reads the same file.
    if (!freopen("stderr.txt", "w", stderr))
        _exit(121);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folder + "/run").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The caller's environment is applied after the defaults, so it can replace the dummy drivers
    // or, with an empty value, remove a variable.
    for (const auto& [variable, value] : environment) {
        if (value.empty())
            unsetenv(variable.c_str());
        else
            setenv(variable.c_str(), value.c_str(), 1);
    }
    // words must outlive execv, since argv holds pointers into their buffers.
    std::vector<std::string> words { "./" + name };
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // execv returns only when it fails.
    execv(argv[0], argv.data());
    _exit(122);
}

EngineRun runTitle(const std::string& folder, const std::string& name, const std::vector<std::string>& arguments,
    const std::function<void(pid_t, const std::string& folder)>& whileRunning, int timeoutSeconds,
    const std::vector<std::pair<std::string, std::string>>& environment)
{
    // Only the runtime folder is created here. A log file from an earlier run in the same folder
    // is removed, so it is not read back as this run's.
    std::filesystem::create_directories(folder + "/run");
    std::filesystem::remove(folder + "/data/gorvax/drive_c/logfile.txt");
    OwnedChild child([&] {
        // Standard output is discarded for runTitle only; execTitle leaves it as it is.
        if (!freopen("/dev/null", "w", stdout))
            _exit(121);
        execTitle(folder, name, arguments, environment);
    });
    EngineRun run;
    if (child.pid() < 0) {
        ADD_FAILURE() << "fork failed";
        return run;
    }
    // whileRunning runs before the wait starts, so the timeout counts from its return.
    if (whileRunning)
        whileRunning(child.pid(), folder);
    std::optional<int> ended = child.waitFor(std::chrono::seconds(timeoutSeconds));
    if (!ended) {
        run.timedOut = true;
        ended = child.stop(SIGKILL);
    }
    const int status = *ended;
    // Exactly one of exitStatus and signal is set from the status; the other keeps its default of
    // -1 or 0.
    if (WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    run.errorOutput = errorOutputSoFar(folder);
    run.logFile = readHostFile(folder + "/data/gorvax/drive_c/logfile.txt");
    return run;
}

std::vector<std::string> logLinesOf(const std::string& logFile)
{
    std::vector<std::string> lines;
    std::istringstream in(logFile);
    std::string line;
    while (std::getline(in, line)) {
        // A carriage return is dropped, so lines of a file with CRLF line ends compare as plain
        // text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // "yy\mm\dd hh:mm:ss text"
        lines.push_back(line.size() > 18 ? line.substr(18) : std::string());
    }
    return lines;
}

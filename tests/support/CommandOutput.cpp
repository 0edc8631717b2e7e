// Command output through popen; temporary files in the test's private TMPDIR.
#include "support/CommandOutput.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

// The process environment, passed on to the spawned child so it sees the same PATH and TMPDIR.
extern char** environ;

// Reads the pipe in 4096-byte pieces until EOF. The exit status from pclose is ignored, so a
// failing command still returns whatever it printed, and a popen failure returns "".
std::string commandOutput(const std::string& commandLine)
{
    std::string output;
    if (FILE* pipe = popen(commandLine.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

std::string runOnTemporaryFile(const std::string& command, const std::string& data)
{
    // mkstemp replaces the XXXXXX in place, which is why the writable path.data() is passed.
    std::string path = (std::filesystem::temp_directory_path() / "tool-input-XXXXXX").string();
    int fd = mkstemp(path.data());
    if (fd < 0)
        return "";
    // A short write counts as failure, and then the command is not run.
    bool written = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    close(fd);
    // Single quotes make the shell take the path as one word.
    std::string output = written ? commandOutput(command + " '" + path + "'") : std::string();
    unlink(path.c_str());
    return output;
}

std::string programOutput(const std::vector<std::string>& argv, const std::string& input)
{
    // The input goes through a file, so that neither side can block on a full pipe.
    std::string inputPath = (std::filesystem::temp_directory_path() / "program-input-XXXXXX").string();
    const int inputFd = mkstemp(inputPath.data());
    if (inputFd < 0)
        return "";
    const bool written = write(inputFd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(inputFd);
    int pipeEnds[2];
    if (!written || pipe(pipeEnds) != 0) {
        unlink(inputPath.c_str());
        return "";
    }
    // posix_spawnp takes char* const*, hence the const_cast; the argv strings outlive the spawn.
    // The vector is null-terminated, as exec requires.
    std::vector<char*> words;
    for (const std::string& word : argv)
        words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdin is the input file, stdout is the pipe's write end and stderr is
    // /dev/null. Both original pipe descriptors are closed afterwards, so fd 1 is the child's only
    // writer.
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, words[0], &actions, nullptr, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end before reading, or read would never see EOF while the
    // parent still holds a writer.
    close(pipeEnds[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[65536];
        // A read interrupted by a signal is retried; EOF or any other error ends the output.
        for (;;) {
            const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            output.append(buffer, size_t(got));
        }
        int status = 0;
        // Reaps the child; its exit status is not used.
        waitpid(child, &status, 0);
    }
    close(pipeEnds[0]);
    unlink(inputPath.c_str());
    return output;
}

// getline drops each '\n'. A final line without one is kept, and a trailing newline adds no empty
// line.
std::vector<std::string> outputLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

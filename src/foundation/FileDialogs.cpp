// The open and save file dialogs over "zenity --file-selection", started with an argument vector
// (no shell) as a modal helper and read through a pipe. The open dialog answers only a file that
// exists, asking again until it gets one. Without zenity, or when it fails, is cancelled or is
// ended by the quit signal, the dialog answers null.
#include "foundation/FileDialogs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "foundation/FileSystem.h"
#include "foundation/ModalHelpers.h"
#include "foundation/PathMapping.h"

namespace {

std::string findProgram(const char* name)
{
    const char* path = getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/')
            continue; // never a program from the current directory
        std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Runs the program as a modal helper and returns its first output line; empty when it fails, is
// cancelled, or is ended by the quit signal.
std::string runForLine(const std::vector<std::string>& arguments)
{
    if (modalHelpersEnded())
        return {};
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {};
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ModalHelperScope helper;
    // Forked rather than spawned, so that the helper is armed to die with the engine before it runs.
    const pid_t child = fork();
    if (child == 0) {
        if (dup2(pipeEnds[1], STDOUT_FILENO) >= 0)
            execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    if (child > 0) {
        char chunk[512];
        for (;;) {
            ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || output.size() > 64 * 1024)
                break;
            output.append(chunk, size_t(got));
        }
    }
    close(pipeEnds[0]);
    if (child < 0)
        return {};
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    output.resize(output.find_first_of("\r\n") == std::string::npos ? output.size() : output.find_first_of("\r\n"));
    return output;
}

const char* runDialog(char* buffer, const char* title, const char* extension, bool save)
{
    buffer[0] = '\0';
    std::string zenity = findProgram("zenity");
    if (zenity.empty())
        return nullptr;
    std::vector<std::string> arguments = { zenity, "--file-selection", std::string("--title=") + (title ? title : "") };
    bool withExtension = extension && extension[0];
    if (save) {
        arguments.push_back("--save");
        arguments.push_back("--confirm-overwrite");
        if (withExtension)
            arguments.push_back(std::string("--file-filter=*.") + extension + " | *." + extension);
    } else {
        arguments.push_back(withExtension ? std::string("--file-filter=*.") + extension + " Files | *." + extension
                                          : std::string("--file-filter=All Files | *"));
    }
    for (;;) {
        std::string chosen = runForLine(arguments);
        if (chosen.empty())
            return nullptr;
        if (withExtension && chosen.find('.', chosen.find_last_of('/') + 1) == std::string::npos)
            chosen += std::string(".") + extension; // the default extension
        std::string engine = toEnginePath(chosen);
        if (engine.size() >= size_t(kMaxPath))
            return nullptr;
        // zenity's open dialog takes any name typed into it: one that names no file (or names a
        // folder) is not an answer, and the dialog is shown again.
        if (!save && !isFile(engine.c_str()))
            continue;
        memcpy(buffer, engine.c_str(), engine.size() + 1);
        return buffer;
    }
}

}

const char* openFileDialog(const char* title, const char* extension)
{
    static char buffer[kMaxPath];
    return runDialog(buffer, title, extension, false);
}

const char* saveFileDialog(const char* title, const char* extension)
{
    static char buffer[kMaxPath];
    return runDialog(buffer, title, extension, true);
}

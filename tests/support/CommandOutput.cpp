// Command output through popen; temporary files in the test's private TMPDIR.
#include "support/CommandOutput.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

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
    std::string path = (std::filesystem::temp_directory_path() / "tool-input-XXXXXX").string();
    int fd = mkstemp(path.data());
    if (fd < 0)
        return "";
    bool written = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    close(fd);
    std::string output = written ? commandOutput(command + " '" + path + "'") : std::string();
    unlink(path.c_str());
    return output;
}

// runOnTemporaryFile: a temporary file in the test's private TMPDIR and popen.
#include "support/CommandOutput.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

std::string runOnTemporaryFile(const std::string& command, const std::string& data)
{
    std::string path = (std::filesystem::temp_directory_path() / "tool-input-XXXXXX").string();
    int fd = mkstemp(path.data());
    if (fd < 0)
        return "";
    bool written = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    close(fd);
    std::string output;
    if (written) {
        if (FILE* pipe = popen((command + " '" + path + "'").c_str(), "r")) {
            char buffer[4096];
            std::size_t got;
            while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                output.append(buffer, got);
            pclose(pipe);
        }
    }
    unlink(path.c_str());
    return output;
}

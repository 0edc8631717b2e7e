// Records how this program was started, for the tests that start programs: the file named by the
// environment variable GORVAX_RECORD_FILE receives the process id on the first line, then every
// argument (argv[1] onwards) followed by a 0 byte. The file appears whole (written beside it, then
// renamed), so a test can wait for it to exist. Exits with status 0, or 2 without the variable.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* target = std::getenv("GORVAX_RECORD_FILE");
    if (!target || !*target) {
        std::fputs("record_args: GORVAX_RECORD_FILE names no file\n", stderr);
        return 2;
    }
    std::string record = std::to_string(getpid()) + "\n";
    for (int i = 1; i < argc; ++i) {
        record += argv[i];
        record += '\0';
    }
    const std::string partial = std::string(target) + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file)
        return 1;
    const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
    if (std::fclose(file) != 0 || !written || std::rename(partial.c_str(), target) != 0)
        return 1;
    return 0;
}

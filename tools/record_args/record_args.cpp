// Records how this program was started, for the tests that start programs: the file named by the
// environment variable GORVAX_RECORD_FILE receives the process id on the first line, then every
// argument (argv[1] onwards) followed by a 0 byte. The file appears whole (written beside it, then
// renamed), so a test can wait for it to exist. Exits with status 0, or 2 without the variable.
// A lone "--help" prints this use instead of being recorded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* const usage = "usage: record_args [ARGUMENT...]   writes its process id and arguments into the file\n"
                              "                                   that GORVAX_RECORD_FILE names\n"
                              "       record_args --help\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    const char* target = std::getenv("GORVAX_RECORD_FILE");
    if (!target || !*target) {
        std::fprintf(stderr, "%srecord_args: GORVAX_RECORD_FILE names no file\n", usage);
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

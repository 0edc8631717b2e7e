// vesko_runner: runs one assembled Vesko program in a process that holds only the script machine,
// so that its time and memory are the VM's own (the Vesko side of bench_VeskoVsLua).
//   vesko_runner file.sob
// The class file is loaded from memory, Bench.main()V is started and frames run until no thread
// is left. Native 990001 pops an int and prints it on its own line. The exit status is 1 when the
// file cannot be read or loaded, or a script error occurred.
#include "host/MemoryCodeStream.h"
#include "vm/ClassTable.h"
#include "vm/ScriptError.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int CHECKSUM_NATIVE = 990001;

void printChecksum()
{
    std::printf("%d\n", vmPopInt());
}

// The whole file, or false when it cannot be read, is empty or is larger than a class stream takes.
bool readWholeFile(const char* fileName, std::vector<char>& bytes)
{
    std::FILE* file = std::fopen(fileName, "rb");
    if (!file)
        return false;
    char buffer[16384];
    std::size_t got;
    bool fits = true;
    while (fits && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        fits = int64_t(bytes.size()) + int64_t(got) <= INT_MAX;
        if (fits)
            bytes.insert(bytes.end(), buffer, buffer + got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return fits && !failed && !bytes.empty();
}

int runVesko(const char* fileName)
{
    std::vector<char> bytes;
    if (!readWholeFile(fileName, bytes)) {
        std::fprintf(stderr, "cannot read %s\n", fileName);
        return 1;
    }
    registerSyscall(CHECKSUM_NATIVE, printChecksum);
    vmInit(nullptr);
    auto stream = std::make_unique<CMemoryCodeStream>();
    stream->setBuffer(bytes.data(), static_cast<int>(bytes.size()));
    if (RawLoadClass(std::move(stream), "Bench") == 0 || CVeskoScheduler::startStatic("Bench", "main()V") < 0)
        return 1;
    while (CVeskoScheduler::runFrame()) {
    }
    std::fflush(stdout);
    return vmErrorFlag ? 1 : 0;
}

}

int main(int argc, char** argv)
{
    const char* usage = "usage: vesko_runner file.sob   runs the class Bench's main()V of the class file\n"
                        "       vesko_runner --help\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    // The process ends here without running destructors: what they would free goes with it.
    const int status = runVesko(argv[1]);
    std::fflush(stdout);
    std::_Exit(status);
}

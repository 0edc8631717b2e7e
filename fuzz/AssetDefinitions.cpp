// Fuzzes the definition-file readers: the input is read as a types file (IDS.DEF) and as a
// definitions file (ASSETS.DEF) over a fixed types file. Listed files are not opened: the paths
// the fuzzer invents would reach anywhere on the host.
#include "support/QuietLogger.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "assets/FileLumpSource.h"
#include "assets/LumpKind.h"
#include "assets/TypeTable.h"

namespace {
bool writeFile(const std::string& path, const void* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    // A private folder with a fixed types file, removed again when the fuzzer exits.
    static const struct Scratch {
        Scratch()
        {
            char pattern[] = "/tmp/defs-fuzz-XXXXXX";
            folder = mkdtemp(pattern) ? pattern : "";
            const char types[] = "//<TYPES>\n#define IMAGE 1\n#define SOB 3\n#define STR 8\n//</TYPES>\n";
            writeFile(folder + "/types.def", types, sizeof types - 1);
        }
        ~Scratch()
        {
            std::remove((folder + "/types.def").c_str());
            std::remove((folder + "/input.def").c_str());
            rmdir(folder.c_str());
        }
        std::string folder;
    } scratch;
    if (scratch.folder.empty())
        return 0;
    const std::string& folder = scratch.folder;
    installLumpKindHook(lumpKindHook);
    const std::string input = folder + "/input.def";
    if (!writeFile(input, data, size))
        return 0;
    CTypeTable table;
    table.load(input.c_str());
    table.kindOf("IMAGE");
    CFileLumpSource source;
    source.load(input.c_str(), (folder + "/types.def").c_str());
    source.findId("a.img");
    source.lumpName(1001);
    return 0;
}

// Fuzzes archive opening and lump reads: the input is written to a temporary archive file (its
// name gives the scrambling key "t") and every lump of the directory is read.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/PanLumpSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        char folder[] = "/tmp/pan-fuzz-XXXXXX";
        return std::string(mkdtemp(folder) ? folder : "/tmp") + "/t-000000.pan";
    }();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    CPanLumpSource source;
    if (source.open(path.c_str(), 0)) {
        for (const auto& [id, entry] : source.directory) {
            std::vector<uint8_t> buffer(source.lumpSize(id));
            uint32_t kind = 0;
            source.readLump(id, buffer.data(), &kind);
            source.findId(entry.name.c_str());
        }
    }
    return 0;
}

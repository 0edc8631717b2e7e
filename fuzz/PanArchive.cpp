// Fuzzes archive opening and lump reads: the input is written to a temporary archive file (its
// name gives the scrambling key "t") and every lump of the directory is read, once as it stands
// and once with pinned keys, trusting the key the input's first segment carries (every read is
// then digested).
#include "support/QuietLogger.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/PanFormat.h"
#include "assets/PanLumpSource.h"
#include "assets/PanSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    // A private folder, removed again when the fuzzer exits.
    static const struct Scratch {
        Scratch()
        {
            char pattern[] = "/tmp/pan-fuzz-XXXXXX";
            if (mkdtemp(pattern))
                folder = pattern;
            path = (folder.empty() ? std::string("/tmp") : folder) + "/t-000000.pan";
        }
        ~Scratch()
        {
            std::remove(path.c_str());
            if (!folder.empty())
                rmdir(folder.c_str());
        }
        std::string folder;
        std::string path;
    } scratch;
    const std::string& path = scratch.path;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    PanPublicKey key;
    const bool keyRead
        = size >= kPanHeaderSize && decodePanKeyText(reinterpret_cast<const char*>(data) + kPanKeyTextAt, key);
    for (const bool pinned : { false, true }) {
        if (pinned && !keyRead)
            break;
        setPanTrustedKeys(pinned ? panKeyFingerprint(key.modulus).c_str() : nullptr);
        CPanLumpSource source;
        if (source.open(path.c_str(), 0)) {
            for (const auto& [id, entry] : source.directory) {
                std::vector<uint8_t> buffer(source.lumpSize(id));
                uint32_t kind = 0;
                source.readLump(id, buffer.data(), &kind);
                source.findId(entry.name.c_str());
            }
        }
    }
    setPanTrustedKeys(nullptr);
    return 0;
}

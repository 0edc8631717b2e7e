// Fuzz target: the INI block of an archive read from any bytes, at the start and at an offset
// taken from the input's first byte, then parsed as the engine's archive store would parse it;
// read again with pinned keys, trusting the key the input itself carries so that the signature
// and digest checks run to their end.
#include "support/QuietLogger.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "assets/PanFormat.h"
#include "assets/PanSignature.h"
#include "foundation/FileStream.h"
#include "foundation/Logger.h"
#include "foundation/PeluPrefs.h"
#include "shell/IniSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    PFileStream stream;
    if (!stream.openMemory(data, unsigned(size), PFileStream::ModeRead))
        return 0;
    std::string text;
    for (uint32_t base : { 0u, size ? uint32_t(data[0]) : 0u }) {
        if (readArchiveIniBlock(stream, base, "fuzz-000000.pan", "fuzz", text)) {
            CPeluPrefs store;
            store.openMemory(text.data(), unsigned(text.size()));
        }
    }
    PanPublicKey key;
    if (size >= kPanHeaderSize && decodePanKeyText(reinterpret_cast<const char*>(data) + kPanKeyTextAt, key)) {
        setPanTrustedKeys(panKeyFingerprint(key.modulus).c_str());
        readArchiveIniBlock(stream, 0, "fuzz-000000.pan", "fuzz", text);
        setPanTrustedKeys(nullptr);
    }
    return 0;
}

// Fuzz target: Base64 decoding of untrusted text (script and preference data) in both alphabets,
// into an output buffer whose size comes from the input too.
#include "support/QuietLogger.h"

#include "foundation/Base64.h"
#include "foundation/CodecConstants.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    keepLoggerQuiet();
    if (size < 2 || size > (1u << 20))
        return 0;
    setBase64Alphabet(data[0] & 1 ? ENGINE_BASE64_ALPHABET : nullptr);
    std::size_t outSize = data[1];
    const char* text = reinterpret_cast<const char*>(data + 2);
    int length = static_cast<int>(size - 2);
    std::vector<unsigned char> out(outSize);
    int written = base64Decode(text, length, out.data(), static_cast<int>(outSize));
    if (written < 0 || static_cast<std::size_t>(written) > outSize)
        __builtin_trap();
    setBase64Alphabet(nullptr);
    return 0;
}

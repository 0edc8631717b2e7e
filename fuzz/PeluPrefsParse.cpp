// Fuzz target: preference text parsed into a store, then walked, formatted and read as the
// engine and scripts do, in plain and encoded mode.
#include "support/QuietLogger.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/PeluPrefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    CPeluPrefs prefs;
    prefs.openMemory(reinterpret_cast<const char*>(data), unsigned(size));
    for (const char* entry = prefs.beginEnum(nullptr); entry; entry = prefs.enumNext())
        prefs.getString(nullptr, entry, "default");
    int length = prefs.formatText(nullptr, 0);
    std::vector<char> text(size_t(length), '\0');
    prefs.formatText(text.data(), length);
    prefs.setEncoded(true);
    prefs.getString("General", "Name", "default");
    prefs.setString("General/Sub", "Name", "value");
    prefs.deleteKey("/General");
    return 0;
}

// Fuzz target: preference text parsed into a store, then walked, formatted and read as the
// engine and scripts do, in plain and encoded mode. Every value the walk meets at the top must be
// what a lookup of its name gives, and keys deleted and made again must be found.
#include "support/QuietLogger.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/PeluPrefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    CPeluPrefs prefs;
    prefs.openMemory(reinterpret_cast<const char*>(data), unsigned(size));
    std::vector<std::string> entries;
    for (const char* entry = prefs.beginEnum(nullptr); entry; entry = prefs.enumNext())
        entries.push_back(entry);
    for (const std::string& entry : entries) {
        // A value is "name=value"; a comment holding "=" starts with ";", and a key has no "=".
        const size_t equals = entry.find('=');
        if (equals == std::string::npos || entry[0] == ';')
            continue;
        const std::string name = entry.substr(0, equals);
        if (entry.compare(equals + 1, std::string::npos, prefs.getString(nullptr, name.c_str(), "\n")) != 0)
            abort();
    }
    int length = prefs.formatText(nullptr, 0);
    std::vector<char> text(size_t(length), '\0');
    prefs.formatText(text.data(), length);
    prefs.setEncoded(true);
    prefs.getString("General", "Name", "default");
    prefs.setString("General/Sub", "Name", "value");
    prefs.deleteKey("/General");
    prefs.setString("GENERAL/sub", "Name", "again");
    if (strcmp(prefs.getString("general/SUB", "Name", "default"), "again") != 0)
        abort();
    return 0;
}

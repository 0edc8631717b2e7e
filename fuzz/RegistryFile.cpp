// Fuzz target: a registry file as a user may have edited it, read through the registry store
// (its current-user root, in a private configuration folder). For a few keys, those of the
// file's first record among them: what reads before a change reads the same after it, a value
// written to a key that exists reads back as written, and a file that does not read is never
// replaced.
#include "support/QuietLogger.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/RegistryStore.h"

namespace {

// The store's file for the current user, under a configuration folder made for this process.
const std::string& registryFile()
{
    static const std::string file = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "registry-fuzz-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            __builtin_trap();
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        std::filesystem::create_directories(folder + "/gorvax");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::getenv("XDG_CONFIG_HOME"), ignored);
        });
        return folder + "/gorvax/current-user.reg";
    }();
    return file;
}

std::string fileText()
{
    std::ifstream file(registryFile(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The key of the file's second line, its second tab-separated field as written.
std::string firstRecordKey(const std::string& text)
{
    const size_t line = text.find('\n');
    if (line == std::string::npos)
        return "";
    const size_t start = text.find('\t', line);
    if (start == std::string::npos)
        return "";
    const size_t end = text.find_first_of("\t\n", start + 1);
    return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

bool sameValue(const RegistryValue& a, const RegistryValue& b)
{
    return a.isNumber == b.isNumber && (a.isNumber ? a.number == b.number : a.text == b.text);
}

[[noreturn]] void fail(const char* what, const std::string& key)
{
    std::fprintf(stderr, "%s (key \"%s\")\n", what, key.c_str());
    std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::ofstream(registryFile(), std::ios::binary | std::ios::trunc) << input;

    const std::vector<std::string> keys = { firstRecordKey(input), "Software\\Pelorin\\Title", "software\\pelorin" };
    const RegistryValue written { false, "a\tb%c\r\nd", 0 };
    for (const std::string& key : keys) {
        RegistryValue before;
        const bool hadValue = readRegistryValue(RegistryCurrentUser, key, "Volume", before);
        if (!openRegistryKey(RegistryCurrentUser, key, false)) {
            const std::string unchanged = fileText();
            if (writeRegistryValue(RegistryCurrentUser, key, "Fuzz", written))
                fail("a value was written to a key that does not exist", key);
            if (fileText() != unchanged)
                fail("a failed change replaced the file", key);
            continue;
        }
        if (!writeRegistryValue(RegistryCurrentUser, key, "Fuzz", written))
            fail("a value could not be written to a key that exists", key);
        RegistryValue back;
        if (!readRegistryValue(RegistryCurrentUser, key, "fuzz", back) || !sameValue(back, written))
            fail("a written value did not read back", key);
        RegistryValue after;
        const bool hasValue = readRegistryValue(RegistryCurrentUser, key, "Volume", after);
        if (hasValue != hadValue || (hadValue && !sameValue(before, after)))
            fail("a value changed with a write to another", key);
        removeEmptyRegistryKey(RegistryCurrentUser, key);
    }
    std::filesystem::remove(registryFile());
    return 0;
}

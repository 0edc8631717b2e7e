// Archive fixtures shared by the asset tests.
#include "support/PanFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/wait.h>

int runShellStatus(const std::string& commandLine)
{
    const int status = std::system(commandLine.c_str());
    // Gives the exit code of a command that exited normally, and -1 when it died by a signal or
    // the status cannot be read.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string& testKeyPath(const std::string& name)
{
    // Each name's key is generated once per process, in a folder made once. Even after genrsa
    // fails, the path is cached and returned, and the test is marked failed.
    static std::map<std::string, std::string> paths;
    auto found = paths.find(name);
    if (found != paths.end())
        return found->second;
    static const std::string folder = makeTestFolder();
    const std::string path = folder + "/" + name + ".pem";
    if (runShellStatus("openssl genrsa -out '" + path + "' 2048 2>/dev/null") != 0)
        ADD_FAILURE() << "openssl genrsa failed";
    return paths.emplace(name, path).first->second;
}

EVP_PKEY* testKey(const std::string& name)
{
    struct PkeyFree {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    // The keys live in a static map and are freed at exit. A key that failed to load is cached as
    // null, so later calls return null without reporting it again.
    static std::map<std::string, std::unique_ptr<EVP_PKEY, PkeyFree>> keys;
    auto found = keys.find(name);
    if (found != keys.end())
        return found->second.get();
    EVP_PKEY* key = loadPanPrivateKey(testKeyPath(name));
    if (!key)
        ADD_FAILURE() << "cannot load the test key " << name;
    keys[name].reset(key);
    return key;
}

PanLumpInput patternLump(uint32_t id, uint32_t size, uint32_t kind, const std::string& name)
{
    PanLumpInput lump;
    lump.id = id;
    lump.kind = kind;
    lump.name = name;
    lump.data.resize(size);
    for (uint32_t i = 0; i < size; ++i)
        lump.data[i] = static_cast<uint8_t>(i * 7 + id);
    return lump;
}

std::string writeTestArchive(const std::string& folder, const std::string& fileName,
                             const std::vector<std::vector<PanLumpInput>>& segments, const std::string& keyName)
{
    const std::string path = folder + "/" + fileName;
    std::string error;
    // The path is returned even when writing failed; the failure shows only in the test's result.
    EXPECT_TRUE(writePanArchive(path, segments, testKey(keyName), error)) << error;
    return path;
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(readWholeFile(path, bytes)) << path;
    return bytes;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    EXPECT_TRUE(writeWholeFile(path, bytes)) << path;
}

void writeText(const std::string& path, const std::string& text)
{
    writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

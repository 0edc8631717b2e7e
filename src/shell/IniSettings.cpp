// The INI settings of a title.
//
// The archive's INI block is found through the first segment's header and first directory entry
// (all integers unsigned 32-bit little-endian):
//   +0     "NAPA"         magic
//   +4     segmentSize    not read here
//   +8     entryCount     at least 1
//   +12    version        5
//   +16    flags, signature text (512), key text (512)
//   +1044  first entry:   id (1 for the INI block), kind, offset from the archive's start, size
// At the offset: the lump's name and its zero (at most 512 bytes), then size scrambled bytes.
//
// While archive keys are pinned the block is the author's word only when the first segment's
// header and directory verify with a trusted key and the block matches the digest in its (signed)
// directory entry; otherwise it is not applied.
#include "shell/IniSettings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "assets/PanFormat.h"
#include "assets/PanLumpSource.h"
#include "assets/PanSignature.h"
#include "foundation/FileStream.h"
#include "foundation/FileSystem.h"
#include "foundation/Logger.h"
#include "foundation/PeluPrefs.h"
#include "foundation/Scramblers.h"
#include "shell/Engine.h"
#include "shell/StartUp.h"

namespace {

constexpr uint32_t kIniLumpId = 1;
constexpr uint32_t kMaxNameBytes = 512;

std::unique_ptr<CPeluPrefs> userStore;
std::unique_ptr<CPeluPrefs> archiveStore;

bool readWord(PFileStream& file, uint32_t& value)
{
    value = file.readInt(32);
    return !file.eof();
}

// Whether the first segment, at base with entryCount entries, is signed with a trusted key; digest
// receives its first entry's digest. Leaves the file anywhere.
bool firstSegmentTrusted(PFileStream& file, uint32_t base, uint32_t entryCount, uint8_t digest[16])
{
    const uint64_t directoryEnd = kPanHeaderSize + uint64_t(kPanEntrySize) * entryCount;
    if (entryCount == 0 || base + directoryEnd > file.size() || base + directoryEnd > uint64_t(INT32_MAX))
        return false;
    std::vector<uint8_t> segment(static_cast<size_t>(directoryEnd));
    file.seek(int(base), PFileStream::SeekBegin);
    if (file.read(segment.data(), unsigned(directoryEnd)) != directoryEnd
        || checkPanSegmentSignature(segment.data(), segment.size()) != PanSignatureCheck::Valid)
        return false;
    std::memcpy(digest, segment.data() + kPanHeaderSize + 16, 16);
    return true;
}

std::string archiveIniPath()
{
    if (shellState.boundArchiveOffset != 0)
        return shellState.boundArchivePath;
    std::string path = getCurrentDirectory();
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return path + shellState.appName + "-000000.pan";
}

}

bool readArchiveIniBlock(PFileStream& file, uint32_t base, const char* archivePath, const char* applicationName,
    std::string& text)
{
    text.clear();
    const uint64_t fileSize = file.size();
    if (uint64_t(base) + kPanHeaderSize + 16 > fileSize || uint64_t(base) + kPanHeaderSize > uint64_t(INT32_MAX))
        return false;
    file.seek(int(base), PFileStream::SeekBegin);
    uint32_t magic = 0;
    uint32_t skipped = 0;
    uint32_t entryCount = 0;
    uint32_t version = 0;
    if (!readWord(file, magic))
        return false;
    if (magic != kPanSegmentMagic) {
        getLogger()->messageBox("Non-Fatal Error", "Attempted to read INI from pan file %s, but pan signiture was incorrect",
            archivePath);
        return false;
    }
    if (!readWord(file, skipped) || !readWord(file, entryCount) || !readWord(file, version))
        return false;
    if (version != kPanVersion) {
        getLogger()->messageBox("Non-Fatal Error", "Attempted to read INI from pan file %s, but pan version was incorrect",
            archivePath);
        return false;
    }
    const bool pinned = panKeysPinned();
    uint8_t signedDigest[16];
    if (pinned && !firstSegmentTrusted(file, base, entryCount, signedDigest)) {
        getLogger()->trace(
            "The INI block of %s is not applied: its first segment does not verify with a trusted key", archivePath);
        return false;
    }
    file.seek(int(base + kPanHeaderSize), PFileStream::SeekBegin);
    uint32_t id = 0;
    uint32_t kind = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    if (entryCount == 0 || !readWord(file, id) || id != kIniLumpId || !readWord(file, kind) || !readWord(file, offset)
        || !readWord(file, size) || size == 0)
        return false;

    uint64_t position = uint64_t(base) + offset;
    if (position >= fileSize || position > uint64_t(INT32_MAX))
        return false;
    file.seek(int(position), PFileStream::SeekBegin);
    uint32_t nameBytes = 0;
    for (;;) {
        char c = 0;
        if (nameBytes == kMaxNameBytes || file.read(&c, 1) != 1)
            return false;
        ++nameBytes;
        if (c == '\0')
            break;
    }
    position += nameBytes;
    if (position + size > fileSize)
        return false;
    text.resize(size);
    if (file.read(text.data(), size) != size) {
        text.clear();
        return false;
    }
    if (pinned) {
        uint8_t digest[16];
        panLumpDigest(reinterpret_cast<const uint8_t*>(text.data()), size, digest);
        if (std::memcmp(digest, signedDigest, sizeof digest) != 0) {
            getLogger()->trace("The INI block of %s is not applied: it does not match its digest", archivePath);
            text.clear();
            return false;
        }
    }
    unsigned char inverse[256];
    buildPermutationTable(applicationName, 0, nullptr, inverse);
    for (char& c : text)
        c = char(inverse[static_cast<unsigned char>(c)]);
    return true;
}

void loadIniFiles()
{
    CEngine* engine = getEngine();
    if (!engine)
        return;
    userStore = std::make_unique<CPeluPrefs>();
    userStore->open((std::string("$user\\") + shellState.appName + ".ini").c_str());
    engine->config.addProvider(userStore.get());
    if (!shellState.normalMode)
        return;
    // Keys pinned in the user's own file decide whether the archive's block is applied.
    engine->applyTrustedPanKeys();

    const std::string path = archiveIniPath();
    PFileStream file;
    if (!file.open(path.c_str(), PFileStream::ModeRead))
        return;
    std::string text;
    const bool found = readArchiveIniBlock(file, shellState.boundArchiveOffset, path.c_str(), shellState.appName, text);
    file.close();
    if (!found)
        return;
    archiveStore = std::make_unique<CPeluPrefs>();
    archiveStore->openMemory(text.data(), unsigned(text.size()));
    engine->config.addProvider(archiveStore.get());
}

void closeIniStores()
{
    if (userStore)
        userStore->close();
    if (archiveStore)
        archiveStore->close();
}

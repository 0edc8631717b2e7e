// The loose-file lump source and its definitions file, read as assets/LumpDefinitions.h says. A
// relative path is stored under the current directory.
#include "assets/FileLumpSource.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "assets/AssetErrors.h"
#include "assets/LumpDefinitions.h"
#include "foundation/FileStream.h"
#include "foundation/FileSystem.h"
#include "foundation/LastError.h"
#include "foundation/Logger.h"

namespace {

// Definitions files are hand-written text; anything larger is not one.
constexpr unsigned kMaxDefinitionsSize = 64u << 20;

// The file name and extension of a path, as the runtime's path splitting gives them.
std::string fileNameOf(const std::string& path)
{
    // The cut is after the last backslash, slash or colon. "C:\a\b.wav" gives "b.wav", a path
    // ending in a separator gives "", and one with no separator comes back whole.
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The size of an open file as a lump's; 0 for a file of 4 GiB or more, whose size no lump can hold
// (taken as it stands, it would wrap and name a lump of the file's first bytes).
uint32_t lumpSizeOf(PFileStream& file)
{
    const uint64_t size = file.length();
    return size > UINT32_MAX ? 0 : uint32_t(size);
}

} // namespace

CFileLumpSource::~CFileLumpSource()
{
    types.clear();
    entries.clear();
    names.clear();
}

bool CFileLumpSource::load(const char* definitionsPath, const char* typesPath)
{
    // Types are loaded first because parseDefinitions refuses with MEDIAERR_NO_LUMP_TYPES while
    // none are known.
    if (!types.load(typesPath))
        return false;
    return parseDefinitions(definitionsPath);
}

std::string CFileLumpSource::storedPath(const std::string& path) const
{
    // Only a colon as the second character counts as rooted. "\dir\x" and "/x" are still prefixed,
    // and "a.wav" under "C:\game" becomes "C:\game\a.wav".
    const bool hasDrive = path.size() >= 2 && path[1] == ':';
    if (hasDrive)
        return path;
    return std::string(getCurrentDirectory()) + "\\" + path;
}

bool CFileLumpSource::parseDefinitions(const char* path)
{
    if (types.count() == 0) {
        setLastErrorCode(MEDIAERR_NO_LUMP_TYPES);
        return false;
    }
    std::unique_ptr<PFileStream> file(openFile(path, PFileStream::ModeRead));
    if (!file) {
        setLastErrorCode(MEDIAERR_NO_RESOURCE_MAP);
        return false;
    }
    const unsigned size = file->size();
    // The size is checked before the buffer is allocated, so a huge file costs no memory.
    if (size > kMaxDefinitionsSize) {
        setLastErrorCode(MEDIAERR_RESOURCE_MAP_CORRUPT);
        return false;
    }
    std::string text(size, '\0');
    // An empty file skips the read and parses "". A short read counts as corrupt.
    if (size > 0 && file->read(text.data(), size) != size) {
        setLastErrorCode(MEDIAERR_RESOURCE_MAP_CORRUPT);
        return false;
    }
    if (!parseText(text.c_str())) {
        setLastErrorCode(MEDIAERR_RESOURCE_MAP_CORRUPT);
        return false;
    }
    return true;
}

bool CFileLumpSource::parseText(const char* text)
{
    std::vector<LumpDefinition> lumps;
    LumpDefinitionFault fault;
    const bool read = readLumpDefinitions(text, types, lumps, fault);
    // Lumps read before a fault are stored even when the parse fails. A repeated id replaces the
    // earlier entry and name, and knownSize starts at 0.
    for (LumpDefinition& lump : lumps) {
        names[lump.id] = lump.symbol;
        entries[lump.id] = lump.isInline ? Entry { std::move(lump.text), lump.kind, true, 0 }
                                         : Entry { storedPath(lump.text), lump.kind, false, 0 };
    }
    return read;
}

void CFileLumpSource::addLump(uint32_t id, uint32_t kind, const char* path)
{
    // The path is stored as given, without the current-directory prefix and without a name; null
    // becomes "".
    entries[id] = Entry{path ? path : "", kind, false, 0};
}

uint32_t CFileLumpSource::findId(const char* name)
{
    if (!name)
        return 0;
    // The scan compares only the final file-name part, case-sensitively. No match, or a null name,
    // gives 0.
    for (const auto& [id, entry] : entries) {
        if (fileNameOf(entry.text) == name)
            return id;
    }
    return 0;
}

uint32_t CFileLumpSource::lumpSize(uint32_t id)
{
    const auto position = entries.find(id);
    if (position == entries.end())
        return 0;
    Entry& entry = position->second;
    if (entry.isInline)
        return static_cast<uint32_t>(entry.text.size() + 1);
    std::unique_ptr<PFileStream> file(openFile(entry.text.c_str(), PFileStream::ModeRead));
    // The file is reopened on each call, and its size is recorded for readLump and openStream to
    // check. Until this runs, knownSize is 0, so a non-empty file fails to read.
    entry.knownSize = file ? lumpSizeOf(*file) : 0;
    return entry.knownSize;
}

bool CFileLumpSource::readLump(uint32_t id, uint8_t* buffer, uint32_t* kindOut)
{
    const auto position = entries.find(id);
    if (position == entries.end())
        return false;
    const Entry& entry = position->second;
    *kindOut = entry.kind;
    if (entry.isInline) {
        // The buffer must hold lumpSize(id) bytes; *kindOut is already set even if a later step
        // fails.
        std::memcpy(buffer, entry.text.c_str(), entry.text.size() + 1);
        return true;
    }
    if (showAssetLoads())
        getLogger()->trace("Loading lump \"%s\"", entry.text.c_str());
    std::unique_ptr<PFileStream> file(openFile(entry.text.c_str(), PFileStream::ModeRead));
    if (!file)
        return false;
    const uint32_t size = lumpSizeOf(*file);
    // A size different from the one lumpSize saw means the file changed since, so the read is
    // refused.
    if (size != entry.knownSize || file->read(buffer, size) != size)
        return false;
    countBytesRead(size);
    applyLoadDelay(size);
    return true;
}

PFileStream* CFileLumpSource::openStream(uint32_t id, uint32_t* kindOut)
{
    const auto position = entries.find(id);
    if (position == entries.end())
        return nullptr;
    const Entry& entry = position->second;
    *kindOut = entry.kind;
    // Inline lumps have no file to stream, so the result is null although *kindOut was set.
    if (entry.isInline)
        return nullptr;
    PFileStream* file = openFile(entry.text.c_str(), PFileStream::ModeRead);
    if (file && lumpSizeOf(*file) != entry.knownSize) {
        delete file;
        return nullptr;
    }
    return file;
}

void CFileLumpSource::endStream(PFileStream* stream, CLump*)
{
    // This deletes a stream openStream returned; the lump argument is unused.
    delete stream;
}

const char* CFileLumpSource::lumpName(uint32_t id)
{
    const auto position = names.find(id);
    // Names come only from definitions files, so lumps added with addLump have none.
    return position == names.end() ? nullptr : position->second.c_str();
}

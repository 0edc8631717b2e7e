// The PAN archive reader (format in PanFormat.h).
//
// The signature covers the header and directory with both text fields zeroed. Every size, count,
// offset and name is checked against its segment and the file here, so that no later read can
// leave the archive. Lump data is covered by the digests in the signed directory, checked on a
// sample of reads, or on every read while keys are pinned.
#include "assets/PanLumpSource.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "assets/AssetErrors.h"
#include "assets/Lump.h"
#include "assets/PanFormat.h"
#include "assets/PanScramble.h"
#include "assets/PanSignature.h"
#include "foundation/Clock.h"
#include "foundation/LastError.h"
#include "foundation/Logger.h"
#include "foundation/Md5.h"
#include "foundation/Scramblers.h"
#include "vm/ScriptError.h"

namespace {

constexpr uint32_t kSobKind = 3;

// Assembles a little-endian 32-bit value byte by byte, so the result does not depend on the host's
// byte order.
uint32_t u32At(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16
           | static_cast<uint32_t>(bytes[3]) << 24;
}

} // namespace

// Shared by every archive source, so sampled digest checks are spaced across all of them together.
uint32_t CPanLumpSource::verificationCounter = 0;

// Keeps the file name between its last path separator and its first '-', with the extension
// dropped: "data/t-000003.pan" gives "t", and a name with no '-' keeps its whole stem.
std::string panArchiveKey(const char* path)
{
    std::string name(path ? path : "");
    const size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    const size_t dash = name.find('-');
    if (dash != std::string::npos)
        name.erase(dash);
    return name;
}

// MD5 of the bytes as given; the four result words are copied as they lie in memory, the form
// compared byte for byte with a directory entry's 16 digest bytes.
void panLumpDigest(const uint8_t* data, uint32_t size, uint8_t digest[16])
{
    CMd5 md5;
    uint32_t words[4];
    md5.update(nullptr, data, static_cast<int>(size));
    md5.final(words);
    std::memcpy(digest, words, sizeof words);
}

bool CPanLumpSource::readAt(uint64_t position, void* buffer, uint32_t size)
{
    // Archives are limited to what a 32-bit signed seek reaches (checked at open).
    if (file.seek(static_cast<int>(position), PFileStream::SeekBegin) != position)
        return false;
    // A zero-byte read succeeds once the seek lands; a short read fails.
    return size == 0 || file.read(buffer, size) == size;
}

bool CPanLumpSource::refuse(int code, const char* fmt, ...)
{
    // Stores the message in m_refusal (cut to 255 characters), closes the file so the source reads
    // nothing more, and sets the last error only for a nonzero code, which the signature refusals
    // do not pass; always false so callers can return it.
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    m_refusal = text;
    file.close();
    if (code)
        setLastErrorCode(code);
    return false;
}

bool CPanLumpSource::readSegment(uint64_t position, uint64_t fileSize, std::map<uint32_t, Entry>& found,
                                 uint64_t& next)
{
    uint8_t header[kPanHeaderSize];
    if (position + kPanHeaderSize > fileSize || !readAt(position, header, kPanHeaderSize))
        return refuse(MEDIAERR_INVALID_PAN, "structure: the segment header at byte %llu is cut short", (unsigned long long)position);
    const uint32_t segmentSize = u32At(header + 4);
    const uint32_t entryCount = u32At(header + 8);
    // A size of 0 would leave next equal to position, and the chain loop in open would never
    // advance.
    if (segmentSize == 0)
        return refuse(MEDIAERR_INVALID_PAN, "structure: the segment at byte %llu has size 0", (unsigned long long)position);
    if (u32At(header + 12) != kPanVersion)
        return refuse(MEDIAERR_PAN_VERSION, "structure: the segment at byte %llu has version %u, not %u", (unsigned long long)position,
                      u32At(header + 12), kPanVersion);
    // Computed in 64 bits so that a huge entryCount cannot wrap: 3 entries end the directory at
    // 1044 + 96 = 1140 bytes from the segment's start.
    const uint64_t directoryEnd = kPanHeaderSize + static_cast<uint64_t>(kPanEntrySize) * entryCount;
    if (directoryEnd > segmentSize || position + segmentSize > fileSize)
        return refuse(MEDIAERR_INVALID_PAN, "structure: the segment at byte %llu (%u bytes, %u entries) runs past %s",
                      (unsigned long long)position, segmentSize, entryCount, directoryEnd > segmentSize ? "its own end" : "the end of the file");

    // Header and directory together are the bytes the signature covers, so they are checked before
    // any entry is believed.
    std::vector<uint8_t> stored(static_cast<size_t>(directoryEnd));
    std::memcpy(stored.data(), header, kPanHeaderSize);
    if (!readAt(position + kPanHeaderSize, stored.data() + kPanHeaderSize, static_cast<uint32_t>(directoryEnd - kPanHeaderSize)))
        return refuse(MEDIAERR_INVALID_PAN, "structure: the directory of the segment at byte %llu cannot be read", (unsigned long long)position);
    switch (checkPanSegmentSignature(stored.data(), stored.size())) {
    case PanSignatureCheck::Valid:
        break;
    case PanSignatureCheck::UnreadableText:
        return refuse(0, "signature: the segment at byte %llu has no readable signature or key text", (unsigned long long)position);
    case PanSignatureCheck::ExponentBelowThree:
        return refuse(0, "signature: the key of the segment at byte %llu has an exponent below 3, which no RSA key has",
                      (unsigned long long)position);
    case PanSignatureCheck::EvenExponent:
        return refuse(0, "signature: the key of the segment at byte %llu has an even exponent, which no RSA key has",
                      (unsigned long long)position);
    case PanSignatureCheck::UntrustedKey:
        return refuse(0, "signature: the segment at byte %llu is signed with a key that is not trusted", (unsigned long long)position);
    case PanSignatureCheck::WrongSignature:
        return refuse(0, "signature: the signature of the segment at byte %llu does not open with its key", (unsigned long long)position);
    case PanSignatureCheck::DigestMismatch:
        return refuse(0, "digest: the segment at byte %llu was changed after it was signed", (unsigned long long)position);
    }

    // Room for the longest allowed name plus its NUL.
    char name[kPanMaxNameLength + 1];
    for (uint32_t i = 0; i < entryCount; ++i) {
        const uint8_t* raw = stored.data() + kPanHeaderSize + static_cast<size_t>(kPanEntrySize) * i;
        Entry entry;
        entry.id = u32At(raw);
        entry.kind = u32At(raw + 4);
        entry.offset = u32At(raw + 8);
        entry.size = u32At(raw + 12);
        std::memcpy(entry.digest, raw + 16, sizeof entry.digest);
        entry.segmentBase = position;
        // The record lies after the directory and inside the segment: a name of at most 511
        // characters with its NUL, then the data.
        if (entry.offset < directoryEnd || entry.offset >= segmentSize)
            return refuse(MEDIAERR_INVALID_PAN, "structure: entry %u of the segment at byte %llu lies outside it", i, (unsigned long long)position);
        // Reads at most to the segment's end: an entry 10 bytes before it reads 10 bytes, and its
        // NUL must appear within them.
        const uint32_t nameRoom = std::min<uint32_t>(segmentSize - entry.offset, kPanMaxNameLength + 1);
        if (!readAt(position + entry.offset, name, nameRoom))
            return refuse(MEDIAERR_INVALID_PAN, "structure: entry %u of the segment at byte %llu lies outside it", i, (unsigned long long)position);
        const void* nul = std::memchr(name, '\0', nameRoom);
        if (!nul)
            return refuse(MEDIAERR_INVALID_PAN, "structure: entry %u of the segment at byte %llu lies outside it", i, (unsigned long long)position);
        entry.nameLength = static_cast<uint32_t>(static_cast<const char*>(nul) - name);
        // The data follows the name's NUL; 64-bit so offset, name length and size cannot wrap past
        // the check.
        const uint64_t dataStart = static_cast<uint64_t>(entry.offset) + entry.nameLength + 1;
        if (dataStart + entry.size > segmentSize)
            return refuse(MEDIAERR_INVALID_PAN, "structure: entry %u of the segment at byte %llu lies outside it", i, (unsigned long long)position);
        // Only names of SOB-kind lumps are kept, so findId can find only those.
        if (entry.kind == kSobKind && entry.nameLength > 0)
            entry.name.assign(name, entry.nameLength);
        // A later entry with the same id replaces an earlier one, within a segment and across
        // segments in file order.
        found[entry.id] = std::move(entry);
    }
    next = position + segmentSize;
    return true;
}

bool CPanLumpSource::open(const char* path, uint32_t baseOffset)
{
    // A failed open leaves no directory and a closed file, whatever the source held before.
    directory.clear();
    file.close();
    m_refusal.clear();
    m_checksEveryLump = false;
    const std::string key = panArchiveKey(path);
    // An empty key would give a permutation that no writer can reproduce.
    if (key.empty())
        return refuse(MEDIAERR_INVALID_PAN, "structure: the name gives no scrambling key (nothing before its first '-')");
    if (!file.open(path, PFileStream::ModeRead))
        return refuse(MEDIAERR_INVALID_PAN, "structure: the file cannot be read");
    const uint64_t fileSize = file.size();
    // The 2 GB cap matches the int seek in readAt.
    if (fileSize > 0x7FFFFFFF || baseOffset > fileSize)
        return refuse(MEDIAERR_INVALID_PAN, "structure: %s", fileSize > 0x7FFFFFFF ? "the file is larger than 2 GB" : "the archive starts past the end of the file");

    std::map<uint32_t, Entry> found;
    uint64_t position = baseOffset;
    while (position < fileSize) {
        uint8_t magic[4];
        // Fewer than 4 bytes left after the last segment are refused as stray rather than ignored.
        if (position + 4 > fileSize || !readAt(position, magic, 4))
            return refuse(MEDIAERR_INVALID_PAN, "structure: %llu stray bytes at byte %llu", (unsigned long long)(fileSize - position),
                          (unsigned long long)position);
        // The bound marker ends the chain; bytes after it are not examined.
        if (u32At(magic) == kPanBoundMagic)
            break;
        uint64_t next = 0;
        if (u32At(magic) != kPanSegmentMagic)
            return refuse(MEDIAERR_INVALID_PAN, "structure: no segment starts at byte %llu", (unsigned long long)position);
        if (!readSegment(position, fileSize, found, next))
            return false;
        position = next;
    }
    // The directory is replaced only after every segment has passed, so a refusal midway never
    // leaves part of an archive visible.
    directory = std::move(found);
    // Built from the name's key, which is why an empty key is refused above.
    buildPermutationTable(key.c_str(), 0, nullptr, unscramble);
    // Whether every lump's digest is checked is fixed per open, from whether keys are pinned at
    // that moment.
    m_checksEveryLump = panKeysPinned();
    return true;
}

uint32_t CPanLumpSource::findId(const char* name)
{
    if (!name)
        return 0;
    // A linear case-insensitive scan in ascending id order, so the lowest matching id is returned.
    for (const auto& [id, entry] : directory) {
        if (!entry.name.empty() && strcasecmp(entry.name.c_str(), name) == 0)
            return id;
    }
    return 0;
}

uint32_t CPanLumpSource::lumpSize(uint32_t id)
{
    const auto position = directory.find(id);
    // 0 for an unknown id, as for a known lump of size 0.
    return position == directory.end() ? 0 : position->second.size;
}

bool CPanLumpSource::digestDue(uint32_t size)
{
    // While keys are pinned every lump is checked; otherwise lumps of at most kDigestMinSize bytes
    // never are, and of larger ones the counter lets kDigestInterval reads pass and checks the
    // next: with an interval of 4, the fifth large read is checked and the count starts over.
    if (m_checksEveryLump)
        return true;
    if (size <= kDigestMinSize || ++verificationCounter <= kDigestInterval)
        return false;
    verificationCounter = 0;
    return true;
}

void CPanLumpSource::unscrambleBytes(uint8_t* data, uint32_t size) const
{
    permuteBytes(unscramble, data, size);
}

bool CPanLumpSource::readLump(uint32_t id, uint8_t* buffer, uint32_t* kindOut)
{
    const auto position = directory.find(id);
    if (position == directory.end())
        return false;
    const Entry& entry = position->second;
    *kindOut = entry.kind;
    const bool showLoads = showAssetLoads();
    const unsigned start = showLoads ? getMilliseconds() : 0;

    // The data starts just past the name and its NUL within the entry's record.
    if (!readAt(entry.segmentBase + entry.offset + entry.nameLength + 1, buffer, entry.size))
        return false;
    // Counted even when the digest check then fails.
    countBytesRead(entry.size);

    // The digest is taken over the scrambled bytes as stored, so the check must come before
    // unscrambling.
    if (digestDue(entry.size)) {
        uint8_t digest[sizeof entry.digest];
        panLumpDigest(buffer, entry.size, digest);
        if (std::memcmp(digest, entry.digest, sizeof digest) != 0) {
            // A script error: where a script asked for the lump, the report says where.
            scriptError("Verification error for lump %d", static_cast<int>(id));
            return false;
        }
    }
    unscrambleBytes(buffer, entry.size);
    // The delay and the trace both come after the data is ready, so the reported time includes
    // read, check and delay.
    applyLoadDelay(entry.size);
    if (showLoads)
        getLogger()->trace("Loaded lump %d in %d ms", static_cast<int>(id), static_cast<int>(getMilliseconds() - start));
    return true;
}

PFileStream* CPanLumpSource::openStream(uint32_t id, uint32_t* kindOut)
{
    const auto position = directory.find(id);
    if (position == directory.end())
        return nullptr;
    const Entry& entry = position->second;
    *kindOut = entry.kind;
    file.seek(static_cast<int>(entry.segmentBase + entry.offset + entry.nameLength + 1), PFileStream::SeekBegin);
    return nullptr;
}

void CPanLumpSource::endStream(PFileStream*, CLump* record)
{
    // Streamed bytes arrive still scrambled and are unscrambled in place once the whole record has
    // been read; a record without data is left alone.
    if (record && record->data)
        unscrambleBytes(record->data, record->size);
}

// CPanLumpSource: the lump source of one PAN archive (a file, or the archive bound to the end of
// the executable): a chain of signed segments whose directories name scrambled lumps.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "assets/LumpSource.h"
#include "foundation/FileStream.h"

class CPanLumpSource final : public CLumpSource {
public:
    struct Entry {
        uint32_t id = 0;
        uint32_t kind = 0; // as stored in the archive
        uint32_t offset = 0; // of the lump record, from the segment's start
        uint32_t size = 0;
        uint8_t digest[16] = {};
        uint64_t segmentBase = 0; // absolute position of the entry's segment
        uint32_t nameLength = 0;  // the name in front of the data, without its NUL
        std::string name; // kept for SOB lumps only
    };

    // Lumps over this many bytes take part in the digest sampling.
    static constexpr uint32_t kDigestMinSize = 100;
    // Every 501st sampled lump is digested.
    static constexpr uint32_t kDigestInterval = 500;

    CPanLumpSource() = default;
    ~CPanLumpSource() = default;

    // Reads and checks the whole archive structure; false (0x1000D, 0x1000E, or a segment whose
    // signature fails) leaves the source empty, with the reason in refusal().
    bool open(const char* path, uint32_t baseOffset);
    // Why the last open refused the archive, starting with the kind of fault: "structure: ...",
    // "signature: ..." or "digest: ..."; empty after an open that succeeded.
    const std::string& refusal() const { return m_refusal; }

    uint32_t findId(const char* name) override;
    uint32_t lumpSize(uint32_t id) override;
    bool readLump(uint32_t id, uint8_t* buffer, uint32_t* kindOut) override;
    // Positions the file at the lump's data and gives no stream: archives are never streamed.
    PFileStream* openStream(uint32_t id, uint32_t* kindOut) override;
    // Unscrambles the record's data.
    void endStream(PFileStream* stream, CLump* record) override;

    uint8_t unscramble[256] = {};
    PFileStream file;
    std::map<uint32_t, Entry> directory;

    // Counts sampled lump reads over every archive of the process.
    static uint32_t verificationCounter;

private:
    bool readAt(uint64_t position, void* buffer, uint32_t size);
    // Whether a read of a lump of size bytes compares its digest; counts the sampled reads.
    bool digestDue(uint32_t size);
    // Reads the segment at position; next receives the position of the one after it.
    bool readSegment(uint64_t position, uint64_t fileSize, std::map<uint32_t, Entry>& found, uint64_t& next);
    void unscrambleBytes(uint8_t* data, uint32_t size) const;
    // Sets the media code and the refusal text, closes the file; false.
    bool refuse(int code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    std::string m_refusal;
    // Set by an open while keys are pinned (panKeysPinned): every read is digested, not a sample.
    bool m_checksEveryLump = false;
};

// The digest a directory entry holds for a lump's stored (scrambled) bytes: MD5 in the byte order
// of CMd5.
void panLumpDigest(const uint8_t* data, uint32_t size, uint8_t digest[16]);

// The scrambling key of an archive path: its base name without directory and extension, cut
// before the first '-'. "t-000001.pan" and "t.exe" both give "t".
std::string panArchiveKey(const char* path);

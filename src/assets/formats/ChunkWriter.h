// CChunkWriter: writes the tagged chunk tree of IMAGE files (the layout is drawn in
// ImageChunkCursor.h): the magic, containers whose size is filled in when they are ended, and
// leaf chunks. Every short write fails with last-error 19.
#pragma once

#include <cstdint>
#include <vector>

class PFileStream;

class CChunkWriter {
public:
    CChunkWriter() = default;
    virtual ~CChunkWriter();
    CChunkWriter(const CChunkWriter&) = delete;
    CChunkWriter& operator=(const CChunkWriter&) = delete;
    // Ends every open container and unbinds the stream.
    void destroy();

    // Binds a stream open for writing (else last-error 16 and false). create: empties it, writes
    // the magic and opens a container of the tag; otherwise appends at its end.
    bool open(PFileStream* stream, uint32_t tag, bool create);
    void closeAll();
    bool beginChunk(uint32_t tag);
    // Ends the innermost open container, writing its length with bit 31 set.
    bool endChunk();
    bool writeChunk(uint32_t tag, uint32_t size, const void* data);

private:
    bool writeWord(uint32_t value);
    bool writeBytes(const void* data, uint32_t size);

    struct OpenContainer {
        uint32_t tag;
        uint32_t reserved;
        uint32_t start; // stream position right after the size field
    };
    PFileStream* m_stream = nullptr;
    std::vector<OpenContainer> m_open;
};

// The chunk writer of IMAGE files.
#include "assets/formats/ChunkWriter.h"

#include <cstring>

#include "assets/Image.h"
#include "assets/formats/StreamAccess.h"
#include "foundation/FileStream.h"
#include "foundation/LastError.h"

CChunkWriter::~CChunkWriter()
{
    destroy();
}

void CChunkWriter::destroy()
{
    closeAll();
    m_open.clear();
}

// A zero size succeeds without touching the stream. A short write sets last-error
// LASTERR_SHORT_WRITE, which the callers pass up as false.
bool CChunkWriter::writeBytes(const void* data, uint32_t size)
{
    if (size == 0 || m_stream->write(data, size) == size)
        return true;
    setLastErrorCode(LASTERR_SHORT_WRITE);
    return false;
}

bool CChunkWriter::writeWord(uint32_t value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    return writeBytes(bytes, 4);
}

// closeAll first ends the containers of any stream bound before, so they get their lengths. When
// appending, no container is opened, so the next chunks are written after the stream's last byte.
bool CChunkWriter::open(PFileStream* stream, uint32_t tag, bool create)
{
    closeAll();
    if (!streamCanWrite(stream)) {
        setLastErrorCode(LASTERR_NOT_WRITABLE);
        return false;
    }
    m_stream = stream;
    if (!create) {
        m_stream->seekEnd();
        return true;
    }
    m_stream->truncate();
    m_stream->rewind();
    return writeWord(ImageTagFile) && beginChunk(tag);
}

void CChunkWriter::closeAll()
{
    if (!m_stream)
        return;
    // When a container cannot be ended, the rest are dropped, so a failing stream cannot keep the
    // loop going.
    while (!m_open.empty())
        if (!endChunk())
            m_open.clear();
    m_stream = nullptr;
}

bool CChunkWriter::beginChunk(uint32_t tag)
{
    // The size field is written as 0 and patched by endChunk. start records the position just
    // after it.
    if (!m_stream || !writeWord(tag) || !writeWord(0))
        return false;
    m_open.push_back({tag, 0, m_stream->tell()});
    return true;
}

bool CChunkWriter::endChunk()
{
    if (!m_stream || m_open.empty())
        return true;
    const OpenContainer container = m_open.back();
    m_open.pop_back();
    // For start 8 and the stream at 40, length is 32 and the patched field reads 0x80000020. The
    // stream is then put back at the end of the container.
    const uint32_t length = m_stream->tell() - container.start;
    m_stream->seek(int(container.start - 4), PFileStream::SeekBegin);
    const bool written = writeWord(length | 0x80000000u);
    m_stream->seek(int(container.start + length), PFileStream::SeekBegin);
    return written;
}

bool CChunkWriter::writeChunk(uint32_t tag, uint32_t size, const void* data)
{
    // A leaf's size is written as given, without bit 31, which marks only containers.
    return m_stream && writeWord(tag) && writeWord(size) && writeBytes(data, size);
}

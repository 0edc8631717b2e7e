// PFileStream: the engine's one byte stream, over a file of the operating system or a read-only
// window on a block of memory, with positioning, little-endian integers and text output with
// CR LF line ends. Names may carry path aliases and are mapped to the host file system on open.
//
// A file stream reads through a buffer, so that byte-by-byte readers (integers, lines) do not
// make a system call per byte. The buffer holds the file's bytes from a known position; the
// system file pointer stands at its end while it holds any:
//
//   file     ... [ origin ............................ origin + end ) ...
//   buffer       [ consumed        | unread            ]
//                0                 next                end
//
// The stream's position is origin + next. seek and tell work on that position (a seek inside
// the buffer makes no system call); write, truncate and osHandle first put the system file
// pointer back at the stream's position and drop the buffer.
#pragma once

#include <cstdint>
#include <memory>

// The operating-system handle a file stream holds; `osHandle` hands out a pointer to it.
struct PFileHandle {
    int fd;
};

class PFileStream {
public:
    // Open modes: 0 and 1 read, 2 write (emptied or created), 3 read and write (kept or created),
    // 4 read (overlapped access on Windows; a plain read here).
    enum { ModeRead = 0, ModeReadShared = 1, ModeWrite = 2, ModeUpdate = 3, ModeReadAsync = 4 };
    // Seek origins.
    enum { SeekBegin = 0, SeekEnd = 1, SeekCurrent = 2 };

    PFileStream();
    virtual ~PFileStream();
    PFileStream(const PFileStream&) = delete;
    PFileStream& operator=(const PFileStream&) = delete;

    virtual unsigned read(void* buffer, unsigned size);
    // Returns the bytes written; when that is fewer than size, errno holds the reason (a full
    // disk, the file size limit, EBADF for a memory or closed stream). The bytes before a failure
    // stay written and the position moves past them only.
    virtual unsigned write(const void* buffer, unsigned size);
    virtual void truncate();
    virtual unsigned seek(int offset, int origin);
    virtual void rewind();
    virtual void seekEnd();
    // The position and the size cut to 32 bits, as the engine's callers take them; a file's
    // position is ~0u when it cannot be read.
    virtual unsigned tell();
    virtual unsigned size();
    virtual const char* pathName();
    virtual PFileHandle* osHandle();

    bool open(const char* name, int mode);
    bool openOnPath(const char* searchPath, const char* name, int mode);
    bool openMemory(const void* data, unsigned size, int mode);
    void close();
    // The position and the size whole, for files past 4 GiB; the position is UINT64_MAX when it
    // cannot be read.
    uint64_t position();
    uint64_t length();
    bool eof() const { return m_eof; }
    // The mode the stream was opened in; 0 when closed.
    int mode() const { return m_mode; }

    // Reads the bytes of one line into line: up to the first CR or LF (consumed, not stored),
    // until capacity bytes are stored (the next byte is left unread) or the data ends. Returns the
    // bytes stored and sets *ending to the CR or LF that ended the line, or -1. Exactly as reading
    // byte after byte with read: the end flag is set when a read delivers no byte.
    unsigned readLineBytes(char* line, unsigned capacity, int* ending);

    uint32_t readInt(int bits);
    // Returns whether every byte was written.
    bool writeInt(uint32_t value, int bits);
    // Formats like printf and writes the text with every line end as CR LF; returns whether the
    // whole text was written.
    bool printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    bool openHostFile(const char* fullName, int mode, int& systemError);
    // Refills the read buffer from the system file pointer; false when the read delivered
    // nothing (the buffer is then empty).
    bool fillReadBuffer();
    // Puts the system file pointer at the stream's position and empties the read buffer; false
    // when the file pointer could not be moved.
    bool dropReadBuffer();

    char* m_path;
    int m_mode;
    PFileHandle* m_handleRecord;
    const unsigned char* m_memoryBase;
    bool m_eof;
    uint32_t m_memoryPos;
    uint32_t m_memoryLast;
    std::unique_ptr<unsigned char[]> m_readBuffer;
    uint64_t m_bufferOrigin;
    uint32_t m_bufferNext;
    uint32_t m_bufferEnd;
};

// A new stream opened with `open`, or null (the reason is in the last-error code). The caller
// deletes the stream.
PFileStream* openFile(const char* name, int mode);
PFileStream* openFileOnPath(const char* searchPath, const char* name, int mode);

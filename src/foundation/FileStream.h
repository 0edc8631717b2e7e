// PFileStream: the engine's one byte stream, over a file of the operating system or a read-only
// window on a block of memory, with positioning, little-endian integers and text output with
// CR LF line ends. Names may carry path aliases and are mapped to the host file system on open.
#pragma once

#include <cstdint>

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
    virtual unsigned write(const void* buffer, unsigned size);
    virtual void truncate();
    virtual unsigned seek(int offset, int origin);
    virtual void rewind();
    virtual void seekEnd();
    virtual unsigned tell();
    virtual unsigned size();
    virtual const char* pathName();
    virtual PFileHandle* osHandle();

    bool open(const char* name, int mode);
    bool openOnPath(const char* searchPath, const char* name, int mode);
    bool openMemory(const void* data, unsigned size, int mode);
    void close();
    bool eof() const { return m_eof; }
    // The mode the stream was opened in; 0 when closed.
    int mode() const { return m_mode; }

    uint32_t readInt(int bits);
    // Returns whether every byte was written.
    bool writeInt(uint32_t value, int bits);
    // Formats like printf and writes the text with every line end as CR LF; returns whether the
    // whole text was written.
    bool printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    bool openHostFile(const char* fullName, int mode, int& systemError);

    char* m_path;
    int m_mode;
    PFileHandle* m_handleRecord;
    const unsigned char* m_memoryBase;
    bool m_eof;
    uint32_t m_memoryPos;
    uint32_t m_memoryLast;
};

// A new stream opened with `open`, or null (the reason is in the last-error code). The caller
// deletes the stream.
PFileStream* openFile(const char* name, int mode);
PFileStream* openFileOnPath(const char* searchPath, const char* name, int mode);

// PFileStream over POSIX file descriptors. The sharing rule of the engine's files (readers share,
// a writer excludes every other opener) is kept with flock: read modes take a shared lock, write
// modes an exclusive one, both without waiting; a conflict is a sharing violation.
#include "foundation/FileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/LastError.h"
#include "foundation/PathAliases.h"
#include "foundation/PathMapping.h"

namespace {

// The last-error codes that openErrorCode and the open paths report, each taken from the LASTERR
// set.
constexpr int kErrorOther = LASTERR_SYSTEM;
constexpr int kErrorNoMemory = LASTERR_NO_MEMORY;
constexpr int kErrorNotFound = LASTERR_FILE_NOT_FOUND;
constexpr int kErrorTooManyFiles = LASTERR_TOO_MANY_FILES;
constexpr int kErrorAccess = LASTERR_ACCESS_DENIED;
// Size of the read buffer of a file stream. A read that still wants at least this many bytes once
// the buffer is empty skips the buffer and reads straight into the caller's memory.
constexpr uint32_t kReadBufferSize = 64 * 1024;

// One system read, repeated when a signal interrupts it.
ssize_t systemRead(int fd, void* buffer, size_t size)
{
    ssize_t got;
    // Only EINTR is retried. Any other error, and end of data (0), goes back to the caller
    // unchanged.
    do
        got = ::read(fd, buffer, size);
    while (got < 0 && errno == EINTR);
    return got;
}

// The first CR or LF among size bytes; null when there is none.
const unsigned char* findLineEnd(const unsigned char* bytes, size_t size)
{
    // LF is searched first, then CR only in the bytes before it, so the earlier of the two wins.
    // For "ab\r\ncd", the LF is at 3, the CR search covers 3 bytes and returns the CR at 2.
    const void* lf = memchr(bytes, '\n', size);
    const size_t before = lf ? size_t(static_cast<const unsigned char*>(lf) - bytes) : size;
    const void* cr = memchr(bytes, '\r', before);
    return static_cast<const unsigned char*>(cr ? cr : lf);
}

bool folderExists(const std::string& hostPath)
{
    size_t slash = hostPath.find_last_of('/');
    // The folder part of the host path: "name" gives ".", "/name" gives "/", "/a/b" gives "/a".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
    struct stat info;
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The last-error code of a failed open: a missing file in an existing folder is "not found", a
// missing folder is a path failure like any other.
int openErrorCode(int error, const std::string& hostPath)
{
    switch (error) {
    case ENOENT:
        return folderExists(hostPath) ? kErrorNotFound : kErrorOther;
    case EMFILE:
    case ENFILE:
        return kErrorTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    // EWOULDBLOCK is what a refused non-blocking flock gives in openHostFile, so a sharing
    // conflict is reported as access denied.
    case EWOULDBLOCK:
        return kErrorAccess;
    case ENOMEM:
        return kErrorNoMemory;
    default:
        return kErrorOther;
    }
}

}

PFileStream::PFileStream()
    : m_path(nullptr)
    , m_mode(0)
    , m_handleRecord(nullptr)
    , m_memoryBase(nullptr)
    , m_eof(false)
    , m_memoryPos(0)
    , m_memoryLast(0)
    , m_bufferOrigin(0)
    , m_bufferNext(0)
    , m_bufferEnd(0)
{
}

PFileStream::~PFileStream()
{
    // Closing releases the descriptor, its flock and the stored path.
    close();
}

bool PFileStream::open(const char* name, int mode)
{
    return openOnPath(nullptr, name, mode);
}

bool PFileStream::openOnPath(const char* searchPath, const char* name, int mode)
{
    // Closing first means a reopened stream gives up its previous file, lock and buffer before
    // trying the new name.
    close();
    if (!name) {
        setLastErrorCode(kErrorOther);
        return false;
    }
    // The search path is split on ';' and empty elements are skipped. For ";lib;;data",
    // takeElement yields "lib", then "data", then "".
    std::string directories = searchPath ? searchPath : "";
    size_t nextElement = 0;
    auto takeElement = [&]() {
        while (nextElement < directories.size()) {
            size_t end = directories.find(';', nextElement);
            if (end == std::string::npos)
                end = directories.size();
            std::string element = directories.substr(nextElement, end - nextElement);
            nextElement = end + 1;
            if (!element.empty())
                return element;
        }
        return std::string();
    };
    // The name is tried as given first, then joined to each element with a backslash. For "x.dat"
    // with "lib;data" the tries are "x.dat", "lib\x.dat", "data\x.dat". Only the last try's error
    // code is reported.
    std::string candidate = name;
    std::string element = takeElement();
    for (;;) {
        int errorCode = kErrorOther;
        char fullName[kMaxPath];
        // A candidate too long for fullName is not tried and leaves kErrorOther as its error.
        if (candidate.size() < size_t(kMaxPath)) {
            // An empty expansion means the alias could not be resolved, and the last-error code
            // set by expandPathAlias is kept.
            if (!expandPathAlias(candidate.c_str(), fullName)[0])
                errorCode = getLastErrorCode();
            else if (openHostFile(fullName, mode, errorCode))
                return true;
        }
        if (element.empty()) {
            setLastErrorCode(errorCode);
            // A failed open leaves the stream closed with its end flag set, as close left it.
            m_eof = true;
            return false;
        }
        candidate = element + "\\" + name;
        element = takeElement();
    }
}

bool PFileStream::openHostFile(const char* fullName, int mode, int& errorCode)
{
    std::string hostPath;
    if (!toHostPath(fullName, hostPath)) {
        errorCode = getLastErrorCode();
        return false;
    }
    // Only ModeWrite and ModeUpdate take the exclusive lock. Every other mode opens read-only with
    // a shared lock.
    bool writing = mode == ModeWrite || mode == ModeUpdate;
    // Without waiting: a named pipe would otherwise block the open until a peer appears.
    int flags = O_CLOEXEC | O_NONBLOCK | (mode == ModeWrite ? O_WRONLY | O_CREAT : mode == ModeUpdate ? O_RDWR | O_CREAT : O_RDONLY);
    int fd;
    // 0666 applies only when the file is created, and the process umask narrows it further.
    do
        fd = ::open(hostPath.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        errorCode = openErrorCode(errno, hostPath);
        return false;
    }
    struct stat info;
    int failure = 0;
    // The checks run in order, and the first failure stops them. Folders, pipes and sockets are
    // refused as access denied. Then blocking mode is restored so that later reads wait. Then the
    // lock is taken without waiting. Only with the exclusive lock held is a ModeWrite file
    // emptied, so a file in use by another opener is never cut.
    if (fstat(fd, &info) != 0)
        failure = errno;
    else if (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
        failure = EACCES;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        failure = errno;
    else if (flock(fd, (writing ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        failure = errno;
    else if (mode == ModeWrite && S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0)
        failure = errno;
    if (failure) {
        ::close(fd);
        errorCode = openErrorCode(failure, hostPath);
        return false;
    }
    // The stored path is the engine-form fullName, not the host path; pathName returns it.
    m_handleRecord = new (std::nothrow) PFileHandle { fd };
    m_path = strdup(fullName);
    // If either allocation fails, both are released and the descriptor is closed, so nothing is
    // half opened.
    if (!m_handleRecord || !m_path) {
        ::close(fd);
        delete m_handleRecord;
        m_handleRecord = nullptr;
        free(m_path);
        m_path = nullptr;
        errorCode = kErrorNoMemory;
        return false;
    }
    m_mode = mode;
    m_eof = false;
    return true;
}

bool PFileStream::openMemory(const void* data, unsigned size, int mode)
{
    close();
    // A memory window is read-only, so the write modes are refused with access denied.
    if (mode == ModeWrite || mode == ModeUpdate) {
        setLastErrorCode(kErrorAccess);
        return false;
    }
    if (!data && size) {
        setLastErrorCode(kErrorOther);
        return false;
    }
    // A non-null base is what marks the stream as a memory stream. A null block of size 0 gets an
    // empty string as its base.
    m_memoryBase = data ? static_cast<const unsigned char*>(data) : reinterpret_cast<const unsigned char*>("");
    // For size 0 this wraps to UINT32_MAX, and every later m_memoryLast + 1u wraps back to 0, so
    // such a stream reads nothing and reports length 0.
    m_memoryLast = size - 1;
    m_memoryPos = 0;
    m_mode = mode;
    m_eof = false;
    return true;
}

void PFileStream::close()
{
    // The buffer is dropped without moving the file pointer, because the descriptor is closed just
    // after.
    m_readBuffer.reset();
    m_bufferNext = m_bufferEnd = 0;
    if (m_handleRecord) {
        ::close(m_handleRecord->fd);
        delete m_handleRecord;
        m_handleRecord = nullptr;
    }
    m_memoryBase = nullptr;
    m_memoryPos = 0;
    m_memoryLast = 0;
    free(m_path);
    m_path = nullptr;
    m_mode = 0;
    m_eof = true;
}

unsigned PFileStream::read(void* buffer, unsigned size)
{
    if (size == 0)
        return 0;
    // Bytes come from the buffer first. When it is empty, a remaining request of 64 KiB or more is
    // read directly, and a smaller one refills the buffer. For example, 100 bytes from an empty
    // buffer fill it with up to 64 KiB, copy 100 and leave next at 100.
    if (m_handleRecord) {
        auto* out = static_cast<unsigned char*>(buffer);
        unsigned delivered = 0;
        while (delivered < size) {
            if (m_bufferNext == m_bufferEnd) {
                const unsigned wanted = size - delivered;
                if (wanted >= kReadBufferSize) { // a large read goes straight to the caller
                    // Clearing the buffer here makes position() fall back to lseek after the
                    // direct read. When next equals end, the pointer already stands at the
                    // stream's position and no lseek is made.
                    if (m_bufferEnd && !dropReadBuffer())
                        break;
                    // A single system read, so a short count is returned as it comes and not
                    // retried.
                    ssize_t got = systemRead(m_handleRecord->fd, out + delivered, wanted);
                    if (got > 0)
                        delivered += unsigned(got);
                    break;
                }
                if (!fillReadBuffer())
                    break;
            }
            const unsigned count = std::min(m_bufferEnd - m_bufferNext, size - delivered);
            memcpy(out + delivered, m_readBuffer.get() + m_bufferNext, count);
            m_bufferNext += count;
            delivered += count;
        }
        // The end flag is set only when not one byte was delivered.
        if (delivered == 0)
            m_eof = true;
        return delivered;
    }
    if (m_memoryBase) {
        uint32_t windowSize = m_memoryLast + 1u;
        // After a seek the position may lie at or past the window's end, which gives a count of 0.
        uint32_t count = m_memoryPos < windowSize ? windowSize - m_memoryPos : 0;
        if (count > size)
            count = size;
        if (count == 0) {
            m_eof = true;
            return 0;
        }
        memcpy(buffer, m_memoryBase + m_memoryPos, count);
        m_memoryPos += count;
        return count;
    }
    return 0;
}

unsigned PFileStream::write(const void* buffer, unsigned size)
{
    if (size == 0)
        return 0;
    // Memory and closed streams have no descriptor to write to.
    if (!m_handleRecord) {
        errno = EBADF;
        return 0;
    }
    // Writes must land at the stream's position, so the system pointer is moved back over any
    // unread buffered bytes first.
    if (!dropReadBuffer())
        return 0;
    const char* bytes = static_cast<const char*>(buffer);
    unsigned written = 0;
    while (written < size) {
        ssize_t put = ::write(m_handleRecord->fd, bytes + written, size - written);
        if (put < 0 && errno == EINTR)
            continue;
        // A write that accepts nothing is reported as EIO and ends the loop, so it cannot spin.
        if (put == 0)
            errno = EIO;
        if (put <= 0)
            break;
        written += unsigned(put);
    }
    return written;
}

void PFileStream::truncate()
{
    // The stream is rewound to 0 and then the file is cut to zero length. A memory stream is only
    // rewound.
    dropReadBuffer();
    rewind();
    if (m_handleRecord && ftruncate(m_handleRecord->fd, 0) != 0)
        m_eof = true;
}

unsigned PFileStream::seek(int offset, int origin)
{
    if (m_handleRecord) {
        // An origin outside the three known ones moves nothing and reports the current position.
        int whence = origin == SeekBegin ? SEEK_SET : origin == SeekEnd ? SEEK_END : origin == SeekCurrent ? SEEK_CUR : -1;
        if (whence < 0)
            return tell();
        // Example: origin 1000, end 4096, next 10. seek(50, SeekCurrent) gives a target of 1060,
        // which lies in [1000, 5096], so next becomes 60 and no system call is made.
        if (m_bufferEnd) {
            // The system file pointer stands at the buffer's end, not at the stream's position: the
            // target is worked out here, and one before the beginning leaves the position as it is.
            struct stat info { };
            // Only a seek from the end needs the file size, which fstat gives.
            if (whence == SEEK_END && fstat(m_handleRecord->fd, &info) != 0)
                return ~0u;
            const int64_t target = whence == SEEK_SET ? int64_t(offset)
                : whence == SEEK_CUR                  ? int64_t(m_bufferOrigin + m_bufferNext) + offset
                                                      : int64_t(info.st_size) + offset;
            if (target < 0)
                return ~0u;
            if (target >= int64_t(m_bufferOrigin) && target <= int64_t(m_bufferOrigin + m_bufferEnd)) {
                m_bufferNext = uint32_t(uint64_t(target) - m_bufferOrigin);
                return unsigned(uint64_t(target));
            }
            // A target outside the buffer drops it and moves the system pointer to the target as
            // an absolute position.
            m_bufferNext = m_bufferEnd = 0;
            off_t position = lseek(m_handleRecord->fd, off_t(target), SEEK_SET);
            return position < 0 ? ~0u : unsigned(uint64_t(position));
        }
        off_t position = lseek(m_handleRecord->fd, offset, whence);
        return position < 0 ? ~0u : unsigned(uint64_t(position));
    }
    if (m_memoryBase) {
        // The position is not clamped here. read and readLineBytes deliver nothing while it is at
        // or past the window's end.
        if (origin == SeekBegin)
            m_memoryPos = uint32_t(offset);
        else if (origin == SeekEnd)
            m_memoryPos = m_memoryLast - uint32_t(offset);
        else if (origin == SeekCurrent)
            m_memoryPos += uint32_t(offset);
        return m_memoryPos;
    }
    return 0;
}

void PFileStream::rewind()
{
    seek(0, SeekBegin);
}

void PFileStream::seekEnd()
{
    seek(0, SeekEnd);
}

unsigned PFileStream::tell()
{
    // Cut to 32 bits, the UINT64_MAX that position() gives on failure becomes ~0u.
    return unsigned(position());
}

unsigned PFileStream::size()
{
    return unsigned(length());
}

uint64_t PFileStream::position()
{
    if (m_handleRecord) {
        // While the buffer holds bytes, the position comes from it without a system call.
        if (m_bufferEnd)
            return m_bufferOrigin + m_bufferNext;
        off_t position = lseek(m_handleRecord->fd, 0, SEEK_CUR);
        return position < 0 ? UINT64_MAX : uint64_t(position);
    }
    return m_memoryBase ? m_memoryPos : 0;
}

uint64_t PFileStream::length()
{
    if (m_handleRecord) {
        struct stat info;
        // The size comes from fstat, so buffering does not change it. A failed fstat gives 0.
        return fstat(m_handleRecord->fd, &info) == 0 ? uint64_t(info.st_size) : 0;
    }
    return m_memoryBase ? m_memoryLast + 1u : 0;
}

const char* PFileStream::pathName()
{
    return m_path;
}

PFileHandle* PFileStream::osHandle()
{
    // The buffer is dropped so that whoever uses the descriptor finds its pointer at the stream's
    // position.
    dropReadBuffer();
    return m_handleRecord;
}

bool PFileStream::fillReadBuffer()
{
    if (!m_readBuffer) {
        // The buffer is allocated on the first fill and kept until close.
        m_readBuffer.reset(new (std::nothrow) unsigned char[kReadBufferSize]);
        if (!m_readBuffer)
            return false;
    }
    uint64_t origin;
    // The origin must be known before the read moves the pointer. After a previous fill, the
    // pointer stands at the old buffer's end, so that is the new origin and no lseek is needed.
    if (m_bufferEnd)
        origin = m_bufferOrigin + m_bufferEnd;
    else {
        off_t position = lseek(m_handleRecord->fd, 0, SEEK_CUR);
        if (position < 0)
            return false;
        origin = uint64_t(position);
    }
    // Clearing the buffer before the read means a failed or empty read leaves it empty.
    m_bufferNext = m_bufferEnd = 0;
    ssize_t got = systemRead(m_handleRecord->fd, m_readBuffer.get(), kReadBufferSize);
    if (got <= 0)
        return false;
    m_bufferOrigin = origin;
    m_bufferEnd = uint32_t(got);
    return true;
}

bool PFileStream::dropReadBuffer()
{
    if (!m_bufferEnd)
        return true;
    // With every buffered byte consumed, the pointer already stands at the position, so only
    // unread bytes call for an lseek.
    const bool unread = m_bufferNext < m_bufferEnd;
    const uint64_t position = m_bufferOrigin + m_bufferNext;
    m_bufferNext = m_bufferEnd = 0;
    return !unread || lseek(m_handleRecord->fd, off_t(position), SEEK_SET) >= 0;
}

unsigned PFileStream::readLineBytes(char* line, unsigned capacity, int* ending)
{
    *ending = -1;
    unsigned stored = 0;
    while (stored < capacity) {
        const unsigned char* bytes;
        unsigned available;
        if (m_handleRecord) {
            if (m_bufferNext == m_bufferEnd && !fillReadBuffer()) {
                m_eof = true;
                break;
            }
            bytes = m_readBuffer.get() + m_bufferNext;
            available = m_bufferEnd - m_bufferNext;
        } else if (m_memoryBase) {
            const uint32_t windowSize = m_memoryLast + 1u;
            if (m_memoryPos >= windowSize) {
                m_eof = true;
                break;
            }
            bytes = m_memoryBase + m_memoryPos;
            available = windowSize - m_memoryPos;
        } else
            break;
        // Limiting the scan to the room left means a line longer than capacity stops with its next
        // byte still unread.
        available = std::min(available, capacity - stored);
        const unsigned char* end = findLineEnd(bytes, available);
        const unsigned count = end ? unsigned(end - bytes) : available;
        memcpy(line + stored, bytes, count);
        stored += count;
        const unsigned consumed = count + (end ? 1 : 0);
        if (m_handleRecord)
            m_bufferNext += consumed;
        else
            m_memoryPos += consumed;
        if (end) {
            *ending = *end;
            break;
        }
    }
    return stored;
}

// Little-endian: the bytes 0x34 0x12 with 16 bits give 0x1234. A byte that cannot be read counts
// as 0.
uint32_t PFileStream::readInt(int bits)
{
    if (bits != 8 && bits != 16 && bits != 32)
        return 0;
    uint32_t value = 0;
    for (int shift = 0; shift < bits; shift += 8) {
        unsigned char byte = 0;
        read(&byte, 1);
        value |= uint32_t(byte) << shift;
    }
    return value;
}

bool PFileStream::writeInt(uint32_t value, int bits)
{
    if (bits != 8 && bits != 16 && bits != 32)
        return false;
    unsigned char bytes[4];
    // The low byte is stored first, as readInt expects.
    for (int i = 0; i < bits / 8; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    return write(bytes, unsigned(bits / 8)) == unsigned(bits / 8);
}

bool PFileStream::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    // The list is measured through a copy, because vsnprintf consumes the va_list it is given and
    // args is still needed for the real formatting.
    int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        va_end(args);
        return false;
    }
    std::string text(size_t(length) + 1, '\0');
    vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(size_t(length));
    std::string converted;
    converted.reserve(text.size() + text.size() / 8 + 2);
    // A lone CR, a lone LF and a CR LF pair each become one CR LF. "a\nb\r\nc" becomes
    // "a\r\nb\r\nc", while "\n\r" becomes two pairs.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            converted += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else
            converted += text[i];
    }
    // Empty output counts as fully written without a call to write.
    return converted.empty() || write(converted.data(), unsigned(converted.size())) == converted.size();
}

PFileStream* openFile(const char* name, int mode)
{
    return openFileOnPath(nullptr, name, mode);
}

PFileStream* openFileOnPath(const char* searchPath, const char* name, int mode)
{
    // When the open fails, openOnPath has already set the last-error code, so only the stream is
    // deleted.
    auto* stream = new (std::nothrow) PFileStream;
    if (!stream) {
        setLastErrorCode(kErrorNoMemory);
        return nullptr;
    }
    if (!stream->openOnPath(searchPath, name, mode)) {
        delete stream;
        return nullptr;
    }
    return stream;
}

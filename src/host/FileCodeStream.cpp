// A class or trace file read whole at open; found by its own name, else along the import path.
#include "host/FileCodeStream.h"

#include "foundation/FileSystem.h"
#include "foundation/Memory.h"
#include "foundation/TextUtils.h"
#include "host/CodeLineReader.h"
#include "host/ImportPath.h"

#include <cstring>
#include <string>

namespace {

// The longest name accepted, both for the name given to open and for each import-path candidate.
// m_name holds 260 bytes, so a name of this length still fits with its terminator.
constexpr size_t MAX_NAME = 259;
// Only this many characters of the import path are searched. Anything beyond them is ignored.
constexpr size_t IMPORT_PATH_COPY = 1035;
// Larger files are refused: no class or trace file comes near this.
constexpr unsigned MAX_FILE_SIZE = 256u << 20;

} // namespace

CFileCodeStream::~CFileCodeStream()
{
    close();
}

bool CFileCodeStream::openFirstExisting(const char* name)
{
    // A name that exists as given is used before the import path is searched.
    if (isFile(name))
        return m_file.open(name, PFileStream::ModeReadShared);
    const char* importPath = getImportPath();
    if (!importPath)
        return false;
    // The entries are split in a private copy, so the stored import path stays as it is.
    std::string copy(importPath, strnlen(importPath, IMPORT_PATH_COPY));
    char* context = nullptr;
    for (char* entry = strtokReentrant(copy.data(), ";", &context); entry;
         entry = strtokReentrant(nullptr, ";", &context)) {
        std::string candidate = std::string(entry) + "\\" + name;
        // A candidate longer than MAX_NAME is skipped, not cut short, and the search moves to the
        // next entry.
        if (candidate.size() > MAX_NAME)
            continue;
        // The first candidate that exists is the one opened. If opening it fails, the later
        // entries are not tried.
        if (isFile(candidate.c_str()))
            return m_file.open(candidate.c_str(), PFileStream::ModeReadShared);
    }
    return false;
}

bool CFileCodeStream::readWhole()
{
    unsigned size = m_file.size();
    if (size > MAX_FILE_SIZE)
        return false;
    m_file.rewind();
    // An empty file still gets a one-byte buffer. m_buffer is then non-null, and readU8 reports
    // end from m_size being 0.
    uint8_t* buffer = static_cast<uint8_t*>(memAlloc(static_cast<int>(size ? size : 1)));
    if (!buffer)
        return false;
    unsigned got = m_file.read(buffer, size);
    // The old buffer is freed only after the new one exists, so a failed read keeps the previous
    // contents.
    memFree(m_buffer);
    m_buffer = buffer;
    m_current = buffer;
    // A read that reports more than was asked is treated as zero readable bytes. A short read
    // keeps what arrived.
    m_size = static_cast<int32_t>(got <= size ? got : 0);
    return true;
}

bool CFileCodeStream::open(const char* name)
{
    // Every early return leaves error set. Only a complete open clears it.
    m_error = true;
    if (!name || std::strlen(name) > MAX_NAME)
        return false;
    if (!openFirstExisting(name))
        return false;
    bool read = readWhole();
    // The file handle closes right after reading, and every later read comes from m_buffer.
    m_file.close();
    if (!read)
        return false;
    // The name was checked against MAX_NAME above, so at most 259 characters plus the terminator
    // land in m_name.
    std::strcpy(m_name, name);
    m_end = false;
    m_error = false;
    return true;
}

uint8_t CFileCodeStream::readU8()
{
    // Past the last byte, or before any open, the result is 0 and end is set. Reads never go
    // beyond m_size.
    if (!m_buffer || m_current - m_buffer >= m_size) {
        m_end = true;
        return 0;
    }
    return *m_current++;
}

uint16_t CFileCodeStream::readU16()
{
    uint16_t low = readU8();
    // Little-endian: the first byte read is the low one. At the end, missing bytes read as 0, so a
    // single remaining 0x34 gives 0x0034.
    return static_cast<uint16_t>(low | (readU8() << 8));
}

uint32_t CFileCodeStream::readU32()
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(readU8()) << (8 * i);
    return value;
}

void CFileCodeStream::readBytes(void* destination, int count)
{
    if (!destination || count <= 0)
        return;
    int64_t left = m_buffer ? m_size - (m_current - m_buffer) : 0;
    int64_t copied = m_end ? 0 : (count < left ? count : left);
    if (copied > 0) {
        std::memcpy(destination, m_current, static_cast<size_t>(copied));
        m_current += copied;
    }
    // The part that could not be read is zero-filled, so the destination always gets count bytes.
    // For example, asking for 10 with 4 left copies 4 and zeroes 6.
    if (copied < count)
        std::memset(static_cast<uint8_t*>(destination) + copied, 0, static_cast<size_t>(count - copied));
    // Landing on the last byte sets end at once. readU8 differs: it sets end only on the read that
    // finds nothing.
    if (m_buffer && m_current - m_buffer >= m_size)
        m_end = true;
}

char* CFileCodeStream::readLine(char* buffer, int size)
{
    // With no buffer, both end and m_current are null. readCodeLine then sees position >= end,
    // reports end and returns null.
    const uint8_t* end = m_buffer ? m_buffer + m_size : nullptr;
    const uint8_t* position = m_current;
    bool reachedEnd = false;
    char* line = readCodeLine(position, end, buffer, size, reachedEnd);
    // position only moves within m_buffer, so it is stored back as m_current.
    m_current = const_cast<uint8_t*>(position);
    if (reachedEnd)
        m_end = true;
    return line;
}

void CFileCodeStream::close()
{
    // Only the data goes. m_name, m_end and m_error keep their values.
    memFree(m_buffer);
    m_buffer = nullptr;
    m_current = nullptr;
    m_size = 0;
}

// CCodeStream: what the class loader and the trace reader read from, over a loose file, a lump of
// the asset store or a caller's memory block (the stream kinds live in the shell). Reads never go
// past the data: at the end a read returns 0 or copies nothing. The loader gets its streams from
// the factory that the engine installs when it starts the scripts.
#pragma once

#include <cstdint>
#include <memory>

class CCodeStream {
public:
    virtual ~CCodeStream() = default;
    // True when opened; a failed open sets error().
    virtual bool open(const char* name) = 0;
    // Little-endian values, 0 at the end.
    virtual uint32_t readU32() = 0;
    virtual uint16_t readU16() = 0;
    virtual uint8_t readU8() = 0;
    // Copies up to count bytes, never past the data; what cannot be filled is zeroed.
    virtual void readBytes(void* destination, int count) = 0;
    // One line without its CR, LF or CR LF end, cut at size - 1 bytes; null at the end of the
    // data and for an empty line. A cut line's rest is consumed, not returned by the next call.
    virtual char* readLine(char* buffer, int size) = 0;
    virtual bool eof() = 0;
    // True when the last open failed (false on a new stream).
    virtual bool error() = 0;
    virtual void close() = 0;
    // The name given to open, or null.
    virtual const char* name() = 0;
};

// Makes a new, unopened stream of the kind the engine reads classes from.
using CodeStreamFactory = std::unique_ptr<CCodeStream> (*)();
// Installed by the engine; null (the start) leaves the loader without streams.
void setCodeStreamFactory(CodeStreamFactory factory);
// A stream from the installed factory; null when none is installed.
std::unique_ptr<CCodeStream> newCodeStream();

// CMemoryCodeStream: a caller's memory block (a class held inside an asset), set with setBuffer.
// Also the readers shared with CLumpCodeStream.
#pragma once

#include "vm/CodeStream.h"

#include <cstdint>

class CMemoryCodeStream : public CCodeStream {
public:
    // Reads length bytes at data; always true.
    bool setBuffer(const void* data, int length);

    // A memory stream cannot be opened by name: always false, and error() becomes true.
    bool open(const char* name) override;
    uint32_t readU32() override;
    uint16_t readU16() override;
    uint8_t readU8() override;
    void readBytes(void* destination, int count) override;
    char* readLine(char* buffer, int size) override;
    bool eof() override { return m_position >= m_end; }
    bool error() override { return m_error; }
    void close() override { }
    const char* name() override { return nullptr; }

protected:
    const uint8_t* m_start = nullptr;
    const uint8_t* m_end = nullptr;
    const uint8_t* m_position = nullptr;
    int32_t m_size = 0;
    bool m_error = false;
};

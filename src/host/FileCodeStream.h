// CFileCodeStream: a class or trace file read whole into memory at open, found by its exact name
// or along the import path.
#pragma once

#include "foundation/FileStream.h"
#include "vm/CodeStream.h"

#include <cstdint>

class CFileCodeStream : public CCodeStream {
public:
    CFileCodeStream() = default;
    ~CFileCodeStream() override;
    CFileCodeStream(const CFileCodeStream&) = delete;
    CFileCodeStream& operator=(const CFileCodeStream&) = delete;

    bool open(const char* name) override;
    uint32_t readU32() override;
    uint16_t readU16() override;
    uint8_t readU8() override;
    void readBytes(void* destination, int count) override;
    char* readLine(char* buffer, int size) override;
    bool eof() override { return m_end; }
    bool error() override { return m_error; }
    void close() override;
    const char* name() override { return m_name; }

private:
    bool openFirstExisting(const char* name);
    bool readWhole();

    PFileStream m_file;
    uint8_t* m_buffer = nullptr;
    uint8_t* m_current = nullptr;
    char m_name[260] = {};
    bool m_end = false;
    int32_t m_size = 0;
    bool m_error = false;
};

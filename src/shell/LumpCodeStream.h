// CLumpCodeStream: a lump of the asset store read in place. The lump stays locked from a
// successful open to close, so the controller cannot free it under the reader.
#pragma once

#include "host/MemoryCodeStream.h"

class CLump;

class CLumpCodeStream : public CMemoryCodeStream {
public:
    // Closes the stream when its owner did not, so that no lock is left on the lump.
    ~CLumpCodeStream() override { close(); }
    CLumpCodeStream() = default;
    CLumpCodeStream(const CLumpCodeStream&) = delete;
    CLumpCodeStream& operator=(const CLumpCodeStream&) = delete;

    bool open(const char* name) override;
    void close() override;
    const char* name() override { return m_name; }

private:
    CLump* m_lump = nullptr;
    char* m_name = nullptr;
};

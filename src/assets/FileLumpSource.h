// CFileLumpSource: lumps kept as single files of a working tree, listed in a definitions file
// (ASSETS.DEF) whose type words the type table (IDS.DEF) turns into kinds; STR lumps may be
// written inline in the definitions file.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "assets/LumpSource.h"
#include "assets/TypeTable.h"

class CFileLumpSource final : public CLumpSource {
public:
    struct Entry {
        std::string text; // the file path, or an inline lump's text
        uint32_t kind = 0;
        bool isInline = false;
        // The size lumpSize last reported for a file: a read of any other size fails, so a file
        // that changed in between never overruns the caller's buffer.
        uint32_t knownSize = 0;
    };

    CFileLumpSource() = default;
    ~CFileLumpSource();

    bool load(const char* definitionsPath, const char* typesPath);
    bool parseDefinitions(const char* path);
    void addLump(uint32_t id, uint32_t kind, const char* path);

    uint32_t findId(const char* name) override;
    uint32_t lumpSize(uint32_t id) override;
    bool readLump(uint32_t id, uint8_t* buffer, uint32_t* kindOut) override;
    PFileStream* openStream(uint32_t id, uint32_t* kindOut) override;
    void endStream(PFileStream* stream, CLump* record) override;
    const char* lumpName(uint32_t id) override;

    std::map<uint32_t, Entry> entries;
    std::map<uint32_t, std::string> names;
    CTypeTable types;

private:
    bool parseText(const char* text);
    std::string storedPath(const std::string& path) const;
};

// CLump: the lump controller's record of one cached lump, a blob of bytes named by a 32-bit id
// and tagged with a kind. Users raise lockCount while they keep a pointer into data; a record
// with lockCount 1 or more is never freed.
#pragma once

#include <cstdint>

class CLump {
public:
    virtual ~CLump() = default;

    uint32_t id = 0;
    uint8_t* data = nullptr; // from the fixed heap or memAlloc; freed by the controller
    uint32_t kind = 0;       // the kind the source reported (LumpKind)
    uint32_t size = 0;
    int32_t lockCount = 0;
    bool readOnly = false;   // true when read from a source; false for records added with addLump
    uint32_t lastUsed = 0;   // the controller's frameStamp at the last hand-out or load
    bool streaming = false;  // true while the background stream fills data
};

// CLumpSource: the interface of a place lumps come from (loose files, PAN archives). The lump
// controller asks its sources in order; a source adds the bytes it reads to its owner's bytesRead.
#pragma once

#include <cstdint>

class CLump;
class CLumpController;
class PFileStream;

class CLumpSource {
public:
    // The id of a lump by name, 0 when the name is not found.
    virtual uint32_t findId(const char* name) = 0;
    // The lump's size in bytes, 0 when the source has no such lump.
    virtual uint32_t lumpSize(uint32_t id) = 0;
    // Fills buffer (lumpSize bytes) with the lump and its kind.
    virtual bool readLump(uint32_t id, uint8_t* buffer, uint32_t* kindOut) = 0;
    // A stream positioned at the lump's first byte for background loading, or null.
    virtual PFileStream* openStream(uint32_t id, uint32_t* kindOut) = 0;
    // Ends a stream that openStream gave, after its bytes were read into record.
    virtual void endStream(PFileStream* stream, CLump* record) = 0;
    // The lump's symbol name, or null.
    virtual const char* lumpName(uint32_t id);
    // Extension points the controller fans out; no source of this system answers them.
    virtual bool hook6(int value);
    virtual bool hook7(int value);
    virtual bool hook8(int value);
    virtual bool hook9(int value);
    virtual bool hook10(int value);
    virtual int tick(int value);
    virtual int query12(int value);
    virtual bool hook13(int first, int second, int third);

    CLumpController* owner = nullptr;
    // Simulated loading time: 0 none; above 0 kilobytes per second; below 0 milliseconds per lump.
    int32_t loadDelay = 0;

protected:
    // Sources live as long as the engine and are not deleted through this interface.
    ~CLumpSource() = default;

    // Adds bytes to the owner's count of bytes read from disk.
    void countBytesRead(uint32_t bytes);
    // Whether lump loads are to be reported (the engine's show-asset-loads setting).
    static bool showAssetLoads();
    // Waits as loadDelay asks for a lump of size bytes, holding the calling thread.
    void applyLoadDelay(uint32_t size) const;
};

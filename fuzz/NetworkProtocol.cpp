// Fuzz target: what a peer controls above the network layer. Object-protocol records are decoded
// into script values (a loaded class with members of every kind that travels is there to be
// named); a raw stream cut into chunks by the input must decode to the same values as the whole
// stream; every value made is collected again, so nothing outlives its record. HTTP replies cut
// into chunks must split into the same header text and data as the whole reply.
//
// Input: byte 0 selects the part (bit 0: HTTP reply, else records; bit 1: records as a raw
// stream), byte 1 the count of chunk sizes that follow, then the sizes, then the bytes.
#include "support/ScriptFuzzing.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net/ConnectionInfo.h"
#include "net/NetVeskoProtocol.h"
#include "net/layer/HttpReply.h"
#include "shell/CodeStreamSource.h"
#include "shell/MemoryCodeStream.h"
#include "vm/ClassTable.h"
#include "vm/GarbageCollector.h"
#include "vm/HandleTable.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoObject.h"
#include "vm/VmLifeCycle.h"

namespace {

// The class file assembled from:
//   .class Sample
//   .member count INT32 0
//   .member ratio FLOAT 0
//   .member name CHAR[] 0
//   .member points INT32[] 0
//   .member weights FLOAT[] 0
//   .member next OBJECT 0
//   .member flag BYTE 0
const uint8_t kSampleClassFile[] = {
    0xcd,
    0xab,
    0xcd,
    0xab,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0xcd,
    0xab,
    0xcd,
    0xab,
    0x00,
    0x00,
    0x00,
    0x00,
    0xcd,
    0xab,
    0xcd,
    0xab,
    0x07,
    0x00,
    0x00,
    0x00,
    0x07,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x08,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x05,
    0x00,
    0x01,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x07,
    0x00,
    0x01,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x08,
    0x00,
    0x01,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x09,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x04,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0xcd,
    0xab,
    0xcd,
    0xab,
    0x00,
    0x00,
    0x00,
    0x00,
    0xcd,
    0xab,
    0xcd,
    0xab,
    0x00,
    0x00,
    0x00,
    0x00,
    0xcd,
    0xab,
    0xcd,
    0xab,
    0x00,
    0x00,
    0x00,
    0x00,
    0xcd,
    0xab,
    0xcd,
    0xab,
    0x08,
    0x00,
    0x00,
    0x00,
    0x02,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x01,
    0x00,
    0x00,
    0x00,
    0x01,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x04,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x01,
    0x00,
    0x00,
    0x00,
    0x02,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x01,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x04,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x01,
    0x00,
    0x00,
    0x00,
    0x03,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x02,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x04,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x01,
    0x00,
    0x00,
    0x00,
    0x04,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x03,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x04,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x01,
    0x00,
    0x00,
    0x00,
    0x05,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x04,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x04,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x01,
    0x00,
    0x00,
    0x00,
    0x06,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x05,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x04,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x01,
    0x00,
    0x00,
    0x00,
    0x07,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x06,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x04,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x01,
    0x00,
    0x00,
    0x00,
    0x08,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x07,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0xcd,
    0xab,
    0xcd,
    0xab,
    0x08,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x00,
    0x07,
    0x00,
    0x00,
    0x00,
    0x0d,
    0x00,
    0x00,
    0x00,
    0x13,
    0x00,
    0x00,
    0x00,
    0x18,
    0x00,
    0x00,
    0x00,
    0x1f,
    0x00,
    0x00,
    0x00,
    0x27,
    0x00,
    0x00,
    0x00,
    0x2c,
    0x00,
    0x00,
    0x00,
    0xcd,
    0xab,
    0xcd,
    0xab,
    0x31,
    0x00,
    0x00,
    0x00,
    0x53,
    0x61,
    0x6d,
    0x70,
    0x6c,
    0x65,
    0x00,
    0x63,
    0x6f,
    0x75,
    0x6e,
    0x74,
    0x00,
    0x72,
    0x61,
    0x74,
    0x69,
    0x6f,
    0x00,
    0x6e,
    0x61,
    0x6d,
    0x65,
    0x00,
    0x70,
    0x6f,
    0x69,
    0x6e,
    0x74,
    0x73,
    0x00,
    0x77,
    0x65,
    0x69,
    0x67,
    0x68,
    0x74,
    0x73,
    0x00,
    0x6e,
    0x65,
    0x78,
    0x74,
    0x00,
    0x66,
    0x6c,
    0x61,
    0x67,
    0x00,
    0xcd,
    0xab,
    0xcd,
    0xab,
    0x00,
    0x00,
    0x00,
    0x00,
    0xcd,
    0xab,
    0xcd,
    0xab,
    0xcd,
    0xab,
    0xcd,
    0xab,
};

QuietLogger logger;
BudgetDebugger debugger;

void loadSampleClass()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    setLogger(&logger);
    setCodeStreamSource(true, nullptr);
    vmInit(&debugger);
    auto* stream = new CMemoryCodeStream();
    stream->setBuffer(kSampleClassFile, static_cast<int>(sizeof kSampleClassFile));
    if (!RawLoadClass(stream, "Sample"))
        __builtin_trap();
}

std::vector<size_t> chunkSizes(const uint8_t*& data, size_t& size)
{
    std::vector<size_t> sizes;
    if (size == 0)
        return sizes;
    size_t count = *data++;
    --size;
    for (; count && size; --count, --size)
        sizes.push_back(size_t(*data++) + 1);
    return sizes;
}

template <class Feed>
void inChunks(const uint8_t* data, size_t size, const std::vector<size_t>& sizes, Feed feed)
{
    size_t at = 0;
    for (size_t i = 0; at < size; ++i) {
        const size_t n = i < sizes.size() ? std::min(sizes[i], size - at) : size - at;
        feed(data + at, n);
        at += n;
    }
}

MessagePtr messageOf(const uint8_t* bytes, size_t n)
{
    MessagePtr message = PMabrinMessage::create(uint32_t(n));
    message->append(bytes, uint32_t(n));
    message->setPosition(0);
    return message;
}

// The types decoded, every value taken off the queue and let go.
std::vector<uint32_t> drain(ConnectionInfo& record)
{
    std::vector<uint32_t> types;
    while (uint32_t type = record.frontType()) {
        types.push_back(type);
        const uint32_t handle = record.takeValue(type);
        if (type == VESKO_OBJECT)
            vmDeleteObject(handle, 0);
    }
    return types;
}

void fuzzRecords(const uint8_t* data, size_t size, bool stream)
{
    loadSampleClass();
    const std::vector<size_t> sizes = chunkSizes(data, size);
    const int32_t arrays = vmArrayTable.liveCount();
    const int32_t objects = vmObjectTable.liveCount();
    const size_t classes = vmClassTable.size();
    ConnectionInfo cut(71000);
    ConnectionInfo whole(71001);
    const uint32_t mask = ProtocolTcp | ProtocolVesko | (stream ? 0 : ProtocolFramed);
    cut.protocolMask = whole.protocolMask = mask;
    inChunks(data, size, sizes,
        [&](const uint8_t* bytes, size_t n) { netVeskoProtocol().receive(messageOf(bytes, n), cut); });
    std::vector<uint32_t> cutTypes = drain(cut);
    if (stream) {
        netVeskoProtocol().receive(messageOf(data, size), whole);
        if (drain(whole) != cutTypes)
            __builtin_trap(); // a stream decodes the same however it is cut
    }
    vmCollectGarbage();
    if (vmArrayTable.liveCount() != arrays || vmObjectTable.liveCount() != objects || vmClassTable.size() != classes)
        __builtin_trap(); // something outlived its record, or a class was loaded for the peer
}

struct Split {
    std::string header;
    std::string data;
    HttpReply::Feed end = HttpReply::Feed::Ok;
    bool operator==(const Split&) const = default;
};

Split splitReply(const uint8_t* data, size_t size, const std::vector<size_t>& sizes)
{
    HttpReply reply;
    Split split;
    if (!reply.start(16))
        __builtin_trap();
    bool inHeader = true;
    inChunks(data, size, sizes, [&](const uint8_t* bytes, size_t n) {
        if (split.end == HttpReply::Feed::HeaderTooLong)
            return; // the request has ended
        const HttpReply::Feed fed
            = inHeader ? reply.feedHeader(bytes, uint32_t(n)) : reply.feedData(bytes, uint32_t(n));
        if (fed == HttpReply::Feed::HeaderEnded)
            inHeader = false;
        if (fed != HttpReply::Feed::Ok)
            split.end = fed;
    });
    split.header.assign(reinterpret_cast<const char*>(reply.header()->data()), reply.headerLength());
    split.data.assign(reinterpret_cast<const char*>(reply.data()->data()), reply.dataLength());
    if (!inHeader && split.header.find("\r\n\r\n") != std::string::npos)
        __builtin_trap(); // the header text ends at the first blank line
    return split;
}

void fuzzReply(const uint8_t* data, size_t size)
{
    const std::vector<size_t> sizes = chunkSizes(data, size);
    const Split cut = splitReply(data, size, sizes);
    const Split whole = splitReply(data, size, {});
    const bool tooLong = cut.end == HttpReply::Feed::HeaderTooLong;
    if (tooLong != (whole.end == HttpReply::Feed::HeaderTooLong) || (!tooLong && !(cut == whole)))
        __builtin_trap(); // the same reply however it is cut
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    if (data[0] & 1)
        fuzzReply(data + 1, size - 1);
    else
        fuzzRecords(data + 1, size - 1, data[0] & 2);
    return 0;
}

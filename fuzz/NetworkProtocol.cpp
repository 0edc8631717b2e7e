// What a peer controls on an object-protocol connection: records decoded into script values (a
// loaded class with members of every kind that travels is there to be named). A raw stream cut
// into chunks by the input must decode to the same values as the whole stream; every value made
// is collected again, so nothing outlives its record, and no class is ever loaded for the peer.
//
// Input: byte 0 bit 0 set: the records come as a raw stream, else as framed messages; byte 1 the
// count of chunk sizes that follow (each size is its byte + 1), then the record bytes.
#include "support/ChunkedInput.h"
#include "support/SampleClass.h"
#include "support/ScriptFuzzing.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/MemoryCodeStream.h"
#include "net/ConnectionInfo.h"
#include "net/NetVeskoProtocol.h"
#include "vm/ClassTable.h"
#include "vm/CodeStream.h"
#include "vm/GarbageCollector.h"
#include "vm/HandleTable.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoObject.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

namespace {

QuietLogger logger;
BudgetDebugger debugger;

// A fresh machine with the class loaded, for each input (vmReset gives everything back after it).
void loadSampleClass()
{
    setLogger(&logger);
    setCodeStreamFactory(nullptr); // no files: a peer's class name never loads one
    vmInit(&debugger);
    auto stream = std::make_unique<CMemoryCodeStream>();
    stream->setBuffer(kSampleClassFile, static_cast<int>(sizeof kSampleClassFile));
    if (!RawLoadClass(std::move(stream), "Sample"))
        __builtin_trap();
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

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const bool stream = data[0] & 1;
    ++data;
    --size;
    loadSampleClass();
    const std::vector<size_t> sizes = chunkSizes(data, size);
    const int32_t arrays = vmArrayTable.liveCount();
    const int32_t objects = vmObjectTable.liveCount();
    const size_t classes = vmClassTable.size();
    {
        ConnectionInfo cut(71000);
        ConnectionInfo whole(71001);
        const uint32_t mask = ProtocolTcp | ProtocolVesko | (stream ? 0 : ProtocolFramed);
        cut.protocolMask = whole.protocolMask = mask;
        inChunks(data, size, sizes,
            [&](const uint8_t* bytes, size_t n) { netVeskoProtocol().receive(messageOf(bytes, n), cut); });
        const std::vector<uint32_t> cutTypes = drain(cut);
        if (stream) {
            netVeskoProtocol().receive(messageOf(data, size), whole);
            if (drain(whole) != cutTypes)
                __builtin_trap(); // a stream decodes the same however it is cut
        }
    }
    vmCollectGarbage();
    if (vmArrayTable.liveCount() != arrays || vmObjectTable.liveCount() != objects || vmClassTable.size() != classes)
        __builtin_trap(); // something outlived its record, or a class was loaded for the peer
    vmReset();
    return 0;
}

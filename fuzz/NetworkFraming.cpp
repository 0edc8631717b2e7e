// Fuzz target: what a peer controls in the network layer's own formats. Framed streams cut into
// chunks by the input must give exactly the messages (and the same failure) as the whole stream
// fed at once, and each chunk must add to the bytes held exactly what the reassembler said it
// would before the feed (what a connection reserves for it), at most that when the feed fails;
// address texts must parse without lookups going out and print back to themselves.
//
// Input: byte 0 selects the part (even: framing, odd: address). Framing: byte 1 is the count of
// chunk sizes that follow, then the sizes, then the stream.
#include "support/QuietLogger.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <netdb.h>
#include <string>
#include <vector>

#include "net/layer/FrameReassembler.h"
#include "net/layer/MabrinAddress.h"
#include "net/layer/NetSystemCalls.h"

namespace {

struct Outcome {
    std::vector<std::string> messages;
    FrameReassembler::Feed failure = FrameReassembler::Feed::Ok;
    bool operator==(const Outcome&) const = default;
};

Outcome reassemble(const uint8_t* stream, size_t size, const std::vector<size_t>& chunks)
{
    FrameReassembler reassembler(1u << 16);
    Outcome outcome;
    size_t at = 0;
    size_t next = 0;
    while (at < size) {
        size_t n = next < chunks.size() ? chunks[next++] : size - at;
        if (n > size - at)
            n = size - at;
        const uint64_t held = reassembler.heldBytes();
        const uint64_t added = reassembler.addedBy(stream + at, uint32_t(n));
        outcome.failure = reassembler.feed(stream + at, uint32_t(n));
        if (outcome.failure == FrameReassembler::Feed::Ok ? reassembler.heldBytes() != held + added
                                                          : reassembler.heldBytes() > held + added)
            __builtin_trap();
        at += n;
        while (MessagePtr message = reassembler.takeComplete())
            outcome.messages.emplace_back(reinterpret_cast<const char*>(message->data()), message->length());
    }
    return outcome;
}

int noLookups(const char*, const char*, const addrinfo*, addrinfo**)
{
    return EAI_NONAME;
}

void fuzzFraming(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const size_t count = data[0];
    if (size < 1 + count)
        return;
    std::vector<size_t> chunks(data + 1, data + 1 + count);
    const uint8_t* stream = data + 1 + count;
    const size_t streamSize = size - 1 - count;
    const Outcome whole = reassemble(stream, streamSize, {});
    const Outcome cut = reassemble(stream, streamSize, chunks);
    if (!(whole == cut))
        __builtin_trap();
}

void fuzzAddress(const uint8_t* data, size_t size)
{
    netSystemCalls().getaddrinfo = noLookups;
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    PMabrinAddress address;
    if (!address.setText(text.c_str()))
        return;
    char printed[32];
    if (!address.toText(printed, sizeof printed))
        __builtin_trap();
    PMabrinAddress again;
    if (!again.setText(printed) || again.ip() != address.ip() || again.port() != address.port())
        __builtin_trap();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    if (size < 1 || size > (1u << 20))
        return 0;
    if (data[0] & 1)
        fuzzAddress(data + 1, size - 1);
    else
        fuzzFraming(data + 1, size - 1);
    return 0;
}

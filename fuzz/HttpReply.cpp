// An HTTP server's reply as it arrives: cut into chunks wherever the input says, it must split into
// the same header text and data as the whole reply (or be refused as too long the same way), and
// the header text never holds the blank line that ended it.
//
// Input: byte 0 the count of chunk sizes that follow (each size is its byte + 1), then the reply.
#include "support/QuietLogger.h"

#include "support/ChunkedInput.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/layer/HttpReply.h"

namespace {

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
        if (split.end == HttpReply::Feed::HeaderTooLong || split.end == HttpReply::Feed::DataTooLong)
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
    if (size > 0 && reply.header()->data()[reply.headerLength()] != 0)
        __builtin_trap(); // the header text is zero-terminated
    if (!inHeader && split.header.find("\r\n\r\n") != std::string::npos)
        __builtin_trap(); // the header text ends at the first blank line
    return split;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    if (size > (1u << 20))
        return 0;
    const std::vector<size_t> sizes = chunkSizes(data, size);
    const Split cut = splitReply(data, size, sizes);
    const Split whole = splitReply(data, size, {});
    const bool tooLong = cut.end == HttpReply::Feed::HeaderTooLong;
    if (tooLong != (whole.end == HttpReply::Feed::HeaderTooLong) || (!tooLong && !(cut == whole)))
        __builtin_trap(); // the same reply however it is cut
    return 0;
}

// The reply of one HTTP/1.0 request as it arrives in chunks: the header text, up to the first
// blank line ("\r\n\r\n", wherever it falls across chunks), and the data after it. The blank line
// is looked for only where the newest bytes can complete it, the header is capped, and both
// buffers grow geometrically, so a large reply costs linear time. The data is capped at what the
// longest script string holds; a Content-Length within the cap sizes the data buffer once, one
// past it refuses the reply as soon as the header ends. Both buffers are counted in the HTTP
// replies' budget (NetworkBudget.h): a reply whose buffers cannot grow within it is refused.
#pragma once

#include <cstdint>
#include <optional>

#include "net/layer/MabrinMessage.h"
#include "net/layer/NetworkBudget.h"

// Header text longer than this ends the request with an error.
constexpr uint32_t kMaxReplyHeader = 64 * 1024;
// The most reply data kept: the characters of the longest script string (256 MiB with its
// terminating zero). The data buffer never grows past it.
constexpr uint32_t kMaxReplyData = (256u << 20) - 1;

static_assert(kTotalHttpReplyBound >= uint64_t(kMaxReplyData) + 4 * uint64_t(kMaxReplyHeader),
    "a reply of the longest data (its header buffer grown past the cap) fits in the replies' budget");

class HttpReply {
public:
    enum class Feed {
        Ok,
        HeaderEnded, // the blank line arrived; the bytes after it are data
        NoMemory,    // a buffer could not grow; the chunk is lost
        HeaderTooLong,
        DataTooLong, // the data would pass kMaxReplyData; the chunk is lost
        OverBudget,  // the buffers cannot grow within the replies' budget; the chunk is lost
    };

    // Empties both buffers for a new reply; the data buffer gets room for at least dataSize
    // bytes. False when the memory cannot be had, or not within the replies' budget.
    bool start(uint32_t dataSize);
    // Header bytes: appended after the text so far; on the blank line the header text ends
    // before it and what follows it becomes data.
    Feed feedHeader(const uint8_t* bytes, uint32_t n);
    Feed feedData(const uint8_t* bytes, uint32_t n);

    // The header text (zero-terminated, without the blank line) and the data; null before start.
    const PMabrinMessage* header() const { return m_header.get(); }
    const PMabrinMessage* data() const { return m_data.get(); }
    uint32_t headerLength() const { return m_header ? m_header->length() : 0; }
    uint32_t dataLength() const { return m_data ? m_data->length() : 0; }
    // Bytes the data buffer holds room for.
    uint32_t dataCapacity() const { return m_data ? m_data->capacity() : 0; }
    // After DataTooLong: the data's size as the header gave it, else the least it would have had.
    uint64_t refusedDataSize() const { return m_refusedDataSize; }
    // The Content-Length the header gave, once it has ended.
    std::optional<uint64_t> contentLength() const { return m_contentLength; }
    // After OverBudget: the bytes the buffers would have grown by.
    uint64_t refusedGrowth() const { return m_refusedGrowth; }

private:
    // A buffer of the capacity, charged to the budget; null when it cannot be had.
    MessagePtr makeBuffer(uint32_t capacity);
    // Grows the buffer by extra bytes, charged to the budget.
    Feed grow(PMabrinMessage& buffer, uint64_t extra);
    Feed append(MessagePtr& buffer, const uint8_t* bytes, uint32_t n, uint32_t spare, uint64_t most);
    Feed appendData(const uint8_t* bytes, uint32_t n);

    NetworkBudget m_budget { NetworkBudget::httpReplyPool() };

    MessagePtr m_header;
    MessagePtr m_data;
    uint32_t m_searchFrom = 0;
    uint32_t m_dataReady = 0; // data buffer bytes whose pages are known to be ready
    std::optional<uint64_t> m_contentLength;
    uint64_t m_refusedDataSize = 0;
    uint64_t m_refusedGrowth = 0;
};

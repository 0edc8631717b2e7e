// Reply accumulation.
#include "net/layer/HttpReply.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The data buffer's pages are made ready this many bytes at a time, ahead of the bytes that fill
// them: one call instead of a page fault per page.
constexpr uint32_t kPrefaultStep = 2u << 20;

// Makes the pages of bytes [from, to) of the buffer ready for writing; an old kernel without the
// request just lets them fault.
void prefault(PMabrinMessage& buffer, uint32_t from, uint32_t to)
{
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(buffer.data()) + from + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer.data()) + to) & ~(page - 1);
#ifdef MADV_POPULATE_WRITE
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

constexpr uint32_t kFirstHeaderRoom = 1024;
constexpr uint32_t kFirstDataRoom = 4096;

// The value of a "Content-Length:" line (name in any case), when it is a plain decimal number.
std::optional<uint64_t> findContentLength(std::string_view header)
{
    constexpr std::string_view kName = "content-length:";
    size_t lineStart = 0;
    while (lineStart < header.size()) {
        size_t lineEnd = header.find("\r\n", lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = header.size();
        const std::string_view line = header.substr(lineStart, lineEnd - lineStart);
        if (line.size() > kName.size()
            && std::equal(kName.begin(), kName.end(), line.begin(), [](char a, char b) { return a == (b | 0x20); })) {
            size_t i = kName.size();
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            uint64_t value = 0;
            const size_t digits = i;
            for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && value < (uint64_t(1) << 56); ++i)
                value = value * 10 + uint64_t(line[i] - '0');
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            if (i > digits && i == line.size())
                return value;
            return std::nullopt;
        }
        lineStart = lineEnd + 2;
    }
    return std::nullopt;
}

}

MessagePtr HttpReply::makeBuffer(uint32_t capacity)
{
    if (!m_budget.tryCharge(capacity))
        return nullptr;
    MessagePtr buffer = PMabrinMessage::create(capacity);
    if (!buffer)
        m_budget.release(capacity);
    return buffer;
}

HttpReply::Feed HttpReply::grow(PMabrinMessage& buffer, uint64_t extra)
{
    if (uint64_t(buffer.capacity()) + extra > UINT32_MAX)
        return Feed::NoMemory;
    if (!m_budget.tryCharge(extra)) {
        m_refusedGrowth = extra;
        return Feed::OverBudget;
    }
    if (!buffer.grow(uint32_t(extra))) {
        m_budget.release(extra);
        return Feed::NoMemory;
    }
    return Feed::Ok;
}

bool HttpReply::start(uint32_t dataSize)
{
    if (!m_header)
        m_header = makeBuffer(kFirstHeaderRoom);
    const uint32_t dataRoom = std::clamp(dataSize, kFirstDataRoom, kMaxReplyData);
    if (m_data && m_data->capacity() < dataRoom) {
        m_budget.release(m_data->capacity());
        m_data.reset();
    }
    if (!m_data)
        m_data = makeBuffer(dataRoom);
    if (!m_header || !m_data)
        return false;
    m_header->empty();
    m_data->empty();
    m_dataReady = 0;
    m_searchFrom = 0;
    m_contentLength.reset();
    m_refusedDataSize = 0;
    m_refusedGrowth = 0;
    return true;
}

HttpReply::Feed HttpReply::append(MessagePtr& buffer, const uint8_t* bytes, uint32_t n, uint32_t spare, uint64_t most)
{
    uint32_t room = 0;
    buffer->freeSpace(room);
    const uint64_t needed = uint64_t(n) + spare;
    if (room < needed) {
        // At least double: growing by the shortfall alone would copy the whole buffer per chunk.
        // Where the budget has no room for that, the shortfall is enough.
        const uint64_t capacity = buffer->capacity();
        const uint64_t shortfall = needed - room;
        const uint64_t extra = std::min(std::max(shortfall, capacity), most - capacity);
        Feed grown = grow(*buffer, extra);
        if (grown == Feed::OverBudget && extra > shortfall)
            grown = grow(*buffer, shortfall);
        if (grown != Feed::Ok)
            return grown;
    }
    if (buffer == m_data) {
        const uint32_t end = buffer->start() + buffer->position() + n;
        if (end > m_dataReady) {
            const uint32_t ready = uint32_t(std::min<uint64_t>(uint64_t(end) + kPrefaultStep, buffer->capacity()));
            prefault(*buffer, m_dataReady, ready);
            m_dataReady = ready;
        }
    }
    return buffer->append(bytes, n) ? Feed::Ok : Feed::NoMemory;
}

HttpReply::Feed HttpReply::appendData(const uint8_t* bytes, uint32_t n)
{
    const uint64_t size = uint64_t(m_data->length()) + n;
    if (size > kMaxReplyData) {
        m_refusedDataSize = m_contentLength.value_or(size);
        return Feed::DataTooLong;
    }
    return append(m_data, bytes, n, 0, kMaxReplyData);
}

HttpReply::Feed HttpReply::feedHeader(const uint8_t* bytes, uint32_t n)
{
    if (const Feed appended = append(m_header, bytes, n, 1, UINT32_MAX); appended != Feed::Ok)
        return appended;
    uint8_t* text = m_header->data();
    const uint32_t length = m_header->length();
    text[length] = 0; // kept after the text, not counted
    const std::string_view all(reinterpret_cast<const char*>(text), length);
    const size_t blank = all.find("\r\n\r\n", m_searchFrom);
    if (blank == std::string_view::npos) {
        // A blank line still to come would start past the cap.
        if (length > kMaxReplyHeader + 3)
            return Feed::HeaderTooLong;
        m_searchFrom = length >= 3 ? length - 3 : 0;
        return Feed::Ok;
    }
    if (blank > kMaxReplyHeader)
        return Feed::HeaderTooLong;
    m_contentLength = findContentLength(all.substr(0, blank));
    text[blank] = 0;
    m_header->truncate(uint32_t(blank)); // the bytes after it stay in place until copied below
    if (m_contentLength) {
        if (*m_contentLength > kMaxReplyData) {
            m_refusedDataSize = *m_contentLength;
            return Feed::DataTooLong;
        }
        // The announced data fits at once; more than announced still grows the buffer.
        const uint32_t announced = uint32_t(*m_contentLength);
        if (m_data->capacity() < announced) {
            if (const Feed grown = grow(*m_data, announced - m_data->capacity()); grown != Feed::Ok)
                return grown;
        }
    }
    const uint32_t rest = uint32_t(length - blank - 4);
    if (rest) {
        const Feed fed = appendData(text + blank + 4, rest);
        if (fed != Feed::Ok)
            return fed;
    }
    return Feed::HeaderEnded;
}

HttpReply::Feed HttpReply::feedData(const uint8_t* bytes, uint32_t n)
{
    return appendData(bytes, n);
}

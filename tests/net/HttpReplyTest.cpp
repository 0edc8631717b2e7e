// Replies split into header text and data wherever the chunks fall, Content-Length read from the
// header text, the header cap, and URL encoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/layer/HttpReply.h"
#include "net/layer/UrlEncoding.h"

namespace {

using Bytes = std::string;

// What one reply produced: the header text, the data after the blank line, and whether that blank
// line was seen.
struct Split {
    Bytes header;
    Bytes data;
    bool ended = false;
};

// Chunks go to feedHeader until it reports HeaderEnded, and later chunks go to feedData. Bytes
// after the blank line in the same chunk are never re-fed here, so HttpReply itself must move them
// into the data.
Split feedCut(const Bytes& reply, const std::vector<size_t>& cuts)
{
    HttpReply accumulated;
    EXPECT_TRUE(accumulated.start(8));
    Split split;
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(reply.size());
    for (size_t end : ends) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(reply.data()) + from;
        const uint32_t n = uint32_t(end - from);
        if (split.ended) {
            EXPECT_EQ(accumulated.feedData(bytes, n), HttpReply::Feed::Ok);
        } else {
            const HttpReply::Feed fed = accumulated.feedHeader(bytes, n);
            EXPECT_NE(fed, HttpReply::Feed::HeaderTooLong);
            split.ended = fed == HttpReply::Feed::HeaderEnded;
        }
        from = end;
    }
    // The header text stops before the blank-line terminator, and the data starts right after it.
    split.header.assign(reinterpret_cast<const char*>(accumulated.header()->data()), accumulated.headerLength());
    split.data.assign(reinterpret_cast<const char*>(accumulated.data()->data()), accumulated.dataLength());
    // The byte just past headerLength must be zero, so the header can be read as a C string.
    EXPECT_EQ(accumulated.header()->data()[accumulated.headerLength()], 0) << "the header text is zero-terminated";
    return split;
}

TEST(HttpReply, BlankLineFoundWhereverTheChunksFall)
{
    // A lone CR after "A: 1\r\n" is not a blank line. The body starts with its own CRLF CRLF,
    // which must stay in the data, so only the first CRLF CRLF (the two added below) ends the
    // header. The expected header drops the last line's CRLF, ending at "B: 2".
    const Bytes header = "HTTP/1.0 200 OK\r\nA: 1\r\n\rB: 2\r\n";
    const Bytes body = "\r\n\r\nbody\r\n";
    const Bytes reply = header + "\r\n" + body;
    for (size_t a = 0; a <= reply.size(); ++a) {
        for (size_t b = a; b <= reply.size(); ++b) {
            const Split split = feedCut(reply, { a, b });
            ASSERT_TRUE(split.ended) << a << " " << b;
            ASSERT_EQ(split.header, header.substr(0, header.size() - 2)) << a << " " << b;
            ASSERT_EQ(split.data, body) << a << " " << b;
        }
    }
}

// With no CRLF CRLF, every byte including the trailing CR stays header text and the reply never
// ends.
TEST(HttpReply, WithoutABlankLineEverythingIsHeader)
{
    const Bytes reply = "HTTP/1.0 200 OK\r\nA: 1\r\n\r";
    const Split split = feedCut(reply, { 3, 10 });
    EXPECT_FALSE(split.ended);
    EXPECT_EQ(split.header, reply);
    EXPECT_EQ(split.data, "");
}

// The name matches in any letter case, a tab and a trailing blank are allowed, and an 11-digit
// value needs 64 bits. Trailing junk, an empty value, or a longer name ending in Content-Length
// leaves it absent.
TEST(HttpReply, ContentLength)
{
    const struct {
        const char* header;
        bool present;
        uint64_t length;
    } cases[] = {
        { "HTTP/1.0 200 OK\r\nContent-Length: 1234", true, 1234 },
        { "HTTP/1.0 200 OK\r\ncontent-LENGTH:\t5 \r\nX: y", true, 5 },
        { "HTTP/1.0 200 OK\r\nContent-Length: 99999999999", true, 99999999999 },
        { "HTTP/1.0 200 OK\r\nContent-Length: 12x", false, 0 },
        { "HTTP/1.0 200 OK\r\nContent-Length:", false, 0 },
        { "HTTP/1.0 200 OK\r\nX-Content-Length: 3", false, 0 },
        { "HTTP/1.0 200 OK", false, 0 },
    };
    for (const auto& c : cases) {
        HttpReply reply;
        ASSERT_TRUE(reply.start(16));
        const Bytes text = Bytes(c.header) + "\r\n\r\n";
        // A declared length past the longest reply data ends the reply at its header.
        const HttpReply::Feed ended
            = c.length > kMaxReplyData ? HttpReply::Feed::DataTooLong : HttpReply::Feed::HeaderEnded;
        ASSERT_EQ(reply.feedHeader(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size())), ended)
            << c.header;
        EXPECT_EQ(reply.contentLength().value_or(0), c.length) << c.header;
        EXPECT_EQ(reply.contentLength().has_value(), c.present) << c.header;
    }
}

TEST(HttpReply, HeaderIsCapped)
{
    HttpReply reply;
    ASSERT_TRUE(reply.start(16));
    const Bytes line = "X-Filler: " + Bytes(1000, 'f') + "\r\n";
    HttpReply::Feed fed = HttpReply::Feed::Ok;
    size_t fedBytes = 0;
    // Each line is 10 + 1000 + 2 = 1012 bytes. The 10× bound stops the loop even if the cap were
    // never enforced.
    while (fed == HttpReply::Feed::Ok && fedBytes < 10 * kMaxReplyHeader) {
        fed = reply.feedHeader(reinterpret_cast<const uint8_t*>(line.data()), uint32_t(line.size()));
        fedBytes += line.size();
    }
    EXPECT_EQ(fed, HttpReply::Feed::HeaderTooLong);
    // The refusal must come within two lines past the cap.
    EXPECT_LT(fedBytes, kMaxReplyHeader + 2 * line.size());

    HttpReply late;
    ASSERT_TRUE(late.start(16));
    // The blank line arrives in the same chunk, but only after kMaxReplyHeader + 1 header bytes,
    // so the header is still refused.
    const Bytes longHeader = Bytes(kMaxReplyHeader + 1, 'h') + "\r\n\r\ndata";
    EXPECT_EQ(late.feedHeader(reinterpret_cast<const uint8_t*>(longHeader.data()), uint32_t(longHeader.size())),
        HttpReply::Feed::HeaderTooLong)
        << "a blank line past the cap comes too late, in one chunk or in many";
}

TEST(UrlEncoding, Texts)
{
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        { "a b&c", "a%20b%26c" },
        { "", "" },
        { "AZaz09", "AZaz09" },
        { "-_.~/?=", "%2d%5f%2e%7e%2f%3f%3d" },
        { "\xc3\xa9\xff", "%c3%a9%ff" },
    };
    for (const auto& c : cases) {
        // The length counts the terminating zero: "a b" becomes a, %20, b, which is 5 characters
        // plus 1 = 6.
        const uint32_t length = urlEncodedLength(c.text);
        EXPECT_EQ(length, std::string(c.encoded).size() + 1) << c.text;
        std::string out(length, 'x');
        EXPECT_TRUE(urlEncode(c.text, out.data(), out.size())) << c.text;
        EXPECT_STREQ(out.c_str(), c.encoded);
    }
    EXPECT_EQ(urlEncodedLength("a b"), 6u);

    // A text that does not fit is cut where the output ends, and still ends in a zero.
    const struct {
        size_t size;
        const char* cut;
    } cuts[] = { { 1, "" }, { 3, "a%" }, { 6, "a%20b" }, { 9, "a%20b%26" } };
    for (const auto& c : cuts) {
        std::string out(c.size, 'x');
        EXPECT_FALSE(urlEncode("a b&c", out.data(), out.size())) << c.size;
        EXPECT_EQ(out, std::string(c.cut) + '\0') << c.size;
    }
}

}

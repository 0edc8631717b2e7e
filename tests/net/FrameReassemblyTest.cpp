// Reassembly of length-framed messages over every way a stream can be cut into chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/layer/FrameReassembler.h"

namespace {

using Bytes = std::string;

// Prefixes the payload with its length as four bytes, most significant first; "hello" gives the
// bytes 0, 0, 0, 5 and then the five letters, nine bytes in all, and an empty payload gives just
// four zero bytes.
Bytes frame(const Bytes& payload)
{
    const uint32_t n = uint32_t(payload.size());
    Bytes header = { char(n >> 24), char(n >> 16), char(n >> 8), char(n) };
    return header + payload;
}

Bytes payloadOf(const PMabrinMessage& message)
{
    // A message handed out by the reassembler must start unread, so its whole length is the
    // payload.
    EXPECT_EQ(message.position(), 0u);
    return Bytes(reinterpret_cast<const char*>(message.data()), message.length());
}

// Feeds the stream cut at the given offsets; returns the payloads handed out, in order. Before
// each feed the reassembler says exactly what it will add to the bytes it holds (what a
// connection reserves in its receive budget).
std::vector<Bytes> reassemble(const Bytes& stream, const std::vector<size_t>& cuts, FrameReassembler& reassembler)
{
    std::vector<Bytes> out;
    size_t from = 0;
    // Each chunk runs from the previous end to the next one, with the stream's size as the last
    // end. Equal cuts, or cuts at 0 or at the end, produce empty chunks, and those are fed too:
    // cuts {3, 3} on a 9-byte stream feed 0..3, then 3..3, then 3..9.
    std::vector<size_t> ends = cuts;
    ends.push_back(stream.size());
    for (size_t end : ends) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(stream.data()) + from;
        // The prediction is taken before the feed and checked after it, so addedBy must agree with
        // feed for every chunk shape, including empty and split-header chunks.
        const uint64_t held = reassembler.heldBytes();
        const uint64_t added = reassembler.addedBy(bytes, uint32_t(end - from));
        EXPECT_EQ(reassembler.feed(bytes, uint32_t(end - from)), FrameReassembler::Feed::Ok);
        EXPECT_EQ(reassembler.heldBytes(), held + added) << "the chunk " << from << ".." << end;
        // Draining after every chunk keeps the payloads in stream order, and each message is
        // counted as soon as its last byte arrives.
        while (MessagePtr message = reassembler.takeComplete())
            out.push_back(payloadOf(*message));
        from = end;
    }
    // Every complete message was taken in the loop, so anything still reported complete here would
    // be a message that takeComplete never returned.
    EXPECT_FALSE(reassembler.hasComplete());
    return out;
}

// The payloads include two empty ones and one whose four bytes look like a frame header announcing
// 5 bytes, so a payload must never be read as a header. The framed stream is 9+4+5+8+4+14+6 = 50
// bytes.
const std::vector<Bytes> kPayloads = { "hello", "", "x", Bytes("\0\0\0\5", 4), "", "abcdefghij", "zz" };

Bytes streamOf(const std::vector<Bytes>& payloads)
{
    Bytes stream;
    for (const Bytes& payload : payloads)
        stream += frame(payload);
    return stream;
}

// Every pair of cuts a ≤ b (51·52/2 = 1326 pairs for 50 bytes), plus triples with c stepping by 3,
// each on a fresh reassembler, so no state carries over between splits.
TEST(FrameReassembly, EveryTwoAndThreeCutsOfAStream)
{
    const Bytes stream = streamOf(kPayloads);
    const size_t n = stream.size();
    for (size_t a = 0; a <= n; ++a) {
        for (size_t b = a; b <= n; ++b) {
            FrameReassembler pair;
            ASSERT_EQ(reassemble(stream, { a, b }, pair), kPayloads) << "cuts " << a << " " << b;
            for (size_t c = b; c <= n; c += 3) {
                FrameReassembler triple;
                ASSERT_EQ(reassemble(stream, { a, b, c }, triple), kPayloads) << "cuts " << a << " " << b << " " << c;
            }
        }
    }
}

TEST(FrameReassembly, OneByteAtATime)
{
    const Bytes stream = streamOf(kPayloads);
    // Cuts at 1..n-1 give n one-byte chunks, so every header is assembled one byte at a time.
    std::vector<size_t> cuts;
    for (size_t i = 1; i < stream.size(); ++i)
        cuts.push_back(i);
    FrameReassembler reassembler;
    EXPECT_EQ(reassemble(stream, cuts, reassembler), kPayloads);
}

TEST(FrameReassembly, ChunkWithTwoMessagesAndTheStartOfAThird)
{
    const Bytes stream = streamOf({ "first", "second", "third" });
    FrameReassembler reassembler;
    // 9 + 10 + 2 = 21 bytes: both whole frames and the first two of the third frame's four header
    // bytes.
    const size_t firstChunk = frame("first").size() + frame("second").size() + 2;
    reassembler.feed(reinterpret_cast<const uint8_t*>(stream.data()), uint32_t(firstChunk));
    MessagePtr first = reassembler.takeComplete();
    MessagePtr second = reassembler.takeComplete();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(payloadOf(*first), "first");
    EXPECT_EQ(payloadOf(*second), "second");
    // Half a header is held, but no message may come out until the rest arrives.
    EXPECT_EQ(reassembler.takeComplete(), nullptr);
    reassembler.feed(
        reinterpret_cast<const uint8_t*>(stream.data()) + firstChunk, uint32_t(stream.size() - firstChunk));
    MessagePtr third = reassembler.takeComplete();
    ASSERT_TRUE(third);
    EXPECT_EQ(payloadOf(*third), "third");
}

TEST(FrameReassembly, LargeMessageInReceiveSizedChunks)
{
    // The bytes follow i·7 truncated to a char, so chunks delivered out of order or at the wrong
    // offset change the payload.
    Bytes payload(5000, 0);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7);
    // Leading bytes shift the large frame so that its header falls across a chunk boundary.
    for (size_t lead : { 0, 510, 514 }) {
        for (size_t chunk : { 512, 516 }) {
            const Bytes stream = streamOf({ Bytes(lead, 'L'), payload });
            std::vector<size_t> cuts;
            for (size_t at = chunk; at < stream.size(); at += chunk)
                cuts.push_back(at);
            FrameReassembler reassembler;
            const std::vector<Bytes> got = reassemble(stream, cuts, reassembler);
            // The lead frame and the large frame, which are always two payloads even when lead is
            // 0.
            ASSERT_EQ(got.size(), 2u) << lead << " " << chunk;
            EXPECT_EQ(got[1], payload);
        }
    }
}

// One refusal scenario: the reassembler's payload limit, the bytes fed, an optional cut, and the
// length refusedLength must report.
struct OversizedCase {
    uint32_t maxPayload;
    Bytes stream;
    size_t cut; // 0: one chunk
    uint64_t refused;
    const char* kept; // the whole message before the bad header, or null
};

TEST(FrameReassembly, HeadersOverTheMaximumEndTheStream)
{
    // An all-ones header announces 0xFFFFFFFF bytes, far above the 1 MiB limit used with it.
    const Bytes huge = Bytes("\xFF\xFF\xFF\xFF", 4) + "payload that never fits";
    const OversizedCase cases[] = {
        { 1u << 20, huge, 0, 0xFFFFFFFFu, nullptr },
        { 1u << 20, huge, 2, 0xFFFFFFFFu, nullptr }, // header split across chunks
        { 16, frame("fits") + frame(Bytes(17, 'y')), 0, 17, "fits" },
        { 16, frame("fits") + frame(Bytes(17, 'y')), 9, 17, "fits" },
        { 16, frame("fits") + frame(Bytes(17, 'y')), 3, 17, "fits" },
    };
    for (const OversizedCase& c : cases) {
        FrameReassembler reassembler(c.maxPayload);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(c.stream.data());
        FrameReassembler::Feed result;
        if (c.cut) {
            result = reassembler.feed(bytes, uint32_t(c.cut));
            // The second chunk is fed only if the first was accepted, so the test holds whether
            // the refusal comes at the partial header or after it.
            if (result == FrameReassembler::Feed::Ok)
                result = reassembler.feed(bytes + c.cut, uint32_t(c.stream.size() - c.cut));
        } else {
            result = reassembler.feed(bytes, uint32_t(c.stream.size()));
        }
        EXPECT_EQ(result, FrameReassembler::Feed::Oversized);
        EXPECT_EQ(reassembler.refusedLength(), c.refused);
        if (c.kept) {
            MessagePtr kept = reassembler.takeComplete();
            ASSERT_TRUE(kept);
            EXPECT_EQ(payloadOf(*kept), c.kept);
        }
        EXPECT_EQ(reassembler.takeComplete(), nullptr) << "nothing after the bad header is handed out";
        const uint8_t more[] = { 0, 0, 0, 0 };
        // Once refused, the reassembler stays refused; even a valid empty frame is rejected.
        EXPECT_EQ(reassembler.feed(more, 4), FrameReassembler::Feed::Oversized) << "later bytes are refused";
    }

    // A payload exactly at the limit is accepted, so the limit is inclusive.
    FrameReassembler exact(16);
    const Bytes atLimit = frame(Bytes(16, 'q'));
    EXPECT_EQ(exact.feed(reinterpret_cast<const uint8_t*>(atLimit.data()), uint32_t(atLimit.size())),
        FrameReassembler::Feed::Ok);
    EXPECT_TRUE(exact.hasComplete());
}

}

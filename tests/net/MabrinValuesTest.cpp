// The network layer's value types: addresses and their text, messages and their chains.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/layer/MabrinAddress.h"
#include "net/layer/MabrinMessage.h"

namespace {

// One row per text form: whether setText accepts it and, when it does, the ip and port it must
// leave; the ip and port of refused rows are zeros that are never checked.
struct AddressCase {
    const char* text;
    bool accepted;
    uint32_t ip;
    uint16_t port;
};

// Each text is applied to an address already holding a known ip and port, so a refusal can be seen
// to leave both as they were.
TEST(MabrinAddress, TextForms)
{
    // A bare number is read as a port with ip 0, and "localhost" resolves to the loopback ip;
    // ports above 65535, negative ones and an empty host are refused.
    const AddressCase cases[] = {
        { "127.0.0.1:8080", true, 0x7F000001, 8080 }, { "8080", true, 0, 8080 }, { "10.1.2.3:0", true, 0x0A010203, 0 },
        { "127.0.0.1:65535", true, 0x7F000001, 65535 }, { "127.0.0.1:http", true, 0x7F000001, 0 }, // no digits: port 0
        { "127.0.0.1: +42x", true, 0x7F000001, 42 }, // blanks and sign, digits up to the first other
        { "localhost:99", true, 0x7F000001, 99 }, { "127.0.0.1:65536", false, 0, 0 }, { "127.0.0.1:-1", false, 0, 0 },
        { "127.0.0.1:4294967376", false, 0, 0 },          // 2^32 + 80 must not wrap to 80
        { "70000", false, 0, 0 }, { ":80", false, 0, 0 }, // an empty host name does not resolve
    };
    for (const AddressCase& c : cases) {
        PMabrinAddress address;
        // Preset values that no accepted row produces, so a partial write by a refused text would
        // show.
        address.set(1234, 0x01020304);
        // Streaming c.text names the failing row in gtest's report.
        EXPECT_EQ(address.setText(c.text), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(address.ip(), c.ip) << c.text;
            EXPECT_EQ(address.port(), c.port) << c.text;
        } else {
            EXPECT_EQ(address.ip(), 0x01020304u) << c.text << ": a refused text changes nothing";
            EXPECT_EQ(address.port(), 1234) << c.text;
        }
    }
    PMabrinAddress address;
    // Null text and a null host are refused as a whole.
    EXPECT_FALSE(address.setText(nullptr));
    EXPECT_FALSE(address.setHost(80, nullptr));
}

TEST(MabrinAddress, ToTextNeedsRoomForTheLongestPort)
{
    PMabrinAddress address;
    address.set(65535, 0xC0A864C8); // 192.168.100.200
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_FALSE(address.toText(buffer, 21));
    EXPECT_EQ(buffer[0], 'x');
    // 22 bytes are the 21 characters plus the zero.
    ASSERT_TRUE(address.toText(buffer, 22));
    EXPECT_STREQ(buffer, "192.168.100.200:65535");

    // A default-constructed address prints as ip 0 and port 0.
    PMabrinAddress fresh;
    ASSERT_TRUE(fresh.toText(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "0.0.0.0:0");
}

// Builds a message of the given capacity that holds the bytes, then rewinds it to position 0 so
// reads start at the first byte; the append is expected to fit.
MessagePtr messageWith(uint32_t capacity, const std::string& bytes)
{
    MessagePtr message = PMabrinMessage::create(capacity);
    EXPECT_TRUE(message->append(bytes.data(), uint32_t(bytes.size())));
    message->setPosition(0);
    return message;
}

TEST(MabrinMessage, AppendPastTheCapacityWritesNothing)
{
    // Capacity 8 with 6 bytes written leaves 2, so the 3-byte "xyz" is refused whole and position
    // and length both stay 6.
    MessagePtr message = PMabrinMessage::create(8);
    ASSERT_TRUE(message->appendText("abcdef"));
    EXPECT_FALSE(message->appendText("xyz"));
    EXPECT_EQ(message->position(), 6u);
    EXPECT_EQ(message->length(), 6u);
    // "gh" fits exactly, filling all 8 bytes.
    EXPECT_TRUE(message->appendText("gh"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message->data()), message->length()), "abcdefgh");

    // Writing after a rewind overwrites and keeps the longer length.
    message->setPosition(1);
    // This one byte replaces the 'b' at index 1.
    EXPECT_TRUE(message->appendText("B"));
    EXPECT_EQ(message->length(), 8u);
    EXPECT_EQ(message->data()[1], 'B');
}

TEST(MabrinMessage, StartMovesWithHeaderRoom)
{
    MessagePtr message = PMabrinMessage::create(20);
    // A start of 4 reserves 4 bytes ahead of the payload, so the 10 appended bytes land after
    // them.
    ASSERT_TRUE(message->setStart(4));
    ASSERT_TRUE(message->appendText("0123456789"));
    message->setPosition(0);
    // Moving the start back to 0 brings the 4 reserved bytes into the message: length 4 + 10 = 14,
    // with position 0 at the new start.
    ASSERT_TRUE(message->setStart(0));
    EXPECT_EQ(message->start(), 0u);
    EXPECT_EQ(message->length(), 14u);
    EXPECT_EQ(message->position(), 0u);

    MessagePtr shortOne = messageWith(20, "ab");
    // With 2 bytes held, moving the start to 4 passes all of them and the length becomes 0 rather
    // than negative.
    ASSERT_TRUE(shortOne->setStart(4));
    EXPECT_EQ(shortOne->length(), 0u);
    // 21 is past the capacity of 20, so the call is refused and the start stays 4.
    EXPECT_FALSE(shortOne->setStart(21));
    EXPECT_EQ(shortOne->start(), 4u);
}

TEST(MabrinMessage, Reading)
{
    MessagePtr message = messageWith(16, "hello");
    char text[16];
    // readText copies the bytes and adds a terminating zero without moving the position; the
    // 16-byte buffer holds 5 bytes plus the zero.
    EXPECT_TRUE(message->readText(text, 5));
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(message->position(), 0u) << "peeking does not move";
    std::memset(text, 'x', sizeof text);
    // Asking for 8 with only 5 present fails, yet it still copies the 5 and terminates them: the
    // 'x' fill would otherwise show after "hello".
    EXPECT_FALSE(message->readText(text, 8)) << "fewer bytes than asked";
    EXPECT_STREQ(text, "hello");

    uint8_t byte = 0;
    for (char expected : std::string("hello")) {
        // Each readByte moves the position forward by one.
        ASSERT_TRUE(message->readByte(byte));
        EXPECT_EQ(byte, uint8_t(expected));
    }
    byte = 7;
    // At the end, readByte fails, sets the byte to 0, and leaves the position at 5.
    EXPECT_FALSE(message->readByte(byte));
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(message->position(), 5u);

    uint32_t size = 99;
    message->setPosition(2);
    // unread gives the bytes after the position and their count: length 5 minus position 2 is 3,
    // starting at 'l'.
    const uint8_t* rest = message->unread(size);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(rest[0], 'l');
    // freeSpace counts from the position to the capacity: 16 - 2 = 14, not from the length.
    message->freeSpace(size);
    EXPECT_EQ(size, 14u);
}

TEST(MabrinMessage, CopyTo)
{
    MessagePtr source = messageWith(16, "abcdef");
    MessagePtr roomy = PMabrinMessage::create(16);
    // Copies 4 unread bytes onto the end of roomy; the source's position stays 0, so copying does
    // not consume.
    EXPECT_TRUE(source->copyTo(*roomy, 4));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(roomy->data()), roomy->length()), "abcd");
    EXPECT_EQ(source->position(), 0u);

    MessagePtr tight = PMabrinMessage::create(3);
    // A capacity of 3 cuts the 6 requested down to 3, and that still counts as success.
    EXPECT_TRUE(source->copyTo(*tight, 6)) << "limited by the other's room";
    EXPECT_EQ(tight->length(), 3u);

    MessagePtr other = PMabrinMessage::create(16);
    source->setPosition(4);
    // At position 4 only 2 bytes are unread: the call reports false but copies both.
    EXPECT_FALSE(source->copyTo(*other, 6)) << "fewer unread bytes than asked: all of them";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(other->data()), other->length()), "ef");
}

TEST(MabrinMessage, GrowKeepsTheBytes)
{
    MessagePtr message = messageWith(4, "wxyz");
    // grow adds to the capacity: 4 + 4 = 8, and the held bytes stay in place.
    ASSERT_TRUE(message->grow(4));
    EXPECT_EQ(message->capacity(), 8u);
    message->setPosition(4);
    EXPECT_TRUE(message->appendText("1234"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message->data()), message->length()), "wxyz1234");
    // Adding UINT32_MAX to 8 would overflow 32 bits, so it is refused and the capacity stays 8.
    EXPECT_FALSE(message->grow(UINT32_MAX)) << "a capacity past 32 bits is refused";
    EXPECT_EQ(message->capacity(), 8u);

    // A large block grows where it lies or moves its pages: the bytes stay all the same.
    const uint32_t large = 8u << 20;
    // 8u << 20 is 8 MiB.
    MessagePtr big = PMabrinMessage::create(large);
    std::string pattern(large, '\0');
    for (uint32_t i = 0; i < large; ++i)
        pattern[i] = char(i * 2654435761u >> 24);
    ASSERT_TRUE(big->append(pattern.data(), large));
    for (int step = 0; step < 3; ++step)
        ASSERT_TRUE(big->grow(big->capacity()));
    EXPECT_EQ(big->capacity(), 8 * large);
    // Compared with == inside EXPECT_TRUE so that a failure does not print two 8 MiB strings.
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(big->data()), big->length()) == pattern);
}

TEST(MabrinMessage, ChainsFreeIterativelyAndQueueInOrder)
{
    // A long chain goes without deep recursion (a queue may hold hundreds of thousands).
    MessageChain queue;
    // One-byte messages; only the count matters here.
    for (int i = 0; i < 100000; ++i)
        queue.push(PMabrinMessage::create(1));
    // The front's tail is the last message pushed, so push links each message onto the end of one
    // chain.
    EXPECT_EQ(queue.front()->tail(), queue.back());
    queue.clear();
    EXPECT_TRUE(queue.empty());

    for (char c : std::string("abc"))
        queue.push(messageWith(1, std::string(1, c)));
    std::string order;
    // pop returns null once the queue is empty, which ends the loop; each popped message comes off
    // unlinked, with next null.
    while (MessagePtr message = queue.pop()) {
        EXPECT_EQ(message->next, nullptr);
        order += char(message->data()[0]);
    }
    EXPECT_EQ(order, "abc");
    // After the last pop, back is null as well as front.
    EXPECT_EQ(queue.back(), nullptr);
}

}

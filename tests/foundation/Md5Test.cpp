// CMd5: RFC 1321 results with every group of four bytes reversed, against md5sum as a peer, fed
// whole and in pieces, around the padding edge.
#include "foundation/Md5.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

// Prints the four words' 16 bytes in memory order as 32 lowercase digits, so the result follows
// the machine's byte order; pair holds two digits and the terminator.
std::string hexOf(const std::uint32_t digest[4])
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(digest);
    std::string hex;
    char pair[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        hex += pair;
    }
    return hex;
}

// RFC 1321 byte order to ours: each group of four bytes (eight hex digits) reversed.
std::string reverseGroups(const std::string& rfcHex)
{
    std::string hex;
    for (std::size_t group = 0; group < 32; group += 8)
        for (int byte = 3; byte >= 0; --byte)
            hex += rfcHex.substr(group + 2 * static_cast<std::size_t>(byte), 2);
    return hex;
}

std::string digestOf(CMd5& md5, const std::string& message)
{
    md5.update(nullptr, reinterpret_cast<const std::uint8_t*>(message.data()), static_cast<int>(message.size()));
    std::uint32_t digest[4];
    // Final fills digest and returns it; the tests reuse the object afterwards, so they rely on
    // final starting a new message.
    return hexOf(md5.final(digest));
}

TEST(Md5, Rfc1321Suite)
{
    const char* cases[][2] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a" },
    };
    // One object serves every case, so any state left over from a case would spoil the next case's
    // digest.
    CMd5 md5;
    for (const auto& c : cases)
        EXPECT_EQ(digestOf(md5, c[0]), reverseGroups(c[1])) << c[0];
    // These literals check reverseGroups as well: "90015098" of the RFC's "abc" digest becomes
    // "98500190".
    EXPECT_EQ(digestOf(md5, "abc"), "98500190b04fd23c7d3f96d6727fe128");
    EXPECT_EQ(digestOf(md5, ""), "d98c1dd404b2008f980980e97e42f8ec");
}

TEST(Md5, AgreesWithMd5sumAroundThePaddingEdge)
{
    // A fixed seed makes every run hash the same messages.
    std::mt19937 random(3);
    CMd5 md5; // never reset by hand: final leaves it ready for the next message
    // With the 0x80 byte and an 8-byte length, 55 bytes still fit in one block and 56 need two;
    // 119 and 120 are the same edge at two blocks.
    for (std::size_t length : { 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 5000u }) {
        std::string message(length, '\0');
        for (char& c : message)
            c = static_cast<char>(random());
        // Md5sum prints the 32 digits before the file name, so only the first 32 characters are
        // compared.
        std::string output = runOnTemporaryFile("md5sum", message);
        ASSERT_GE(output.size(), 32u);
        EXPECT_EQ(digestOf(md5, message), reverseGroups(output.substr(0, 32))) << length;
    }
}

TEST(Md5, PiecesGiveTheSameDigest)
{
    std::string message(164, '\0');
    for (std::size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<char>(i * 7);
    CMd5 whole;
    std::string expected = digestOf(whole, message);

    CMd5 pieces;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data());
    std::uint32_t state[4] = {};
    pieces.update(state, bytes, 1);
    // State was zeroed, so this value shows that update wrote it back.
    EXPECT_EQ(state[0], 0x67452301u); // no block is complete yet
    pieces.update(state, bytes + 1, 63);
    EXPECT_NE(state[0], 0x67452301u);
    // Zero and negative lengths must add nothing: 1 + 63 + 100 bytes make the 164 hashed whole.
    pieces.update(nullptr, bytes + 64, 0);
    pieces.update(nullptr, bytes + 64, -3);
    pieces.update(nullptr, bytes + 64, 100);
    std::uint32_t digest[4];
    EXPECT_EQ(hexOf(pieces.final(digest)), expected);
}

TEST(Md5, ClearThenResetStartsOver)
{
    CMd5 md5;
    md5.update(nullptr, reinterpret_cast<const std::uint8_t*>("partial"), 7);
    md5.clear();
    md5.reset();
    // The digest of "abc" alone shows that clear and reset dropped "partial".
    EXPECT_EQ(digestOf(md5, "abc"), "98500190b04fd23c7d3f96d6727fe128");
}

}

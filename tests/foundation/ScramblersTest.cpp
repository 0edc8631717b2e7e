// The text scrambler and the archive byte permutation. Archives and INI blocks written by our
// tools depend on the exact results, so a few are pinned here.
#include "foundation/Scramblers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// Takes the text by value so each call scrambles its own copy. text.data() is null-terminated,
// which xorScrambleText needs because it works in place on a C string.
std::string scrambled(const char* key, std::string text)
{
    xorScrambleText(key, text.data());
    return text;
}

using Permutation = std::array<unsigned char, 256>;

// Builds the forward table only. Passing nullptr for the inverse is allowed, just as
// PermutationAndInverse passes nullptr for the forward table.
Permutation permutationOf(const char* key, int keyLength)
{
    Permutation table {};
    buildPermutationTable(key, keyLength, table.data(), nullptr);
    return table;
}

TEST(Scramblers, XorScrambleIsItsOwnInverseAndStaysPrintable)
{
    // Tab, CR, LF, 0x80 and 0xFF lie outside 32..127 and must come back unchanged. The other
    // bytes, 0x7F included as the top of the range, must stay inside 32..127.
    const std::string text = "Hello,\tWorld!\r\n\x80\xFF~ \x7F";
    // The keys cover one character, a key longer than the text, and key bytes at both ends of the
    // byte range.
    for (const char* key : { "k", "Key", "a much longer key than the text itself", "\x01\xFF" }) {
        std::string once = scrambled(key, text);
        EXPECT_EQ(once.size(), text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            unsigned char before = static_cast<unsigned char>(text[i]);
            unsigned char after = static_cast<unsigned char>(once[i]);
            if (before < 32 || before > 127)
                EXPECT_EQ(after, before) << key << " at " << i;
            else
                EXPECT_TRUE(after >= 32 && after <= 127) << key << " at " << i;
        }
        // Scrambling twice with the same key must give the original text back.
        EXPECT_EQ(scrambled(key, once), text) << key;
    }
}

TEST(Scramblers, XorScrambleEveryPrintableByteWithEveryKeyByte)
{
    // Key byte 0 is left out because it would end the key string. Every other key byte meets each
    // of the 96 printable values, and ASSERT stops at the first failure.
    for (int keyByte = 1; keyByte < 256; ++keyByte) {
        const char key[2] = { static_cast<char>(keyByte), 0 };
        for (int byte = 32; byte <= 127; ++byte) {
            char text[2] = { static_cast<char>(byte), 0 };
            xorScrambleText(key, text);
            int after = static_cast<unsigned char>(text[0]);
            ASSERT_TRUE(after >= 32 && after <= 127) << keyByte << "/" << byte;
        }
    }
}

TEST(Scramblers, XorScrambleOneCharacterKeyShiftsEveryPrintableByteAlike)
{
    // A one-character key treats every printable byte alike. The 'a' at positions 0 and 3 scramble
    // to the same byte, and so do the "b"s at 5 and 6. The tab at 4 is outside 32..127 and stays.
    std::string once = scrambled("K", "aaaa\tbb");
    EXPECT_EQ(once[0], once[3]);
    EXPECT_NE(once[0], 'a');
    EXPECT_EQ(once[4], '\t');
    EXPECT_EQ(once[5], once[6]);
}

TEST(Scramblers, XorScrambleWithoutKeyChangesNothing)
{
    // An empty key and a null key both leave the text as it is.
    EXPECT_EQ(scrambled("", "text"), "text");
    EXPECT_EQ(scrambled(nullptr, "text"), "text");
}

TEST(Scramblers, XorScrambleIsPinned)
{
    // Any change to the algorithm changes this result, and archives and INI blocks written earlier
    // would no longer read back.
    EXPECT_EQ(scrambled("Key", "Hello, World!"), "C`ugj5+Rvyi}*");
}

TEST(Scramblers, PermutationAndInverse)
{
    for (const char* key : { "game", "Game", "", "x", "a-key-of-some-length" }) {
        Permutation table {};
        Permutation inverse {};
        // A keyLength of 0 makes the key read as a terminated string. The table must hit all 256
        // values once, and the inverse must undo it.
        buildPermutationTable(key, 0, table.data(), inverse.data());
        std::array<bool, 256> seen {};
        for (int b = 0; b < 256; ++b) {
            seen[table[b]] = true;
            EXPECT_EQ(inverse[table[b]], b) << key;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256) << key;
        Permutation inverseOnly {};
        // The inverse built without a forward table must equal the one built alongside it.
        buildPermutationTable(key, 0, nullptr, inverseOnly.data());
        EXPECT_EQ(inverseOnly, inverse) << key;
    }
}

TEST(Scramblers, KeyCaseMattersOnlyWithGivenLength)
{
    // With length 0, "Game" and "game" give the same table. Passing the length 4 makes the case
    // count.
    EXPECT_EQ(permutationOf("Game", 0), permutationOf("game", 0));
    EXPECT_EQ(permutationOf("game", 4), permutationOf("game", 0));
    EXPECT_NE(permutationOf("Game", 4), permutationOf("game", 4));
    EXPECT_NE(permutationOf("game", 0), permutationOf("gamf", 0));
    // Only the first 255 characters of a terminated key count.
    std::string longKey(300, 'q');
    // This key has the same 255-character prefix as longKey and the same length of 300, but a
    // different tail.
    std::string otherTail = longKey.substr(0, 255) + std::string(45, 'z');
    EXPECT_EQ(permutationOf(longKey.c_str(), 0), permutationOf(otherTail.c_str(), 0));
}

// An empty key gets a fixed seed: the same permutation in every run.
TEST(Scramblers, EmptyKeyIsStable)
{
    // A null key is taken like the empty key. The resulting table is not the identity.
    EXPECT_EQ(permutationOf("", 0), permutationOf(nullptr, 0));
    Permutation empty = permutationOf("", 0);
    Permutation identity {};
    for (int b = 0; b < 256; ++b)
        identity[b] = static_cast<unsigned char>(b);
    EXPECT_NE(empty, identity);
}

TEST(Scramblers, PermutationIsPinned)
{
    Permutation game = permutationOf("game", 0);
    Permutation empty = permutationOf("", 0);
    EXPECT_EQ(std::vector<int>(game.begin(), game.begin() + 16),
        std::vector<int>({ 87, 130, 242, 137, 138, 98, 26, 179, 212, 90, 95, 235, 99, 236, 201, 21 }));
    EXPECT_EQ(std::vector<int>(empty.begin(), empty.begin() + 16),
        std::vector<int>({ 249, 88, 209, 12, 102, 61, 77, 218, 87, 179, 154, 123, 53, 210, 241, 150 }));
}

}

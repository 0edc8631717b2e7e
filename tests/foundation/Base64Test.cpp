// Base64 coding: RFC 4648 vectors, coreutils base64 as a peer, the engine alphabet, the decoder's
// skipping and stopping rules, and output bounds.
#include "foundation/Base64.h"
#include "foundation/CodecConstants.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Sizes the output at twice the input plus 8 characters, more than the 4 characters that each 3
// bytes (or partial group) take, so the result is never cut; the return value is used as the count
// of characters written.
std::string encode(const std::string& bytes)
{
    std::vector<char> out(bytes.size() * 2 + 8);
    int written = base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
        static_cast<int>(bytes.size()), out.data(), static_cast<int>(out.size()));
    return std::string(out.data(), static_cast<std::size_t>(written));
}

// The input length plus 8 bytes is more than the 3 bytes that each 4 characters give, so the
// decoded result is never cut.
std::string decode(const std::string& text)
{
    std::vector<unsigned char> out(text.size() + 8);
    int written = base64Decode(text.data(), static_cast<int>(text.size()), out.data(),
        static_cast<int>(out.size()));
    return std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(written));
}

// Switches the coder's shared alphabet for the scope of one object, and the destructor's null
// restores the standard one, so tests that follow this one still encode with "+/" and "=".
struct EngineAlphabet {
    EngineAlphabet() { setBase64Alphabet(ENGINE_BASE64_ALPHABET); }
    ~EngineAlphabet() { setBase64Alphabet(nullptr); }
};

TEST(Base64, Rfc4648Vectors)
{
    const char* cases[][2] = { { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" }, { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" } };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(c[0]), c[1]);
        EXPECT_EQ(decode(c[1]), c[0]);
    }
}

TEST(Base64, AgreesWithCoreutils)
{
    // A fixed seed gives the same random bytes on every run; "-w0" keeps coreutils from wrapping
    // its output into lines, which encode never does.
    std::mt19937 random(7);
    for (std::size_t length : { 1u, 2u, 3u, 100u, 1001u, 4096u }) {
        std::string bytes(length, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        std::string expected = runOnTemporaryFile("base64 -w0", bytes);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(encode(bytes), expected) << length;
        EXPECT_EQ(decode(expected), bytes) << length;
    }
}

// Stored preference values and script data depend on these characters.
TEST(Base64, EngineAlphabetIsPinned)
{
    // 64 symbols and then the pad: '+' is 62, '-' is 63 and '$' pads.
    EXPECT_STREQ(ENGINE_BASE64_ALPHABET,
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-$");
    // None of these blanks, line ends or preference-line characters ([ ] = ;) may appear among the
    // symbols.
    for (char special : std::string(":/\\[]=; \t\r\n"))
        EXPECT_EQ(std::string(ENGINE_BASE64_ALPHABET).find(special), std::string::npos) << special;

    EngineAlphabet engine;
    // 0xFB 0xFF split into 6-bit groups is 62, 63 and 60 (the last padded with zero bits), giving
    // "+-8", and one '$' pads the third missing byte.
    EXPECT_EQ(encode("\xFB\xFF"), "+-8$");
    // Seven bytes make two whole groups of three and one byte left over, so the last group ends in
    // two pads.
    EXPECT_EQ(encode("Gorvax?"), "R29ydmF4Pw$$");
    EXPECT_EQ(decode("+-8$"), "\xFB\xFF");
    // The standard characters for 63 and pad are characters to skip here.
    EXPECT_EQ(decode("+/-8=$"), "\xFB\xFF");
}

TEST(Base64, SwitchingBackRestoresTheStandardAlphabet)
{
    {
        EngineAlphabet engine;
    }
    EXPECT_EQ(encode("\xFB\xFF"), "+/8=");
    // A string too short to be an alphabet leaves the standard one in force.
    setBase64Alphabet("short");
    EXPECT_EQ(encode("\xFB\xFF"), "+/8=");
}

TEST(Base64, DecoderSkipsStopsAndDrops)
{
    // "Q=" gives '@' because Q is 16 and its six bits shifted into the top of a byte make 0x40;
    // "QQ=" adds the top two bits of the second 16 to give 0x41, 'A'.
    const char* cases[][2] = {
        { "Zm9v\r\nYmFy", "foobar" }, // line end inside the text
        { "Zm 9v Ym Fy", "foobar" }, // blanks break no group
        { "Zg==Zm9v", "f" }, // nothing after the pad is read
        { "Zm9vY", "foo" }, // an incomplete group without a pad is dropped
        { "Q=", "@" }, // one symbol before the pad gives one byte
        { "QQ=", "A" },
        { "QUI=", "AB" },
        { "=Zm9v", "" },
        { "*!?", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c[0]), c[1]) << c[0];
    // A zero or negative length returns 0 before anything is written, so the null output is never
    // touched.
    EXPECT_EQ(base64Decode("Zm9v", 0, nullptr, 10), 0);
    EXPECT_EQ(base64Decode("Zm9v", -4, nullptr, 10), 0);
    EXPECT_EQ(base64Encode(reinterpret_cast<const unsigned char*>("foo"), 0, nullptr, 10), 0);
}

TEST(Base64, NeverWritesPastOutSize)
{
    const std::string bytes = "any carnal pleasure";
    const std::string text = encode(bytes);
    // Every size from 0 to one past the full text: the encoder writes as much as fits rather than
    // failing, and the '#' at index outSize shows that nothing is written past it.
    for (int outSize = 0; outSize <= static_cast<int>(text.size()) + 1; ++outSize) {
        std::vector<char> out(static_cast<std::size_t>(outSize) + 1, '#');
        int written = base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
            static_cast<int>(bytes.size()), out.data(), outSize);
        EXPECT_EQ(written, std::min(outSize, static_cast<int>(text.size())));
        EXPECT_EQ(std::string(out.data(), static_cast<std::size_t>(written)), text.substr(0, static_cast<std::size_t>(written)));
        EXPECT_EQ(out[static_cast<std::size_t>(outSize)], '#') << outSize;
    }
    // The same for decoding, with sizes up to one past the 19 decoded bytes.
    for (int outSize = 0; outSize <= static_cast<int>(bytes.size()) + 1; ++outSize) {
        std::vector<unsigned char> out(static_cast<std::size_t>(outSize) + 1, '#');
        int written = base64Decode(text.data(), static_cast<int>(text.size()), out.data(), outSize);
        EXPECT_EQ(written, std::min(outSize, static_cast<int>(bytes.size())));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(written)),
            bytes.substr(0, static_cast<std::size_t>(written)));
        EXPECT_EQ(out[static_cast<std::size_t>(outSize)], '#') << outSize;
    }
}

}

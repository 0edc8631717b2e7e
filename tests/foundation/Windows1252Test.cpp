// Windows-1252 script texts become UTF-8 for the system: ASCII unchanged, the 0x80-0x9F block
// through its table (undefined bytes as C1 controls), Latin-1 bytes as two-byte sequences; every
// byte checked against Python's cp1252 codec.
#include "foundation/Windows1252.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Windows1252, ConvertsToUtf8)
{
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : { Case { "Title", "Title" }, Case { "\x80 5", "\xE2\x82\xAC 5" }, Case { "caf\xE9", "caf\xC3\xA9" },
             Case { "\x81", "\xC2\x81" }, Case { "\x9F\xFF", "\xC5\xB8\xC3\xBF" }, Case { "", "" } }) {
        EXPECT_EQ(windows1252ToUtf8(c.in), c.out);
    }
    EXPECT_EQ(windows1252ToUtf8(nullptr), "");
}

TEST(Windows1252, EveryByteAgreesWithPythonsCodec)
{
    const std::string reference = commandOutput("/usr/bin/python3 -c \"import sys\n"
                                                "for b in range(1, 256):\n"
                                                "    try: t = bytes([b]).decode('cp1252')\n"
                                                "    except UnicodeDecodeError: t = chr(b)\n"
                                                "    sys.stdout.buffer.write(t.encode('utf-8') + b'\\\\n')\"");
    std::string ours;
    for (int b = 1; b < 256; ++b) {
        const char text[2] = { char(b), 0 };
        ours += windows1252ToUtf8(text) + "\n";
    }
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(ours, reference);
}

}

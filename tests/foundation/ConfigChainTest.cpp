// The configuration chain: which provider answers, where writes go, and the engine's chain for
// callers without an engine pointer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/ConfigChain.h"
#include "foundation/PeluPrefs.h"
#include "support/FileTestKit.h"

namespace {

// A file store under the test's folder and a memory store, each holding the given text.
struct Providers {
    // The user store reads a file in a fresh test folder; the shipped store reads the given text
    // from memory.
    Providers(const std::string& userText, const std::string& shippedText)
    {
        std::string file = makeTestFolder() + "/user.ini";
        writeHostFile(file, userText);
        user.open(file.c_str());
        shipped.openMemory(shippedText.data(), unsigned(shippedText.size()));
    }
    CPeluPrefs user;
    CPeluPrefs shipped;
};

TEST(ConfigChainTest, TheFirstAnswerThatDiffersFromTheDefaultWins)
{
    struct Case {
        const char* user;
        const char* shipped;
        int defaultValue;
        int expected;
    } cases[] = {
        { "[S]\nk=5\n", "[S]\nk=7\n", 0, 5 },
        { "[S]\n", "[S]\nk=7\n", 0, 7 },      // the user file lacks the key
        { "[S]\nk=0\n", "[S]\nk=7\n", 0, 7 }, // holding the default counts as not holding it
        { "[S]\nk=0\n", "[S]\nk=7\n", 3, 0 },
        { "", "", 9, 9 },
    };
    // The chain asks its providers in the order they were added; in the third case the user's 0
    // equals the default 0, so the shipped 7 wins, while with a default of 3 the same 0 differs
    // and wins.
    for (const Case& c : cases) {
        Providers providers(c.user, c.shipped);
        CConfigChain chain;
        chain.addProvider(&providers.user);
        chain.addProvider(&providers.shipped);
        EXPECT_EQ(chain.getInt("S", "k", c.defaultValue), c.expected) << c.user << " / " << c.shipped;
    }
    // A chain with no providers answers every kind of value with the caller's default.
    CConfigChain empty;
    EXPECT_EQ(empty.getInt("S", "k", 4), 4);
    EXPECT_STREQ(empty.getString("S", "k", "d"), "d");
    EXPECT_TRUE(empty.getBool("S", "k", true));
}

TEST(ConfigChainTest, TextsAndFlags)
{
    Providers providers("[S]\nname=default\nflag=0\n", "[S]\nname=shipped\nother=x\nflag=1\n");
    CConfigChain chain;
    chain.addProvider(&providers.user);
    chain.addProvider(&providers.shipped);
    // The user's "default" equals the default text and is passed over; with a null default nothing
    // can equal it, so the user's text, found first, wins.
    EXPECT_STREQ(chain.getString("S", "name", "default"), "shipped");
    EXPECT_STREQ(chain.getString("S", "name", nullptr), "default") << "a null default takes the first text";
    EXPECT_STREQ(chain.getString("S", "other", nullptr), "x");
    EXPECT_EQ(chain.getString("S", "none", nullptr), nullptr);
    // With a default of false the user's 0 equals it and the shipped 1 answers instead.
    EXPECT_FALSE(chain.getBool("S", "flag", true)) << "the user's 0 differs from the default";
    EXPECT_TRUE(chain.getBool("S", "flag", false));
}

TEST(ConfigChainTest, WritesGoToTheFirstFileStore)
{
    Providers providers("", "[S]\nk=7\n");
    CConfigChain chain;
    // The memory store is added first, yet both writes skip it and land in the file store.
    chain.addProvider(&providers.shipped);
    chain.addProvider(&providers.user);
    EXPECT_TRUE(chain.setInt("S", "k", 11));
    EXPECT_EQ(providers.user.getInt("S", "k", 0), 11);
    EXPECT_EQ(providers.shipped.getInt("S", "k", 0), 7);
    EXPECT_TRUE(chain.setString("T", "name", "v"));
    EXPECT_STREQ(providers.user.getString("T", "name", ""), "v");

    // With only a memory store every write is refused and the stored 7 is unchanged; a chain with
    // no providers refuses too.
    CConfigChain memoryOnly;
    memoryOnly.addProvider(&providers.shipped);
    EXPECT_FALSE(memoryOnly.setString("S", "k", "1"));
    EXPECT_FALSE(memoryOnly.setInt("S", "k", 1));
    EXPECT_EQ(providers.shipped.getInt("S", "k", 0), 7);
    EXPECT_FALSE(CConfigChain().setInt("S", "k", 1));

    // Encoding is set on every provider, the memory store included.
    chain.setEncoded(true);
    EXPECT_TRUE(providers.user.isEncoded());
    EXPECT_TRUE(providers.shipped.isEncoded());
}

TEST(ConfigChainTest, TheEngineChainServesCallersWithoutAnEngine)
{
    // With no engine chain set, reads return the default and writes fail.
    EXPECT_EQ(configGetInt("VeskoDebug", "WriteHWMs", 3), 3);
    EXPECT_FALSE(configSetInt("VeskoDebug", "WriteHWMs", 1));
    Providers providers("[VeskoDebug]\nWriteHWMs=1\n", "");
    CConfigChain chain;
    chain.addProvider(&providers.user);
    // From here the free functions go through this chain; every check below is an EXPECT, so the
    // reset to null after them is always reached and later tests see no engine chain.
    setEngineConfigChain(&chain);
    EXPECT_EQ(configGetInt("VeskoDebug", "WriteHWMs", 0), 1);
    EXPECT_TRUE(configSetInt("VeskoDebug", "Peak", 42));
    EXPECT_EQ(providers.user.getInt("VeskoDebug", "Peak", 0), 42);
    setEngineConfigChain(nullptr);
}

}

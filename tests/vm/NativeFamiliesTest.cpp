// The table of native families: whatever the order of the table it is handed, the registry calls
// the registrars in its fixed order of families and the clean-ups in theirs, and it refuses a table
// that names a family it does not know, names one twice or misses a registrar.
#include "vm/NativeFamilies.h"
#include "vm/SyscallTable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The families in the order they register, as the registry's documentation lists them.
const std::vector<std::string> registrationOrder { "File", "Keyboard", "System", "userdebug", "string", "time", "Asset",
    "Math", "Shape", "NetworkConnection", "database", "Sprite", "Input", "Bitmap", "TileMap", "Window", "Sound" };

std::vector<std::string> calls;

template <size_t N>
void registerFamily()
{
    calls.push_back("register " + registrationOrder[N]);
}

template <size_t N>
void cleanUpFamily()
{
    calls.push_back("clean up " + registrationOrder[N]);
}

template <size_t N>
NativeFamily family(bool withCleanUp = false)
{
    return { registrationOrder[N].c_str(), registerFamily<N>, withCleanUp ? cleanUpFamily<N> : nullptr };
}

class NativeFamiliesTest : public testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    void TearDown() override { setNativeFamilies({}); }
};

TEST_F(NativeFamiliesTest, RegisterAndCleanUpInTheRegistrysOrderWhateverTheTablesOrder)
{
    // Backwards, System, NetworkConnection and database with their clean-ups.
    static const std::vector<NativeFamily> table { family<16>(), family<15>(), family<14>(), family<13>(), family<12>(),
        family<11>(), family<10>(true), family<9>(true), family<8>(), family<7>(), family<6>(), family<5>(),
        family<4>(), family<3>(), family<2>(true), family<1>(), family<0>() };
    ASSERT_TRUE(setNativeFamilies(table));

    registerAllSyscalls();
    std::vector<std::string> expected;
    for (const std::string& name : registrationOrder)
        expected.push_back("register " + name);
    EXPECT_EQ(calls, expected);

    calls.clear();
    cleanupSyscalls();
    EXPECT_EQ(
        calls, (std::vector<std::string> { "clean up NetworkConnection", "clean up database", "clean up System" }));
}

TEST_F(NativeFamiliesTest, AFamilyWithoutAnEntryRegistersNothing)
{
    static const std::vector<NativeFamily> table { family<13>(), family<0>() };
    ASSERT_TRUE(setNativeFamilies(table));
    registerAllSyscalls();
    cleanupSyscalls();
    EXPECT_EQ(calls, (std::vector<std::string> { "register File", "register Bitmap" }));
}

TEST_F(NativeFamiliesTest, RefusesATableTheRegistryCannotFollow)
{
    static const std::vector<std::pair<const char*, std::vector<NativeFamily>>> cases {
        { "an unknown family", { family<0>(), { "Audio", registerFamily<1>, nullptr } } },
        { "a family named twice", { family<0>(), family<1>(), family<0>() } },
        { "no registrar", { { "File", nullptr, nullptr } } },
        { "no name", { { nullptr, registerFamily<0>, nullptr } } },
        { "a clean-up where the order has none", { family<0>(true) } },
    };
    static const std::vector<NativeFamily> valid { family<1>() };
    for (const auto& [what, table] : cases) {
        // A refused table also drops the one installed before it.
        ASSERT_TRUE(setNativeFamilies(valid));
        EXPECT_FALSE(setNativeFamilies(table)) << what;
        registerAllSyscalls();
        cleanupSyscalls();
        EXPECT_EQ(calls, std::vector<std::string> {}) << what;
    }
}

}

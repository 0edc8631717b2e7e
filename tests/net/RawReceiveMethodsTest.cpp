// The receive methods that docs/script-classes.md shows for a raw connection, taken from the page
// as they are written: each gets the strings of a framed raw connection to an echo peer on
// 127.0.0.1, one set with NetworkConnection:setObjectCallback, one with setClassCallback; a
// method whose second local is an OBJECT stops at the first string, as the page says.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/NetworkConnectionNatives.h"
#include "net/NetworkConnections.h"
#include "net/layer/MabrinManager.h"
#include "netpeers/PeerProcess.h"
#include "support/DocumentBlocks.h"
#include "support/MethodRunner.h"
#include "support/NetworkScripts.h"
#include "vm/VmInterface.h"

namespace {

using Texts = std::vector<std::string>;

class RawReceiveMethods : public testing::Test {
protected:
    void SetUp() override { registerNetworkConnectionNatives(); }
    void TearDown() override
    {
        cleanupNetworkConnections();
        EXPECT_FALSE(PMabrinManager::exists()) << "no thread is left";
    }

    const std::string page = blocksOf("docs/script-classes.md", "## Network connections", "vasm");
    MethodRunner runner;
};

// A script body that makes a connection with the receive method set by the native (70020 with a
// receiver object, 70021 with a class handle, supplied after the self value), connects it over
// framed raw TCP to the address and sends the text, which the echo peer sends back.
std::string connectAndSend(int native, const std::string& method, const std::string& address, const std::string& text)
{
    return "syscall 70022|pop_local 1|push_local 1|syscall 990004|push_int8 0|syscall 990004|push_string \"" + method
        + "\"|syscall " + std::to_string(native) + "|push_local 1|push_string \"" + address
        + "\"|push_int32 65537|push_int8 0|syscall 70001|pop_local 2|push_local 1|push_string \"" + text
        + "\"|syscall 70003|";
}

TEST_F(RawReceiveMethods, TheMethodsThePageShowsGetTheStrings)
{
    ASSERT_NE(page.find(".method onRaw(OC)V"), std::string::npos) << page;
    const NetworkScripts scripts(runner.world, page);
    const uint32_t readerClass = uint32_t(vmFindClass("Reader"));
    ASSERT_NE(readerClass, 0u);
    const uint32_t reader = vmNewObject(readerClass, nullptr);
    vmLockObject(reader, 1);
    PeerProcess objectPeer(pythonPeer("stream_peer.py", { "echo" }));
    PeerProcess classPeer(pythonPeer("stream_peer.py", { "echo" }));
    const CVeskoValue self = { VESKO_OBJECT, scripts.listener };
    const MethodOutcome sent = runner.run("", "INT32 INT32",
        connectAndSend(70020, "onRaw(OC)V", "127.0.0.1:" + objectPeer.readLine(), "through an object")
            + connectAndSend(70021, "onRawText(OC[)V", "127.0.0.1:" + classPeer.readLine(), "through a class"),
        { self, { VESKO_OBJECT, reader }, self, { VESKO_INT32, readerClass } });
    EXPECT_EQ(sent.errors, Texts {});
    const Texts expected = { "onRaw: through an object", "onRawText: through a class" };
    ASSERT_TRUE(pumpNetworkUntil([&] { return runner.world.traces().size() >= 2; })) << "nothing came back";
    Texts traces = runner.world.traces();
    std::sort(traces.begin(), traces.end());
    EXPECT_EQ(traces, expected);
    EXPECT_EQ(runner.world.errors(), Texts {});
    EXPECT_TRUE(scripts.debugger.warnings.empty()) << scripts.debugger.warnings.front();
}

// A receive method whose second local is an OBJECT, as object(OO)V's is, cannot take a raw
// connection's string.
TEST_F(RawReceiveMethods, AnObjectLocalStopsAtTheFirstString)
{
    const NetworkScripts scripts(runner.world);
    PeerProcess peer(pythonPeer("stream_peer.py", { "echo" }));
    const CVeskoValue self = { VESKO_OBJECT, scripts.listener };
    const MethodOutcome sent = runner.run("", "INT32 INT32",
        connectAndSend(70020, "object(OO)V", "127.0.0.1:" + peer.readLine(), "a string"), { self, self });
    EXPECT_EQ(sent.errors, Texts {});
    ASSERT_TRUE(pumpNetworkUntil([&] { return !runner.world.errors().empty(); }));
    EXPECT_EQ(runner.world.errors(), Texts { "Can't convert from CHAR[] to OBJECT" });
}

}

// The fixture of the NetworkConnection natives' title-level tests.
#include "support/NetworkTitle.h"

#include "net/NetworkConnectionNatives.h"
#include "net/layer/MabrinManager.h"
#include "vm/VmInterface.h"

// Members are initialised in the header's declaration order: runner, then scripts built on
// runner's world, then debugger and listener taken from scripts.
NetworkTitleTest::NetworkTitleTest(const std::string& more, const std::string& connectionClass)
    : scripts(runner.world, more, connectionClass)
    , debugger(&scripts.debugger)
    , listener(scripts.listener)
{
}

void NetworkTitleTest::SetUp()
{
    registerNetworkConnectionNatives();
}

void NetworkTitleTest::TearDown()
{
    // Cleanup runs before the check, so the check shows whether cleanup itself left the network
    // manager behind.
    cleanupNetworkConnections();
    EXPECT_FALSE(PMabrinManager::exists()) << "no thread is left";
}

std::vector<CVeskoValue> NetworkTitleTest::run(const std::string& body, std::vector<CVeskoValue> supplied)
{
    const MethodOutcome outcome = runner.run("", "INT32 INT32 OBJECT", body, std::move(supplied));
    EXPECT_EQ(outcome.errors, std::vector<std::string> {}) << body;
    EXPECT_EQ(vmStackDepth(), 0) << body;
    return outcome.values;
}

CVeskoValue NetworkTitleTest::call(int native, uint32_t handle)
{
    // The body pushes the handle, calls the native and records its result. at(0) throws
    // std::out_of_range when nothing was recorded.
    return run("push_int32 " + std::to_string(handle) + "|syscall " + std::to_string(native) + "|syscall 990001").at(0);
}

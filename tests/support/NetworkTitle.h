// The NetworkConnection natives as a title meets them: the family registered for each test and
// cleaned up after it (no network thread may be left), the network scripts (NetworkScripts.h)
// loaded into a world that reports to a recording debugger, and script bodies run by the real VM.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/MethodRunner.h"
#include "support/NetworkScripts.h"

class NetworkTitleTest : public testing::Test {
protected:
    // more and connectionClass as NetworkScripts takes them.
    explicit NetworkTitleTest(
        const std::string& more = "", const std::string& connectionClass = kNetworkConnectionClass);
    void SetUp() override;
    void TearDown() override;

    // Runs the body (locals INT32 INT32 OBJECT) with the supplied values; what it recorded. A
    // script error or a value left on the stack fails the test.
    std::vector<CVeskoValue> run(const std::string& body, std::vector<CVeskoValue> supplied = {});
    // The one result of the native (a counter, a state, a receive) called on the handle.
    CVeskoValue call(int native, uint32_t handle = 71000);

    MethodRunner runner;
    NetworkScripts scripts;
    RecordingDebugger* const debugger;
    const uint32_t listener;
};

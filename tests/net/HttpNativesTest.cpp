// The HTTP natives as a title meets them at their limits: the path and header lines cut to 1023
// characters and a body to its first zero on the wire (read back by a recording server on
// 127.0.0.1), the reply's texts before any request, a server text that names no address, and URL
// encoding up to the longest string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netpeers/PeerProcess.h"
#include "support/NativeCalls.h"
#include "support/NetworkTitle.h"
#include "support/TestNatives.h"
#include "vm/VmInterface.h"

namespace {

using Texts = std::vector<std::string>;

class HttpNatives : public NetworkTitleTest {
protected:
    // The request's state once it has left states 1 to 4.
    CVeskoValue endState()
    {
        CVeskoValue state;
        EXPECT_TRUE(pumpNetworkUntil([&] {
            state = run("push_int32 71100|syscall 70206|syscall 990001").at(0);
            return state.payload == 0 || state.payload > 4;
        }));
        return state;
    }
};

TEST_F(HttpNatives, ARequestKeeps1023CharactersOfItsPathAndHeaderLinesAndItsBodyToTheFirstZero)
{
    const std::string path = "/" + std::string(1100, 'p');
    const std::string lines = "X-Long: " + std::string(1100, 'h');
    const std::string wire = "POST " + path.substr(0, 1023) + " HTTP/1.0\r\nContent-Length: 4\r\n"
        + lines.substr(0, 1023) + "\r\n\r\nbody";
    PeerProcess peer(pythonPeer("http_peer.py", { "record", std::to_string(wire.size()) }));
    const auto before = run("syscall 70201|pop_local 1|push_local 1|syscall 70204|syscall 990001|push_local 1|"
                            "syscall 70205|syscall 990001|push_local 1|push_string \"127.0.0.1:"
            + peer.readLine()
            + "\"|syscall 70209|push_local 1|syscall 990004|syscall 70210|push_local 1|syscall 990004|syscall 70208|"
              "push_local 1|syscall 990004|syscall 70211|push_local 1|push_string \"more\"|syscall 70211",
        { textArg(path.c_str()), textArg(lines.c_str()), textBytesArg(std::string("body\0tail", 9)) });
    ASSERT_EQ(before.size(), 2u);
    for (const CVeskoValue& text : before) {
        EXPECT_NE(text.payload, 0u) << "an empty string before any reply, not the null one";
        EXPECT_EQ(textOf(text), "");
    }
    EXPECT_EQ(bytesOfHex(peer.readLine()), wire) << "the second POST, made while the first was under way, sent nothing";
    EXPECT_EQ(endState(), intArg(5));
    EXPECT_EQ(textOf(run("push_int32 71100|syscall 70205|syscall 990001").at(0)), "ok");
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
}

TEST_F(HttpNatives, AServerTextThatNamesNoAddressEndsTheRequestAtOnce)
{
    for (const char* server : { "127.0.0.1:99999", "8080", "127.0.0.1:0" }) {
        run(std::string("syscall 70201|pop_local 1|push_local 1|push_string \"") + server
            + "\"|syscall 70209|push_local 1|syscall 70203");
        EXPECT_EQ(run("push_int32 71100|syscall 70206|syscall 990001"), intArgs({ 9 })) << server;
        run("push_int32 71100|syscall 70202");
    }
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
}

// Deleting a request under way closes its connection: the server sees it end.
TEST_F(HttpNatives, DeletingARequestEndsItsTransfer)
{
    PeerProcess silent(pythonPeer("http_peer.py", { "silent" }));
    run("syscall 70201|pop_local 1|push_local 1|push_string \"127.0.0.1:" + silent.readLine()
        + "\"|syscall 70209|push_local 1|push_string \"/\"|syscall 70210|push_local 1|syscall 70203");
    ASSERT_TRUE(
        pumpNetworkUntil([&] { return run("push_int32 71100|syscall 70206|syscall 990001") == intArgs({ 2 }); }));
    run("push_int32 71100|syscall 70202");
    EXPECT_EQ(silent.waitExit(), 0) << "the server saw the request's connection end";
    EXPECT_TRUE(debugger->warnings.empty()) << debugger->warnings.front();
}

TEST_F(HttpNatives, UrlEncodingKeepsLettersAndDigits)
{
    run("syscall 70201|pop");
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        { "a b&c", "a%20b%26c" },
        { "AZaz09", "AZaz09" },
        { "-_.~/", "%2d%5f%2e%7e%2f" },
        { "\xab\xff", "%ab%ff" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            textOf(run("push_int32 71100|syscall 990004|syscall 70212|syscall 990001", { textArg(c.text) }).at(0)),
            c.encoded)
            << c.text;
    // Each blank becomes three characters: past the longest string (256 MiB), which is reported.
    const VeskoArrayInfo blanks = vmNewString(90 << 20);
    std::fill(blanks.data, blanks.data + (90 << 20), uint8_t(' '));
    const MethodOutcome outcome = runner.run(
        "", "", "push_int32 71100|syscall 990004|syscall 70212|syscall 990001", { { VESKO_STRING, blanks.handle } });
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_NE(outcome.errors[0].find("bytes is too large"), std::string::npos) << outcome.errors[0];
    EXPECT_EQ(outcome.values, std::vector<CVeskoValue> { textArg(nullptr) });
}

}

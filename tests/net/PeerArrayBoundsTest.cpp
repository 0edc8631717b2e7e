// Arrays whose bounds a peer chose, at both ends of the 32-bit indexes: a Python peer sends over the
// object protocol the string "ab" at 2147483645..INT32_MAX and at INT32_MIN..INT32_MIN + 2 and an
// INT32 array ending at INT32_MAX; the title receives them and runs every string native on them.
// Each call on a peer's string answers as the same call on the plain string "ab" (1..3) does, its
// indexes moved by the bounds; a string that ends at INT32_MAX cannot grow and says so. The INT32
// array is refused wherever a string is wanted and encoded whole by zfkstring:base64Encode.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/NativeDeclarations.h"
#include "natives/StringNatives.h"
#include "net/ConnectionInfo.h"
#include "net/NetworkConnectionNatives.h"
#include "net/NetworkConnections.h"
#include "net/layer/MabrinManager.h"
#include "netpeers/PeerProcess.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/NetworkScripts.h"
#include "support/TestNatives.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

namespace {

using Texts = std::vector<std::string>;

constexpr int32_t kHighLo = INT32_MAX - 2;

// An argument of a string native's call: the string under test, a plain string, the null string,
// an INT32, or a position counted from the string under test's first index.
struct Arg {
    enum Kind { SUBJECT, TEXT, NULL_TEXT, INT, POSITION } kind;
    const char* text = nullptr;
    int32_t value = 0;
};
Arg subject()
{
    return { Arg::SUBJECT };
}
Arg text(const char* characters)
{
    return { Arg::TEXT, characters };
}
Arg nullText()
{
    return { Arg::NULL_TEXT };
}
Arg number(int32_t value)
{
    return { Arg::INT, nullptr, value };
}
Arg position(int32_t offset)
{
    return { Arg::POSITION, nullptr, offset };
}

// A call of a string native. index: its INT32 result is an index into the string under test (a
// positive one moves with its bounds); grows: the call lengthens the string under test.
struct StringCall {
    int32_t number;
    std::vector<Arg> args;
    bool index = false;
    bool grows = false;
};

const std::vector<StringCall> kCalls = {
    { 140001, { subject(), number(2), number('c') }, false, true },
    { 140002, { subject() } },
    { 140003, { subject(), number(0) } },
    { 140004, { subject(), nullText() } },
    { 140004, { text("xaybz"), subject() } },
    { 140005, { subject() } },
    { 140006, { subject() } },
    { 140007, { subject(), text("AB") } },
    { 140007, { text("Ab"), subject() } },
    { 140008, { subject(), position(0), number('z') }, true },
    { 140008, { subject(), position(0), number('b') }, true },
    { 140008, { subject(), position(1), number(0) }, true },
    { 140009, { subject(), position(0), text("b") }, true },
    { 140009, { subject(), position(1), text("z") }, true },
    { 140009, { text("zab"), number(1), subject() } },
    { 140010, { subject(), position(2), number('a') }, true },
    { 140010, { subject(), position(2), number('z') }, true },
    { 140011, { subject(), text("b") }, true },
    { 140011, { text("abab"), subject() } },
    { 140012, { subject(), position(0), text("zb") }, true },
    { 140012, { subject(), position(0), text("z") }, true },
    { 140012, { text("zzab"), number(1), subject() } },
    { 140013, { subject(), position(0), position(0) } },
    { 140014, { subject(), position(1), text("x") }, false, true },
    { 140014, { text("xy"), number(2), subject() } },
    { 140015, { subject(), text("ab") } },
    { 140015, { text("ac"), subject() } },
    { 140016, { subject(), number('a'), number('y') } },
    { 140017, { subject(), text("k") } },
    { 140017, { text("hello"), subject() } },
    { 140018, { subject() } },
    { 140019, { number(4), subject() } },
};

// What a call left: its results as text (a moved index moved back), the texts of its string
// arguments afterwards, whether the string under test kept its first index, and whether it
// reported.
struct Outcome {
    Texts results;
    Texts texts;
    bool loKept = false;
    bool reported = false;

    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    out << "results [";
    for (const std::string& result : outcome.results)
        out << result << ";";
    out << "] texts [";
    for (const std::string& text : outcome.texts)
        out << text << ";";
    return out << "]" << (outcome.loKept ? "" : " lo moved") << (outcome.reported ? " reported" : "");
}

// The characters of a string up to its first 0, read from its storage.
std::string charactersOf(uint32_t handle)
{
    const VeskoArrayInfo info = vmGetArrayInfo(handle);
    const int64_t count = int64_t(info.hi) - info.lo + 1;
    if (!info.data || count <= 0)
        return "<none>";
    const char* chars = reinterpret_cast<const char*>(info.data);
    return std::string(chars, strnlen(chars, size_t(count)));
}

// A result as text; an index (not 0 for none nor -1 for a start outside the string) less
// indexShift.
std::string resultText(const CVeskoValue& value, int64_t indexShift)
{
    if (value.type == VESKO_INT32) {
        const int32_t result = int32_t(value.payload);
        return "INT32 " + std::to_string(result == 0 || result == -1 ? int64_t(result) : result - indexShift);
    }
    if (value.type == VESKO_STRING_LIST) {
        std::string list = "list";
        for (const std::string& word : stringsOf(value))
            list += " " + word;
        return list;
    }
    if (value.type == VESKO_STRING)
        return "CHAR[] " + (value.payload ? charactersOf(value.payload) : std::string("<null>"));
    return std::string(veskoTypeName(value.type)) + " " + std::to_string(value.payload);
}

class PeerArrayBounds : public testing::Test {
protected:
    void SetUp() override
    {
        registerNetworkConnectionNatives();
        registerStringNatives();
    }
    void TearDown() override
    {
        cleanupNetworkConnections();
        EXPECT_FALSE(PMabrinManager::exists()) << "no thread is left";
    }

    // Runs the body through the VM with the supplied values; what it recorded and whether it
    // reported.
    MethodOutcome run(const std::string& body, std::vector<CVeskoValue> supplied = {})
    {
        return runner.run("", "INT32 INT32 OBJECT", body, std::move(supplied));
    }

    // Receives the peer's values on connection 71000: the two strings and the INT32 array.
    void receiveFromPeer(PeerProcess& peer)
    {
        const MethodOutcome connected = run("syscall 70022|pop_local 1|push_local 1|push_string \"127.0.0.1:"
            + peer.readLine() + "\"|push_int32 65539|push_int8 0|syscall 70001|syscall 990001");
        ASSERT_EQ(connected.values, std::vector<CVeskoValue> { intArg(71000) });
        ASSERT_TRUE(
            pumpNetworkUntil([] { return static_cast<ConnectionInfo*>(infoOfHandle(71000))->queuedValues() == 3; }));
        const MethodOutcome received = run("push_int32 71000|syscall 70004|syscall 990001|"
                                           "push_int32 71000|syscall 70004|syscall 990001|"
                                           "push_int32 71000|syscall 70009|syscall 990001");
        ASSERT_EQ(received.errors, Texts {});
        ASSERT_EQ(received.values.size(), 3u);
        high = received.values[0].payload;
        low = received.values[1].payload;
        ints = received.values[2].payload;
        for (uint32_t handle : { high, low, ints })
            vmLockArray(handle, 1);
    }

    // Calls the native through the VM with a fresh copy of the string under test (its bounds
    // kept); the outcome with indexes moved back by the copy's lo - 1.
    Outcome call(const StringCall& c, uint32_t subjectArray)
    {
        CVeskoArray* copy = vmArrayPtr(vmArrayPtr(subjectArray)->clone());
        const int32_t lo = copy->lo();
        std::string body;
        std::vector<CVeskoValue> supplied;
        std::vector<uint32_t> strings;
        for (const Arg& arg : c.args) {
            switch (arg.kind) {
            case Arg::SUBJECT:
            case Arg::TEXT:
            case Arg::NULL_TEXT: {
                const uint32_t handle = arg.kind == Arg::SUBJECT ? copy->handle()
                    : arg.kind == Arg::TEXT                      ? vmNewStringFrom(arg.text).handle
                                                                 : 0;
                if (handle)
                    vmLockArray(handle, 1);
                strings.push_back(handle);
                supplied.push_back({ VESKO_STRING, handle });
                body += "syscall 990004|";
                break;
            }
            case Arg::INT:
                body += "push_int32 " + std::to_string(arg.value) + "|";
                break;
            case Arg::POSITION:
                body += "push_int32 " + std::to_string(int64_t(lo) + arg.value) + "|";
                break;
            }
        }
        const NativeDeclaration* declaration = nativeDeclaration(c.number);
        const size_t results
            = native_detail::parseCase(native_detail::caseAt(native_detail::casesOf(declaration->results), 0)).count;
        body += "syscall " + std::to_string(c.number);
        for (size_t k = 0; k < results; ++k)
            body += "|syscall 990001";
        const MethodOutcome ran = run(body, supplied);
        Outcome outcome;
        for (const CVeskoValue& value : ran.values)
            outcome.results.push_back(resultText(value, c.index ? int64_t(lo) - 1 : 0));
        for (uint32_t handle : strings)
            outcome.texts.push_back(handle ? charactersOf(handle) : "<null>");
        outcome.loKept = vmGetArrayInfo(copy->handle()).lo == lo;
        outcome.reported = !ran.errors.empty();
        for (uint32_t handle : strings)
            if (handle)
                vmLockArray(handle, 0);
        return outcome;
    }

    MethodRunner runner;
    NetworkScripts scripts { runner.world };
    uint32_t high = 0; // "ab" at INT32_MAX - 2..INT32_MAX
    uint32_t low = 0;  // "ab" at INT32_MIN..INT32_MIN + 2
    uint32_t ints = 0; // 1, -2, 3 at INT32_MAX - 2..INT32_MAX
};

TEST_F(PeerArrayBounds, EveryStringNativeOnAPeersStringAndIntArray)
{
    const std::string messages = R"([
        [{"kind": "string", "lo": 2147483645, "text": "ab"}],
        [{"kind": "string", "lo": -2147483648, "text": "ab"}],
        [{"kind": "ints", "lo": 2147483645, "values": [1, -2, 3]}]
    ])";
    PeerProcess peer(pythonPeer("vesko_protocol_peer.py", { "encode", messages }));
    receiveFromPeer(peer);
    ASSERT_EQ(vmGetArrayInfo(high).lo, kHighLo);
    ASSERT_EQ(vmGetArrayInfo(high).hi, INT32_MAX) << "the peer's bounds are kept";
    ASSERT_EQ(vmGetArrayInfo(low).lo, INT32_MIN);
    ASSERT_EQ(vmGetArrayInfo(ints).hi, INT32_MAX);

    // Every string native that takes a string is called.
    std::vector<int32_t> called, taking;
    for (const StringCall& c : kCalls)
        if (called.empty() || called.back() != c.number)
            called.push_back(c.number);
    for (const NativeDeclaration* declaration : declaredNatives()) {
        const std::string arguments = declaration->arguments;
        if (declaration->number / 10000 == 14
            && (arguments.find(":STRING") != std::string::npos || arguments.find(":ARRAY") != std::string::npos))
            taking.push_back(declaration->number);
    }
    std::sort(called.begin(), called.end());
    called.erase(std::unique(called.begin(), called.end()), called.end());
    EXPECT_EQ(called, taking);

    const uint32_t plain = vmNewStringFrom("ab").handle;
    vmLockArray(plain, 1);
    for (const StringCall& c : kCalls) {
        const Outcome expected = call(c, plain);
        ASSERT_FALSE(expected.reported) << c.number << " on the plain string";
        EXPECT_EQ(call(c, low), expected) << c.number << " on the string at INT32_MIN";
        Outcome atTop = call(c, high);
        if (c.grows) {
            // No index lies past INT32_MAX: the string stays as it was, with a report.
            EXPECT_TRUE(atTop.reported) << c.number;
            EXPECT_EQ(atTop.texts.front(), "ab") << c.number;
        } else {
            EXPECT_EQ(atTop, expected) << c.number << " on the string ending at INT32_MAX";
        }
    }

    // Wherever a string native takes a string, the INT32 array is refused with a report.
    int checked = 0;
    for (const NativeDeclaration* declaration : declaredNatives()) {
        if (declaration->number / 10000 != 14)
            continue;
        std::string arguments = declaration->arguments;
        std::vector<std::string> types;
        for (size_t at = 0; at < arguments.size();) {
            const size_t end = std::min(arguments.find(',', at), arguments.size());
            const std::string entry = arguments.substr(at, end - at);
            types.push_back(entry.substr(entry.find(':') + 1));
            at = end + 1;
        }
        for (size_t k = 0; k < types.size(); ++k) {
            if (types[k] != "STRING")
                continue;
            std::string body;
            std::vector<CVeskoValue> supplied;
            for (size_t j = 0; j < types.size(); ++j) {
                body += "syscall 990004|";
                supplied.push_back(j == k      ? CVeskoValue { VESKO_ARRAY_BIT | VESKO_INT32, ints }
                        : types[j] == "STRING" ? textArg("ab")
                                               : intArg(1));
            }
            body += "syscall " + std::to_string(declaration->number);
            const MethodOutcome outcome = runner.run("", "", body, supplied);
            EXPECT_FALSE(outcome.errors.empty()) << declaration->name << " with the INT32 array as argument " << k + 1;
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);

    // zfkstring:base64Encode takes any array: the three elements' twelve bytes, as from a plain
    // array 1..3 of the same values.
    const VeskoArrayInfo plainInts = vmNewArray(VESKO_INT32, 1, 3);
    const int32_t values[] = { 1, -2, 3 };
    std::memcpy(plainInts.data, values, sizeof values);
    const MethodOutcome encoded = run("syscall 990004|syscall 140018|syscall 990001|"
                                      "syscall 990004|syscall 140018|syscall 990001",
        { { VESKO_ARRAY_BIT | VESKO_INT32, ints }, { VESKO_ARRAY_BIT | VESKO_INT32, plainInts.handle } });
    ASSERT_EQ(encoded.errors, Texts {});
    ASSERT_EQ(encoded.values.size(), 2u);
    EXPECT_EQ(charactersOf(encoded.values[0].payload), charactersOf(encoded.values[1].payload));
    EXPECT_EQ(charactersOf(encoded.values[0].payload).size(), 16u);
}

}

// The console's commands: abbreviations matched in order (ambiguous words go to the first
// pattern that takes them), arguments, and what each writes.
#include "support/DebugFrontEnd.h"

#include "debugger/EngineDebugger.h"
#include "host/EngineServices.h"
#include "vm/VeskoValue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The engine's debugger with the operations a command leads to recorded instead of run.
class CommandProbe final : public CEngineDebugger {
public:
    // Each override records its call, with its argument, through note; dumpActiveVariables hands
    // back note's empty string as its result.
    const char* dumpActiveVariables(int header) override { return note("activevars(" + std::to_string(header) + ")"); }
    void dumpClassInfo(int handle) override { note("class(" + std::to_string(handle) + ")"); }
    void dumpObjectInfo(int handle) override { note("object(" + std::to_string(handle) + ")"); }
    void dumpArrayInfo(int handle) override { note("arrays(" + std::to_string(handle) + ")"); }
    void dumpStack() override { note("stack"); }
    void dumpThreads() override { note("threads"); }
    void showCurrentLocation() override { note("here"); }
    void setTimer(int value) override { note("timer(" + std::to_string(value) + ")"); }
    // The argument is ignored; the recorded text shows whether DEBUG_GC_TRACE was set in the state
    // word at the moment of the call, which lets the toggle test tell a plain "garbage" from one
    // made while tracing.
    void collectGarbage(int) override { note(state & DEBUG_GC_TRACE ? "garbage traced" : "garbage"); }
    // The text arrives as the rest of the line after the command word, leading space included
    // ("vars Main:count" gives " Main:count"), which is why the keys of variables start with a
    // space. An unknown name returns nullptr, and the "vars " case expects "error!" on the console
    // after that.
    CVeskoValue* evaluate(const char* text) override
    {
        note(std::string("evaluate(") + text + ")");
        const auto variable = variables.find(text);
        return variable == variables.end() ? nullptr : &variable->second;
    }
    void runControl(int command) override
    {
        // Run-control numbers map to names by position, so 1 records "break" and 7 records "over";
        // the table covers 0 through 7.
        static const char* const names[] = { "", "break", "continue", "trace", "frame", "step", "quit", "over" };
        note(names[command]);
    }

    // Separates records with one space and puts none before the first, so "step" then "here" gives
    // "step here"; an empty calls string means no operation ran.
    const char* note(const std::string& what)
    {
        calls += calls.empty() ? what : " " + what;
        return "";
    }

    std::string calls;
    // One value per printed kind: the float payload prints as -2.500000, and the array-typed entry
    // prints its raw payload 4000002.
    std::map<std::string, CVeskoValue> variables {
        { " Main:count", { VESKO_INT32, 7 } },
        { " Main:speed", { VESKO_FLOAT, payloadOfFloat(-2.5f) } },
        { " Main:list", { VESKO_FLOAT | VESKO_ARRAY_BIT, 4000002 } },
    };
};

struct CommandCase {
    const char* line;
    const char* calls;   // what it led to
    const char* console; // what it wrote
};

// Order decides ambiguous words: "s", "st" and "stop" reach step before stack, "sta" reaches
// stack, "so" goes to step but "source" to here, and "x" or "xyz" quit while "e" and "q" are
// unknown. Matching is case-sensitive for "STEP" but "Trace" and "T" reach trace. Numbers take
// their leading digits ("12abc" gives 12), accept hex ("0x10" gives 16) and clamp at 2147483647;
// "object abc" does nothing.
const CommandCase CASES[] = {
    { "", "", "" },
    { "   ", "", "" },
    { "s", "step", "" },
    { "st", "step", "" },
    { "stop", "step", "" },
    { "sta", "stack", "" },
    { "so", "step", "" },
    { "source", "here", "" },
    { "`", "step", "" },
    { "th", "trace", "" },
    { "ti", "trace", "" },
    { "thr", "threads", "" },
    { "Trace", "trace", "" },
    { "T", "trace", "" },
    { "STEP", "", "Unknown debug command\n" },
    { "x", "quit", "" },
    { "xyz", "quit", "" },
    { "exit", "quit", "" },
    { "quit", "quit", "" },
    { "e", "", "Unknown debug command\n" },
    { "q", "", "Unknown debug command\n" },
    { "r", "continue", "" },
    { "run", "continue", "" },
    { "f", "frame", "" },
    { "vars", "activevars(1)", "" },
    { "varxyz", "activevars(1)", "" },
    { "vars ", "evaluate( )", "error!\n" },
    { "vars Main:count", "evaluate( Main:count)", " Main:count = 7\n" },
    { "vars Main:speed", "evaluate( Main:speed)", " Main:speed = -2.500000\n" },
    { "vars Main:list", "evaluate( Main:list)", " Main:list = 4000002\n" },
    { "arr", "arrays(-1)", "" },
    { "obj", "object(-1)", "" },
    { "object 5", "object(5)", "" },
    { "object 0x10", "object(16)", "" },
    { "object abc", "", "" },
    { "cla 3", "class(3)", "" },
    { "class", "class(-1)", "" },
    { "garbage", "garbage traced", "" },
    { "garb xyz", "", "Huh: xyz\n" },
    { "timer 12abc", "timer(12)", "" },
    { "timer", "timer(0)", "" },
    { "timer 99999999999999999999", "timer(2147483647)", "" },
    { "show loads", "", "Show loads ON\n" },
    { "show loads on", "", "Show loads ON\n" },
    { "show loads off", "", "Show loads OFF\n" },
    { "show loads 0", "", "Show loads OFF\n" },
    { "show loads xyz", "", "Show loads OFF\n" },
    { "show mem", "", "Show memory ON\n" },
    { "show mem off", "", "Show memory OFF\n" },
    { "show memory", "", "" },
    { "show", "", "show takes loads [on|off], performance or mem [on|off]\n" },
    { "showing loads", "", "Show loads ON\n" },
    { "dump mem", "", "---------------------------------\n---------------------------------\n" },
    { "dump", "", "dump takes mem\n" },
    { "dump all", "", "" },
    { "source Nowhere", "", "Class Nowhere not found\n" },
    { "source 5", "", "Bad class handle 2000005\n" },
    { "asset", "", "assets takes free\n" },
    { "assets  ", "", "assets takes free\n" },
    { "assets all", "", "" },
};

TEST(ConsoleCommands, EachLineRunsTheFirstPatternItsWordMatches)
{
    // One world serves every line, while each line gets a fresh front-end and probe, so calls and
    // console start empty for each case.
    ScriptWorld world;
    for (const CommandCase& c : CASES) {
        SCOPED_TRACE(std::string("line \"") + c.line + "\"");
        RecordingFrontEnd frontEnd;
        CommandProbe probe;
        probe.attachSink(&frontEnd);
        probe.command(c.line);
        EXPECT_EQ(probe.calls, c.calls);
        EXPECT_EQ(frontEnd.console, c.console);
        probe.attachSink(nullptr);
    }
}

TEST(ConsoleCommands, TogglesReportTheirNewState)
{
    // The same probe and front-end last through the whole test, so each toggle starts from the
    // state the one before it left, and the console collects every report in order.
    ScriptWorld world;
    RecordingFrontEnd frontEnd;
    CommandProbe probe;
    probe.attachSink(&frontEnd);
    probe.command("opcodes");
    EXPECT_EQ(opcodeTracingEnabled, 1);
    probe.command("op");
    EXPECT_EQ(opcodeTracingEnabled, 0);
    EXPECT_EQ(probe.state, 0u); // the state word waits for the next trace or step
    probe.command("garbage trace");
    EXPECT_EQ(probe.state, uint32_t(DEBUG_GC_TRACE));
    probe.command("garbage"); // leaves the trace bit as it found it
    EXPECT_EQ(probe.state, uint32_t(DEBUG_GC_TRACE));
    probe.command("garbage trace");
    EXPECT_EQ(probe.state, 0u);
    probe.command("show loads");
    EXPECT_EQ(probe.showLoads, 1);
    EXPECT_TRUE(getShowAssetLoads());
    probe.command("show loads off");
    EXPECT_EQ(probe.showLoads, 0);
    EXPECT_FALSE(getShowAssetLoads());
    EXPECT_EQ(frontEnd.console,
        "Opcode tracing ON\nOpcode tracing OFF\nGarbage tracing ON\nGarbage tracing OFF\nShow loads ON\nShow loads OFF\n");
    EXPECT_EQ(probe.calls, "garbage traced");
    probe.attachSink(nullptr);
}

// A class can be named by its name, by a short number or by its full handle, and all three reach
// handle 2000001; the short number 1 becomes 2000001, as "source 5" reports 2000005 above.
TEST(ConsoleCommands, SourceNamesAClassToTheFrontEnd)
{
    DebuggedWorld d;
    d.world.load(".class Main\n.method boot()V script static\n  end\n", "Main");
    d.debugger.command("source Main");
    d.debugger.command("source 1");
    d.debugger.command("source 2000001");
    EXPECT_EQ(d.frontEnd.sources, (std::vector<int> { 2000001, 2000001, 2000001 }));
}

// A word matches when it has at least the characters before the star. Past the star only the
// word's own characters are compared, and a pattern without a star needs all of its characters.
// Case counts: "Step" fails against "s*tep".
TEST(ConsoleCommands, AbbreviationsCompareOnlyUpToTheStar)
{
    struct Match {
        const char* word;
        const char* pattern;
        bool matches;
    };
    const Match matches[] = {
        { "varxyz", "var*s", true }, { "va", "var*s", false }, { "showing", "show", true }, { "sho", "show", false },
        { "stop", "s*tep", true }, { "", "s*tep", false }, { "Step", "s*tep", false }, { "T", "T*RACE", true },
    };
    for (const Match& m : matches)
        EXPECT_EQ(CEngineDebugger::matchCommand(m.word, m.pattern), m.matches) << m.word << " / " << m.pattern;
}

}

// The debugger console: one line a command, its first word matched against the patterns below in
// order, each pattern abbreviable down to the part before its '*' (so "s" steps and "sta" dumps
// the stack; "source" and "timer" must be written whole).
#include "debugger/EngineDebugger.h"

#include <climits>
#include <cstring>
#include <string>

#include "engine/EngineState.h"
#include "foundation/Tokenizer.h"
#include "vm/ClassTable.h"
#include "vm/VeskoValue.h"
#include "vm/debug/DebugSink.h"

namespace {

// The largest int, the argument the assets command gives purge.
constexpr int ASSET_PURGE_ALL = 0x7FFFFFFF;

// Leading decimal digits, clamped to INT_MAX; 0 without digits.
int leadingDecimal(const std::string& word)
{
    // Held in a long long and checked after each digit, so value*10+9 cannot overflow; "12ab"
    // gives 12, "99999999999" gives INT_MAX, "-5" gives 0.
    long long value = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > INT_MAX)
            return INT_MAX;
    }
    return int(value);
}

// Bundles the debugger with the tokenizer already past the command word; each handler reads its
// own further words from it.
struct Console {
    CEngineDebugger& debugger;
    CTokenizer& words;

    void variables()
    {
        // The whole rest of the line is one expression; an empty rest dumps the active variables
        // instead.
        const std::string rest = words.rest();
        if (rest.empty()) {
            debugger.dumpActiveVariables(1);
            return;
        }
        // evaluate gives null when the expression fails, and then only "error!" is printed.
        if (CVeskoValue* value = debugger.evaluate(rest.c_str()))
            debugger.print("%s = %s\n", rest.c_str(), payloadText(value->type, value->payload).c_str());
        else
            debugger.print("error!\n");
    }

    // Empty: dump(-1); a number: dump(it); another word: nothing.
    template <typename Dump>
    void dumpByHandle(Dump dump)
    {
        // "obj 42" dumps object 42; a bare obj dumps with -1.
        const std::string word = words.nextToken();
        if (word.empty())
            dump(-1);
        else if (CTokenizer::isNumber(word))
            dump(CTokenizer::toInt(word));
    }

    void garbage()
    {
        const std::string word = words.nextToken();
        if (word.empty()) {
            // A bare garbage command always collects with tracing on, then turns tracing off again
            // only if it was off before, so the setting survives.
            const bool wasTracing = debugger.state & DEBUG_GC_TRACE;
            debugger.state |= DEBUG_GC_TRACE;
            debugger.collectGarbage(0);
            if (!wasTracing)
                debugger.state &= ~uint32_t(DEBUG_GC_TRACE);
        } else if (word == "trace") {
            // garbage trace flips the setting for later collections without collecting.
            debugger.state ^= DEBUG_GC_TRACE;
            debugger.print("Garbage tracing %s\n", (debugger.state & DEBUG_GC_TRACE) ? "ON" : "OFF");
        } else {
            debugger.print("Huh: %s\n", word.c_str());
        }
    }

    void source()
    {
        const std::string word = words.nextToken();
        if (word.empty()) {
            debugger.showCurrentLocation();
            return;
        }
        if (CTokenizer::isNumber(word)) {
            // A number below CLASS_HANDLE_BASE is taken as an offset: 5 names CLASS_HANDLE_BASE +
            // 5, while a full handle passes unchanged.
            int handle = CTokenizer::toInt(word);
            if (handle < CLASS_HANDLE_BASE)
                handle += CLASS_HANDLE_BASE;
            if (!isValidClassHandle(handle))
                debugger.print("Bad class handle %d\n", handle);
            else if (debugger.sink())
                debugger.sink()->showSource(handle);
            return;
        }
        // Otherwise the word is a class name; findClass gives 0 when no class has it.
        const int handle = debugger.findClass(word.c_str());
        if (handle == 0)
            debugger.print("Class %s not found\n", word.c_str());
        else if (debugger.sink())
            debugger.sink()->showSource(handle);
    }

    // show, dump and assets: the first word alone says which second words the command takes; a
    // second word it does not take does nothing.
    void show()
    {
        const std::string what = words.nextToken();
        if (what.empty()) {
            debugger.print("show takes loads [on|off], performance or mem [on|off]\n");
        } else if (what == "loads") {
            const std::string how = words.nextToken();
            // No word or on turns loads on; any other word, a typo included, turns them off.
            const bool on = how.empty() || how == "on";
            debugger.print(on ? "Show loads ON\n" : "Show loads OFF\n");
            debugger.setShowLoads(on ? 1 : 0);
        } else if (what == "performance") {
            CEngineState* engine = getEngineState();
            // Without an engine state the toggle is silently skipped.
            if (!engine)
                return;
            engine->performanceBar = !engine->performanceBar;
            debugger.print(engine->performanceBar ? "ON\n" : "OFF\n");
        } else if (what == "mem") {
            const std::string how = words.nextToken();
            // Only prints; no setting is changed here.
            debugger.print(how.empty() || how == "on" ? "Show memory ON\n" : "Show memory OFF\n");
        }
    }

    void dump()
    {
        const std::string what = words.nextToken();
        if (what.empty()) {
            debugger.print("dump takes mem\n");
        } else if (what == "mem") {
            // dump mem prints two separator lines and nothing between them.
            debugger.print("---------------------------------\n");
            debugger.print("---------------------------------\n");
        }
    }

    void assets()
    {
        const std::string what = words.nextToken();
        if (what.empty()) {
            debugger.print("assets takes free\n");
            return;
        }
        CEngineState* engine = getEngineState();
        // Any second word but free, or no engine state, does nothing.
        if (what != "free" || !engine)
            return;
        engine->lumpController.purge(ASSET_PURGE_ALL);
        // Read after the purge, and clamped to INT_MAX for the %d format.
        const uint64_t size = engine->lumpController.bytesCached;
        debugger.print("Total Asset Size = %d\n", size > uint64_t(INT_MAX) ? INT_MAX : int(size));
    }
};

using CommandAction = void (*)(Console& console);

struct ConsoleCommand {
    const char* pattern;
    CommandAction action;
};

// In matching order: the first pattern the word matches runs.
const ConsoleCommand COMMANDS[] = {
    { "var*s", [](Console& c) { c.variables(); } },
    { "arr*ry", [](Console& c) { c.debugger.dumpArrayInfo(-1); } },
    { "obj*ect", [](Console& c) { c.dumpByHandle([&](int h) { c.debugger.dumpObjectInfo(h); }); } },
    { "thr*eads", [](Console& c) { c.debugger.dumpThreads(); } },
    { "cla*ss", [](Console& c) { c.dumpByHandle([&](int h) { c.debugger.dumpClassInfo(h); }); } },
    { "garb*age", [](Console& c) { c.garbage(); } },
    { "sta*ck", [](Console& c) { c.debugger.dumpStack(); } },
    { "timer", [](Console& c) { c.debugger.setTimer(leadingDecimal(c.words.nextToken())); } },
    { "op*codes",
        [](Console& c) {
            // A process-wide flag; runControl consults it for trace and step.
            opcodeTracingEnabled = !opcodeTracingEnabled;
            c.debugger.print(opcodeTracingEnabled ? "Opcode tracing ON\n" : "Opcode tracing OFF\n");
        } },
    { "source", [](Console& c) { c.source(); } },
    { "show", [](Console& c) { c.show(); } },
    { "dump", [](Console& c) { c.dump(); } },
    { "asset*s", [](Console& c) { c.assets(); } },
    { "s*tep", [](Console& c) { c.debugger.runControl(RUN_STEP); } },
    { "t*race", [](Console& c) { c.debugger.runControl(RUN_TRACE); } },
    { "T*RACE", [](Console& c) { c.debugger.runControl(RUN_TRACE); } },
    { "r*un", [](Console& c) { c.debugger.runControl(RUN_CONTINUE); } },
    { "f*rame", [](Console& c) { c.debugger.runControl(RUN_FRAME); } },
    { "x*it", [](Console& c) { c.debugger.runControl(RUN_QUIT); } },
    { "exit", [](Console& c) { c.debugger.runControl(RUN_QUIT); } },
    { "quit", [](Console& c) { c.debugger.runControl(RUN_QUIT); } },
};

}

bool CEngineDebugger::matchCommand(const char* word, const char* pattern)
{
    // Only the pattern's part before '*' is compared, and only for its length, so the word must
    // start with that part and may go on with anything: "varX" matches var*s and "sourcefile"
    // matches source.
    const char* star = std::strchr(pattern, '*');
    const size_t length = star ? size_t(star - pattern) : std::strlen(pattern);
    return std::strncmp(word, pattern, length) == 0;
}

void CEngineDebugger::command(const char* text)
{
    CTokenizer words;
    // A null line is treated as empty and ignored.
    words.setText(text ? text : "");
    std::string word = words.nextToken();
    if (word.empty())
        return;
    // The backtick is a short form of step.
    if (word == "`")
        word = "step";
    Console console { *this, words };
    // Order decides between patterns: "stack" meets sta*ck before s*tep, while a bare "s" is too
    // short for sta and reaches s*tep; any word starting with s, t, r, f or x that no earlier
    // pattern claims, such as "sxyz", falls to the one-letter patterns.
    for (const ConsoleCommand& entry : COMMANDS) {
        if (matchCommand(word.c_str(), entry.pattern)) {
            entry.action(console);
            return;
        }
    }
    print("Unknown debug command\n");
}

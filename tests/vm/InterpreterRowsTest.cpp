// The plain loop runs the commonest rows inline; the debugger's loop runs every row through its
// handler. Each case runs both ways and must leave the same values and the same reports,
// including the cases the inline code hands to the handler: empty and full stacks, operand types
// the handlers report, locals outside the frame, stores the store rule looks at, elements out of
// bounds or of other sizes, division by 0 and -1. The cases with calls also run in the
// debugger's loop left to itself, whose stretches of the plain loop make calls at once and hand
// callees to the debugger's loop.
#include "support/MethodRunner.h"
#include "support/TestNatives.h"

#include "vm/FusedRowList.h"
#include "vm/InterpreterLoops.h"
#include "vm/VeskoStack.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
    std::vector<CVeskoValue> values;
    std::vector<std::string> errors;
    int depth;
};

// The plain loop; the debugger's loop with every row through its handler; the debugger's loop left
// to itself, running stretches of the plain loop that hand it a callee now and then.
enum Loop { PLAIN, HANDLERS, WATCHED };

Outcome runOnce(const std::string& locals, const std::string& body, Loop loop, const std::string& declarations = "",
    const std::string& otherClasses = "")
{
    MethodRunner runner;
    runner.otherClasses = otherClasses;
    if (loop != PLAIN)
        runner.world.attachDebugger();
    debugLoopWatchesEveryInstruction = loop == HANDLERS;
    MethodOutcome outcome = runner.run(declarations, locals, body);
    debugLoopWatchesEveryInstruction = false;
    // Array and object handles differ from run to run.
    static const std::regex arrayHandle("4[0-9]{6}");
    static const std::regex objectHandle("3[0-9]{6}");
    for (std::string& error : outcome.errors)
        error = std::regex_replace(std::regex_replace(withCodeOffsets(error), arrayHandle, "<array>"), objectHandle,
            "<object>");
    for (CVeskoValue& value : outcome.values)
        if (value.payload > 4000000 && value.payload < 4001000)
            value.payload = 4000000;
    return { outcome.values, outcome.errors, vmDefaultStack.depth() };
}

// Runs the method each way: the loops must leave the same values (at least leastValues of them),
// the same reports and the same stack depth.
void expectLoopsAgree(const std::string& locals, const std::string& body, const std::string& declarations,
    size_t leastValues, const std::string& otherClasses = "")
{
    Outcome inlineRun = runOnce(locals, body, PLAIN, declarations, otherClasses);
    EXPECT_GE(inlineRun.values.size(), leastValues);
    for (Loop loop : { HANDLERS, WATCHED }) {
        SCOPED_TRACE(loop == HANDLERS ? "through the handlers" : "watched");
        Outcome otherRun = runOnce(locals, body, loop, declarations, otherClasses);
        EXPECT_EQ(inlineRun.values, otherRun.values);
        EXPECT_EQ(inlineRun.errors, otherRun.errors);
        EXPECT_EQ(inlineRun.depth, otherRun.depth);
    }
}

TEST(InterpreterRows, InlineRowsDoWhatTheirHandlersDo)
{
    struct Case {
        const char* locals;
        const char* body;
    };
    std::string fill;
    for (int i = 0; i < 997; ++i)
        fill += "push_int8 1|";
    const std::string full = fill + "push_int8 2|push_int32 3|push_float 1.0|dup|push_local 0|syscall 990001";
    const Case cases[] = {
        { "", "push_int8 200|push_int32 -5|add_int|syscall 990001|push_int8 3|push_int8 5|sub_int|syscall 990001" },
        { "", "push_int32 0x7FFFFFFF|push_int8 1|add_int|push_int32 -65536|mul_int|syscall 990001" },
        { "", "push_int32 -1|push_int8 1|lt_int|syscall 990001|push_int32 -1|push_int8 1|gt_int|syscall 990001|"
              "push_int8 4|push_int8 4|leq_int|syscall 990001|push_int8 4|push_int8 5|geq_int|syscall 990001|"
              "push_int8 4|push_int8 4|eq_int|syscall 990001|push_int8 4|push_int8 4|neq_int|syscall 990001" },
        { "", "push_int8 7|push_int8 0|mod|syscall 990001|push_int32 -7|push_int8 3|mod|syscall 990001|"
              "push_int32 0x80000000|push_int32 -1|mod|syscall 990001" },
        { "", "push_int8 6|push_int8 3|band|syscall 990001|push_int8 6|push_int8 3|bor|syscall 990001|"
              "push_int8 1|push_int8 33|lshf_int|syscall 990001|push_int32 -16|push_int8 2|rshf_int|syscall 990001" },
        { "", "push_float 1.5|push_int8 1|band|syscall 990001|push_local 0|push_int8 1|lshf_int|syscall 990001" },
        { "", "push_float 1.5|push_float 2.25|add_float|syscall 990001|push_float 1.5|push_float 2.25|sub_float|"
              "syscall 990001|push_float 1.5|push_float -2|mul_float|syscall 990001|push_float nan|syscall 990001" },
        // NaN operands: the first one comes out, quieted
        { "", "push_int8 10|neg_int|push_int8 1|neg_int|add_float|syscall 990001|push_int8 1|neg_int|push_int8 10|"
              "neg_int|mul_float|syscall 990001|push_float 2.0|push_int32 0x7F800001|sub_float|syscall 990001" },
        { "", "push_int8 7|push_int8 2|div_int|syscall 990001|push_int32 -7|push_int8 0|div_int|syscall 990001|"
              "push_int32 0x80000000|push_int32 -1|div_int|syscall 990001|push_float 1.5|push_int8 3|div_int|"
              "syscall 990001" },
        // divisors 0, -0 and NaN count as 1; a NaN dividend comes out quieted
        { "", "push_float 7.5|push_float 2.5|div_float|syscall 990001|push_float 7.5|push_float 0|div_float|"
              "syscall 990001|push_float 7.5|push_float -0.0|div_float|syscall 990001|push_float 1|"
              "push_int32 0x7FC00001|div_float|syscall 990001|push_int32 0x7F800001|push_float 2|div_float|"
              "syscall 990001|push_float inf|push_float inf|div_float|syscall 990001" },
        // conversions and negation take any operand
        { "", "push_int32 -7|itof|syscall 990001|push_int32 0x7FFFFFFF|itof|syscall 990001|push_float 1.5|itof|"
              "syscall 990001|push_float -2.75|ftoi|syscall 990001|push_float 3e9|ftoi|syscall 990001|"
              "push_float nan|ftoi|syscall 990001|push_int8 5|ftoi|syscall 990001|push_float 1.5|neg_float|"
              "syscall 990001|push_int8 0|neg_float|syscall 990001" },
        // an empty stack under every inline row
        { "", "div_int|syscall 990001|div_float|syscall 990001|itof|syscall 990001|ftoi|syscall 990001|"
              "neg_float|syscall 990001" },
        { "", "add_int|syscall 990001" },
        { "", "push_int8 1|sub_int|syscall 990001" },
        { "", "band|syscall 990001|add_float|syscall 990001|mod|syscall 990001" },
        { "", "dup|syscall 990001|pop|pop_local 1" },
        { "", "if_eq next|next:|push_int8 1|syscall 990001" },
        { "", "iftop_neq next|next:|push_int8 1|syscall 990001" },
        // a full stack
        { "", full.c_str() },
        // locals
        { "INT32 FLOAT", "push_int8 5|pop_local 1|push_local 1|syscall 990001|push_int8 5|pop_local 2|push_local 2|"
                         "syscall 990001|push_float 2.5|pop_local 2|push_local 2|syscall 990001" },
        { "INT32", "push_local 2|syscall 990001|push_int8 1|pop_local 2|push_local 0x20000|syscall 990001|"
                   "syscall 990001" },
        { "NONE", "push_int8 1|pop_local 1|push_local 1|syscall 990001" },
        { "ANY", "push_float 1.0|pop_local 1|push_local 1|syscall 990001" },
        // elements of a local's array
        { "INT32[] FLOAT[] CHAR[]",
          "push_int8 3|push_local 1|dim[]|pop_local 1|push_int8 7|push_int8 2|pop_local[] 1|push_int8 2|"
          "push_local[] 1|syscall 990001|push_int8 9|push_int8 4|pop_local[] 1|push_int8 0|push_local[] 1|"
          "syscall 990001|push_float 1.5|push_int8 1|pop_local[] 1|push_int8 1|push_local[] 1|syscall 990001|"
          "push_int8 1|pop_local[] 1|push_int8 1|push_local[] 0x10001|syscall 990001" },
        { "INT32[] FLOAT[] CHAR[]",
          "push_int8 2|push_local 2|dim[]|pop_local 2|push_float 2.5|push_int8 1|pop_local[] 2|push_int8 1|"
          "push_local[] 2|syscall 990001|push_string \"ab\"|pop_local 3|push_int8 2|push_local[] 3|syscall 990001|"
          "push_int8 1|push_local[] 1|syscall 990001|push_int8 1|push_local[] 0|syscall 990001" },
        // jumps taken and not taken (the class loader refuses targets outside the code)
        { "", "push_int8 0|if_eq a|push_int8 1|if_eq b|a:|push_int8 9|syscall 990001|b:|push_int8 2|syscall 990001" },
        { "", "push_int8 0|iftop_eq a|iftop_neq b|a:|push_int8 3|syscall 990001|b:|syscall 990001" },
        { "", "push_int8 1|if_neq a|jump b|a:|push_int8 4|syscall 990001|b:|push_int8 5|syscall 990001" },
        { "INT32", "push_int8 3|pop_local 1|top:|push_local 1|push_int8 1|sub_int|dup|pop_local 1|push_local 1|"
                   "syscall 990001|if_eq top" },
        // the last bytes of the code: a push_int8 whose operand is the closing end byte, so the pc
        // then runs off the code
        { "", "push_int8 1|syscall 990001|push_int8 2|.byte 6" },
    };
    for (const Case& c : cases) {
        Outcome inlineRun = runOnce(c.locals, c.body, PLAIN);
        Outcome handlerRun = runOnce(c.locals, c.body, HANDLERS);
        const std::string shown = std::string(c.body).substr(0, 120);
        EXPECT_EQ(inlineRun.values, handlerRun.values) << shown;
        EXPECT_EQ(inlineRun.errors, handlerRun.errors) << shown;
        EXPECT_EQ(inlineRun.depth, handlerRun.depth) << shown;
    }
}

// Generated programs of the inline rows and their neighbours, with operands that hit the cases the
// inline code hands on: both loops must agree on every one.
TEST(InterpreterRows, GeneratedProgramsRunAlikeInBothLoops)
{
    const char* const rows[] = { "add_int", "sub_int", "mul_int", "lt_int", "gt_int", "leq_int", "geq_int", "eq_int",
        "neq_int", "mod", "band", "bor", "lshf_int", "rshf_int", "add_float", "sub_float", "mul_float", "div_int",
        "div_float", "ftoi", "dup", "pop", "syscall 990001" };
    std::mt19937 random(20261212);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int program = 0; program < 150; ++program) {
        std::string body = "push_int8 4|push_local 1|dim[]|pop_local 1|";
        int labels = 0;
        for (int step = 0; step < 40; ++step) {
            switch (pick(10)) {
            case 0:
                body += "push_int8 " + std::to_string(pick(256)) + "|";
                break;
            case 1:
                body += "push_int32 " + std::to_string(static_cast<int32_t>(random())) + "|";
                break;
            case 2:
                body += "push_float " + std::to_string(pick(2000) / 16.0 - 60) + "|";
                break;
            case 3: {
                // Local 1's array handle differs from run to run: arithmetic on it would too.
                const int readable[] = { 0, 2, 3, 4, 5 };
                body += "push_local " + std::to_string(readable[pick(5)]) + "|";
                break;
            }
            case 4:
                body += "pop_local " + std::to_string(pick(6)) + "|";
                break;
            case 5:
                body += std::string(pick(2) ? "push_local[] " : "pop_local[] ") + std::to_string(pick(3)) + "|";
                break;
            case 6: {
                const char* const jumps[] = { "if_eq", "if_neq", "iftop_eq", "iftop_neq", "jump" };
                body += std::string(jumps[pick(5)]) + " L" + std::to_string(labels) + "|push_int8 1|L" +
                    std::to_string(labels) + ":|";
                ++labels;
                break;
            }
            default:
                body += std::string(rows[pick(std::size(rows))]) + "|";
            }
        }
        body += "push_local 2|syscall 990001|push_local 3|syscall 990001|push_local 4|syscall 990001";
        const char* const locals = "INT32[] FLOAT INT32 ANY";
        Outcome inlineRun = runOnce(locals, body, PLAIN);
        Outcome handlerRun = runOnce(locals, body, HANDLERS);
        ASSERT_EQ(inlineRun.values, handlerRun.values) << body;
        ASSERT_EQ(inlineRun.errors, handlerRun.errors) << body;
        ASSERT_EQ(inlineRun.depth, handlerRun.depth) << body;
    }
}

// The runs of instructions the plain loop executes as one row, each as its rows' names.
std::vector<std::vector<std::string>> fusedRuns()
{
    std::vector<std::vector<std::string>> runs;
#define ROWS_TEXT(...) #__VA_ARGS__
#define RUN_TEXT(name, ...) ROWS_TEXT(__VA_ARGS__),
    const char* const texts[] = { VESKO_FUSED_ROW_LIST(RUN_TEXT) };
#undef RUN_TEXT
#undef ROWS_TEXT
    for (const char* text : texts) {
        std::vector<std::string> rows;
        std::stringstream list(text);
        std::string row;
        while (std::getline(list, row, ',')) {
            row.erase(0, row.find_first_not_of(' '));
            rows.push_back(row);
        }
        runs.push_back(rows);
    }
    return runs;
}

// Generated programs made of the fused runs, with operands that make each of their checks fail
// now and then: locals outside the frame or of another type than the value stored, operands of
// the wrong type for the bit rows, a stack that is empty or nearly full, jumps into the middle of
// a run, calls without their argument or receiver. Both loops must agree on every one.
TEST(InterpreterRows, FusedRunsDoWhatTheirRowsDo)
{
    const std::vector<std::vector<std::string>> runs = fusedRuns();
    ASSERT_GT(runs.size(), 100u);
    std::mt19937 random(1212);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string nearlyFull;
    for (int i = 0; i < 994; ++i)
        nearlyFull += "push_int8 1|";
    for (int program = 0; program < 400; ++program) {
        std::string body = "push_int8 4|push_local 1|dim[]|pop_local 1|push_int8 3|pop_local 2|push_float 0.5|pop_local 3|";
        if (program % 8 == 7)
            body += nearlyFull;
        int labels = 0;
        std::vector<std::string> pending; // labels still to be placed, always ahead of their jumps
        // The runs that end the method come last, after the locals are recorded.
        for (int piece = 0; piece < 13; ++piece) {
            const bool last = piece == 12;
            if (last) {
                for (const std::string& label : pending)
                    body += label + ":|";
                pending.clear();
                body += "push_local 2|syscall 990001|push_local 3|syscall 990001|push_local 4|syscall 990001|"
                        "push_local 5|syscall 990001|";
            }
            const std::vector<std::string>* chosen;
            do
                chosen = &runs[static_cast<size_t>(pick(static_cast<int>(runs.size())))];
            while ((chosen->back() == "return") != last);
            for (const std::string& row : *chosen) {
                if (!pending.empty() && pick(6) == 0) {
                    body += pending.back() + ":|";
                    pending.pop_back();
                }
                // Local 1 holds the array: its handle differs between the loops' runs, so only the
                // element rows name it.
                if (row == "push_local" || row == "pop_local")
                    body += row + " " + std::to_string(std::vector<int> { 0, 2, 3, 4, 5, 6 }[static_cast<size_t>(pick(6))]) + "|";
                else if (row == "push_local1" || row == "pop_local1")
                    body += std::string(row == "push_local1" ? "push_local[] " : "pop_local[] ") + std::to_string(pick(3)) + "|";
                else if (row == "push_int8")
                    body += "push_int8 " + std::to_string(pick(4) == 0 ? pick(256) : pick(4)) + "|";
                else if (row == "push_int32")
                    body += "push_int32 " + std::to_string(pick(2) ? static_cast<int32_t>(random()) : pick(5) - 2) + "|";
                else if (row == "push_float")
                    body += "push_float " + std::to_string(pick(64) / 8.0 - 4) + "|";
                else if (row == "pop_me")
                    body += "pop_me m|";
                else if (row == "call_static")
                    body += "call_static next(I)I|";
                else if (row == "call_me" || row == "call_method")
                    body += row + " same(I)I|";
                else if (row.rfind("if", 0) == 0) {
                    const std::string label = "L" + std::to_string(labels++);
                    body += row + " " + label + "|";
                    pending.push_back(label);
                } else
                    body += row + "|";
            }
            if (pick(5) == 0 && !last)
                body += "syscall 990001|";
            if (pick(7) == 0 && !last)
                body += "pop|";
        }
        const char* const locals = "INT32[] INT32 FLOAT ANY NONE";
        const char* const declarations = ".member m INT32 0\n"
                                         ".method next(I)I static\n.locals INT32\n.args 1\n"
                                         "  push_local 1\n  push_int8 1\n  add_int\n  return\n"
                                         ".method same(I)I\n.locals INT32\n.args 1\n  push_local 1\n  return\n";
        Outcome inlineRun = runOnce(locals, body, PLAIN, declarations);
        Outcome handlerRun = runOnce(locals, body, HANDLERS, declarations);
        ASSERT_EQ(inlineRun.values, handlerRun.values) << body.substr(body.size() > 3000 ? body.size() - 3000 : 0);
        ASSERT_EQ(inlineRun.errors, handlerRun.errors) << body.substr(body.size() > 3000 ? body.size() - 3000 : 0);
        ASSERT_EQ(inlineRun.depth, handlerRun.depth) << body.substr(body.size() > 3000 ? body.size() - 3000 : 0);
    }
}

// Members of the running method's object: the first access resolves the ref (the handler), later
// ones run inline; stores of another type, static members, multi-word operands, a static caller
// and a deleted object are the handler's.
TEST(InterpreterRows, MemberRowsOfTheCurrentObjectDoWhatTheirHandlersDo)
{
    const std::string declarations = ".member a INT32 4\n.member f FLOAT 0\n.member k INT32 6 static\n"
                                     ".method work()V\n"
                                     "  push_int8 3\n"
                                     "top:\n"
                                     "  push_me a\n  push_int8 2\n  add_int\n  pop_me a\n"
                                     "  push_me a\n  syscall 990001\n"
                                     "  push_float 1.5\n  pop_me f\n  push_me f\n  syscall 990001\n"
                                     "  push_float 2.5\n  pop_me a\n  push_int8 1\n  pop_me f\n"
                                     "  push_me a\n  syscall 990001\n  push_me f\n  syscall 990001\n"
                                     "  push_me k\n  syscall 990001\n  push_int8 8\n  pop_me k\n"
                                     "  push_me 0x20001\n  syscall 990001\n  syscall 990001\n"
                                     "  push_int8 1\n  sub_int\n  iftop_eq top\n"
                                     "  push_local 0\n  delete\n  push_me a\n  syscall 990001\n  push_int8 1\n  pop_me a\n"
                                     "  return\n";
    const char* const body = "new Case1|call_method work()V|push_me a|syscall 990001|push_int8 1|pop_me a";
    expectLoopsAgree("", body, declarations, 16);
}

// Calls of the running class's methods: the plain loop runs the callee in place of its caller,
// the debugger's loop through the call handlers, one interpreter loop inside the other. Both must
// give the same values and reports: recursion, arguments bound by the binding rule, object methods
// and their members, a null receiver, a callee that yields, nesting to the limit.
TEST(InterpreterRows, CallsRunInPlaceOfTheirCallerAsThroughTheHandlers)
{
    const std::string declarations = ".member total INT32 0\n"
                                     ".method fib(I)I static\n.locals INT32\n.args 1\n"
                                     "  push_local 1\n  push_int8 2\n  lt_int\n  if_eq small\n"
                                     "  push_local 1\n  push_int8 1\n  sub_int\n  call_static fib(I)I\n"
                                     "  push_local 1\n  push_int8 2\n  sub_int\n  call_static fib(I)I\n"
                                     "  add_int\n  return\nsmall:\n  push_local 1\n  return\n"
                                     ".method mix(IF)F static\n.locals INT32 FLOAT\n.args 2\n"
                                     "  push_local 1\n  syscall 990001\n  push_local 2\n  return\n"
                                     ".method add(I)V\n.locals INT32\n.args 1\n"
                                     "  push_me total\n  push_local 1\n  add_int\n  pop_me total\n  return\n"
                                     ".method twice(I)I\n.locals INT32\n.args 1\n"
                                     "  push_local 1\n  call_me add(I)V\n  push_local 1\n  call_me add(I)V\n"
                                     "  push_me total\n  return\n"
                                     ".method pause()I static\n  push_int8 7\n  breakhere\n  push_int8 8\n  return\n"
                                     ".method deep(I)I static\n.locals INT32\n.args 1\n"
                                     "  push_local 1\n  push_int8 1\n  add_int\n  call_static deep(I)I\n  return\n";
    const char* const body =
        "push_int8 15|call_static fib(I)I|syscall 990001|"
        "push_int8 3|push_float 2.5|call_static mix(IF)F|syscall 990001|"
        "push_float 1.5|push_int8 4|call_static mix(IF)F|syscall 990001|"
        "push_int8 6|call_static mix(IF)F|syscall 990001|"
        "new Case1|dup|pop_local 1|push_int8 5|swap|call_method twice(I)I|syscall 990001|"
        "push_int8 2|push_local 1|call_method add(I)V|push_local 1|push_member Case1.total|syscall 990001|"
        "push_int8 1|push_int8 0|call_method add(I)V|"
        "call_static pause()I|syscall 990001|"
        "push_int8 0|call_static deep(I)I|syscall 990001|push_int8 10|syscall 990001";
    expectLoopsAgree("OBJECT", body, declarations, 10);
}

// Calls of methods of other classes: after the handler has made a call of a ref once, the plain
// loop runs the same ref's calls on a target of the same class in place of their caller. Each call
// site here sees receivers of changing classes (A and B with methods of the same name, C inheriting
// A's body), and the receiver of A is deleted halfway; a static call of another class runs beside
// them. Both loops must give the same values and reports.
TEST(InterpreterRows, CallsOfOtherClassesRunInPlaceOfTheirCallerAsThroughTheHandlers)
{
    const std::string classes = ".class A\n.member total INT32 0\n"
                                ".method add(I)V\n.locals INT32\n.args 1\n"
                                "  push_me total\n  push_local 1\n  add_int\n  pop_me total\n  return\n"
                                ".method plus(I)I\n.locals INT32\n.args 1\n"
                                "  push_local 1\n  push_int8 1\n  add_int\n  return\n"
                                ".method twice(I)I static\n.locals INT32\n.args 1\n"
                                "  push_local 1\n  push_local 1\n  add_int\n  return\n"
                                ".class B\n.member total INT32 0\n"
                                ".method add(I)V\n.locals INT32\n.args 1\n"
                                "  push_me total\n  push_local 1\n  add_int\n  push_int8 100\n  add_int\n"
                                "  pop_me total\n  return\n"
                                ".class C\n.parent A\n.inherit plus(I)I\n";
    const char* const body =
        "new A|pop_local 1|new B|pop_local 2|new C|pop_local 3|push_int8 9|pop_local 4|"
        "top:|push_local 4|push_int8 2|mod|if_eq odd|push_local 1|jump add|odd:|push_local 2|"
        "add:|push_int8 5|swap|call_method A.add(I)V|"
        "push_local 4|push_int8 3|mod|if_eq notA|push_local 1|jump plus|notA:|push_local 3|"
        "plus:|push_local 4|swap|call_method A.plus(I)I|syscall 990001|"
        "push_local 4|call_static A.twice(I)I|syscall 990001|"
        "push_local 4|push_int8 4|eq_int|if_neq keep|push_local 1|delete|keep:|"
        "push_local 4|push_int8 1|sub_int|dup|pop_local 4|if_eq top|"
        "push_local 2|push_member B.total|syscall 990001|push_local 3|push_int8 7|swap|call_method A.plus(I)I|"
        "syscall 990001";
    expectLoopsAgree("OBJECT OBJECT OBJECT INT32", body, "", 19, classes);
}

}

// The loader's proof of each method's flow (MethodProof.h): which methods it proves, the dispatch
// rows their code gets, and that a method it does not prove still runs as it always has, checked,
// with the "Code ptr" report where its pc leaves the code. Every case runs in the plain loop, in
// the debug loop with every instruction through its handler, and in the debug loop left to
// itself (stretches of the plain loop on its watched copies): all three must agree. Jumps outside
// the code or into an operand never get this far: the loader refuses their class
// (ClassLoaderTest).
#include "support/MethodRunner.h"
#include "support/ScriptWorld.h"
#include "support/TestNatives.h"

#include "vm/ClassTable.h"
#include "vm/DispatchCode.h"
#include "vm/InterpreterLoops.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    // The methods of class Proof (run()V is started), one line per '|'.
    const char* methods;
    // Whether each code entry's method is proven, in entry order.
    std::vector<bool> proven;
    std::vector<int32_t> recorded;
    std::vector<std::string> errors;
};

const Case CASES[] = {
    { "straight to its end", ".method run()V script static|push_int8 1|syscall 990001|end", { true }, { 1 }, {} },
    { "ends with return", ".method run()V script static|push_int8 2|syscall 990001|return", { true }, { 2 }, {} },
    { "a counted loop",
        ".method run()V script static|.locals INT32|push_int8 3|pop_local 1|top:|push_local 1|syscall 990001|"
        "push_local 1|push_int8 1|sub_int|dup|pop_local 1|if_eq top|end",
        { true }, { 3, 2, 1 }, {} },
    { "ends with a jump back to its end",
        ".method run()V script static|jump body|out:|end|body:|push_int8 4|dup|syscall 990001|iftop_neq out|jump out",
        { true }, { 4 }, {} },
    { "an unassigned byte", ".method run()V script static|.byte 22|push_int8 5|syscall 990001|end", { true }, { 5 },
        { "Illegal opcode" } },
    { "two entries at one offset",
        ".ref method run()V script static data=1|.codeentry 0 0|.localdata 0 0|.method again()V script static|"
        "push_int8 6|syscall 990001|end",
        { true, true }, { 6 }, {} },
    { "calls a proven method",
        ".method twice(I)I static|.locals INT32|.args 1|push_local 1|push_local 1|add_int|return|"
        ".method run()V script static|push_int8 7|call_static twice(I)I|syscall 990001|end",
        { true, true }, { 14 }, {} },
    // Not proven, run checked. The assembler refuses a method written in instructions alone that can
    // run on past its end, or that has no code of its own: such methods have a raw part.
    { "falls off the end of the code", ".method run()V script static|.byte 6 8 ; push_int8 8|syscall 990001",
        { false }, { 8 }, { "Code ptr +7 out of range (+0..+7)" } },
    { "an operand that is the code's last byte", ".method run()V script static|push_int8 9|syscall 990001|.byte 6|end",
        { false }, { 9 }, { "Code ptr +9 out of range (+0..+9)" } },
    { "a conditional jump last", ".method run()V script static|top:|.byte 6 0 ; push_int8 0|if_eq top",
        { false }, {}, { "Code ptr +7 out of range (+0..+7)" } },
    { "falls into the next method",
        ".method run()V script static|.byte 6 10 ; push_int8 10|syscall 990001|.method next()V script static|"
        "push_int8 11|syscall 990001|end",
        { false, true }, { 10, 11 }, {} },
    { "jumps into the next method",
        ".method run()V script static|push_int8 12|syscall 990001|jump 13 ; to push_int8 14|end|"
        ".method next()V script static|push_int8 13|syscall 990001|push_int8 14|syscall 990001|end",
        { false, true }, { 12, 14 }, {} },
    { "jumps back into the method before it",
        ".method first()V script static|push_int8 15|syscall 990001|push_int8 16|syscall 990001|end|"
        ".method run()V script static|jump -8 ; to push_int8 16",
        { true, false }, { 16 }, {} },
    { "calls a method that is not proven",
        ".method run()V script static|call_static last()V|push_int8 17|syscall 990001|end|"
        ".method last()V static|.byte 6 18 ; push_int8 18|syscall 990001",
        { true, false }, { 18, 17 }, { "Code ptr +20 out of range (+0..+20)" } },
};

// The plain loop; the debug loop with every instruction through its handler; the debug loop left
// to itself.
enum Loop { PLAIN, HANDLERS, WATCHED };

struct Outcome {
    std::vector<int32_t> recorded;
    std::vector<std::string> errors;
};

Outcome runIn(Loop loop, const std::string& text)
{
    ScriptWorld world;
    registerTestNatives();
    if (loop != PLAIN)
        world.attachDebugger();
    world.load(text, "Proof");
    recordedValues.clear();
    vmDefaultStack.clear();
    debugLoopWatchesEveryInstruction = loop == HANDLERS;
    world.start("Proof", "run()V");
    debugLoopWatchesEveryInstruction = false;
    Outcome outcome { recordedInts(), {} };
    for (const std::string& error : world.errors())
        outcome.errors.push_back(withCodeOffsets(error));
    return outcome;
}

// Whether each code entry's method is proven, in entry order: its body lies in the class and its
// first byte is a proven instruction start.
std::vector<bool> provenEntries(const CVeskoClass& cls)
{
    std::vector<bool> proven;
    for (int i = 1; i <= cls.CodeCount; ++i) {
        const CodeEntry& entry = cls.CodeEntries[static_cast<size_t>(i)];
        proven.push_back(entry.typesOffset != -1 && cls.provenInstructions[static_cast<size_t>(entry.codeOffset)]);
    }
    return proven;
}

std::string classText(const Case& c)
{
    std::string text = std::string(".class Proof\n") + c.methods + "\n";
    for (char& ch : text)
        if (ch == '|')
            ch = '\n';
    return text;
}

TEST(MethodProof, TheLoaderProvesMethodsWhoseFlowStaysInside)
{
    for (const Case& c : CASES) {
        ScriptWorld world;
        CVeskoClass* cls = classOfHandle(world.load(classText(c), "Proof"));
        ASSERT_NE(cls, nullptr) << c.name;
        ASSERT_EQ(cls->provenInstructions.size(), cls->code.size()) << c.name;
        EXPECT_EQ(provenEntries(*cls), c.proven) << c.name;
    }
}

// At an instruction start of a proven method the dispatch copy holds the opcode or a fused row;
// every other byte, and the code's end, the checked row.
TEST(MethodProof, OnlyProvenInstructionStartsDispatchUnchecked)
{
    for (const Case& c : CASES) {
        ScriptWorld world;
        CVeskoClass* cls = classOfHandle(world.load(classText(c), "Proof"));
        ASSERT_NE(cls, nullptr) << c.name;
        const uint16_t* rows = dispatchCodeOf(cls);
        ASSERT_EQ(cls->provenInstructions.size(), cls->code.size()) << c.name;
        for (size_t offset = 0; offset < cls->code.size(); ++offset)
            EXPECT_EQ(rows[offset] == DISPATCH_CHECKED_FETCH, !cls->provenInstructions[offset])
                << c.name << " at " << offset;
        EXPECT_EQ(rows[cls->codeSize], DISPATCH_CHECKED_FETCH) << c.name;
        const std::vector<bool> proven = provenEntries(*cls);
        for (int i = 1; i <= cls->CodeCount; ++i)
            EXPECT_EQ(rows[cls->CodeEntries[static_cast<size_t>(i)].codeOffset] != DISPATCH_CHECKED_FETCH,
                proven[static_cast<size_t>(i - 1)])
                << c.name << " entry " << i;
    }
}

TEST(MethodProof, ProvenAndCheckedMethodsRunAsInEveryLoop)
{
    for (const Case& c : CASES) {
        const std::string text = classText(c);
        const Outcome plain = runIn(PLAIN, text);
        EXPECT_EQ(plain.recorded, c.recorded) << c.name;
        EXPECT_EQ(plain.errors, c.errors) << c.name;
        for (Loop loop : { HANDLERS, WATCHED }) {
            const Outcome other = runIn(loop, text);
            EXPECT_EQ(other.recorded, plain.recorded) << c.name << (loop == HANDLERS ? " through the handlers" : " watched");
            EXPECT_EQ(other.errors, plain.errors) << c.name << (loop == HANDLERS ? " through the handlers" : " watched");
        }
    }
}

// A native call of a proven method is rewritten into its fast form; a rewrite that would change a
// proven instruction's width or flow is refused.
TEST(MethodProof, RewritesKeepTheProof)
{
    ScriptWorld world;
    registerTestNatives();
    CVeskoClass* cls = classOfHandle(world.load(".class Proof\n.method run()V script static\n  push_int32 1\n"
                                                "  syscall 990001\n  end\n",
        "Proof"));
    ASSERT_NE(cls, nullptr);
    world.start("Proof", "run()V");
    EXPECT_EQ(cls->code[5], 182);
    EXPECT_EQ(dispatchCodeOf(cls)[5], 182);
    EXPECT_FALSE(cls->rewriteInstruction(0, 2, 0));   // a jump
    EXPECT_FALSE(cls->rewriteInstruction(0, 4, 0));   // an end
    EXPECT_FALSE(cls->rewriteInstruction(5, 6, 0));   // another width
    EXPECT_TRUE(cls->rewriteInstruction(0, 7, 2));    // push_int32 2
    recordedValues.clear();
    world.start("Proof", "run()V");
    EXPECT_EQ(recordedInts(), std::vector<int32_t> { 2 });
    EXPECT_EQ(world.errors(), std::vector<std::string> {});
}

}

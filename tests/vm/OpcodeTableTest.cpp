// The opcode table: it agrees with the assembler's own table row by row, every printer writes
// its golden trace text, and the table's edge cases (unassigned bytes and bytes outside the
// table, zero-extended push_int8, printers near the end of the code).
#include "support/ScriptWorld.h"

#include "assembler/AsmOpcodeTable.h"
#include "vm/Interpreter.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/OpcodeTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// The mnemonic part of a trace text: everything before an operand conversion.
std::string mnemonicOf(const std::string& text)
{
    // Each marker is tried in turn and the text is cut at the first place it appears, so a text
    // such as "push_me @%d" cuts at index 7 and gives "push_me".
    for (const char* operand : { " %", " @%", " #%" }) {
        size_t at = text.find(operand);
        if (at != std::string::npos)
            return text.substr(0, at);
    }
    // With no operand conversion the whole text is the mnemonic, as for rows like "nop" or
    // "add_int".
    return text;
}

// All 256 byte values are walked, so a byte assigned in only one of the two tables is caught as
// well as a row whose name or width differs.
TEST(OpcodeTable, AgreesWithTheAssemblerTable)
{
    int assigned = 0;
    for (int opcode = 0; opcode < 256; ++opcode) {
        const AsmOpcode* row = asmOpcodeByByte(opcode);
        const char* text = opcodeTraceText(opcode);
        // Asserted rather than expected, because once only one side has a row, the comparisons
        // below would dereference a null pointer.
        ASSERT_EQ(row != nullptr, text != nullptr) << "opcode " << opcode;
        if (!row) {
            // A byte the assembler never emits must dispatch to the illegal-opcode handler and
            // consume no operand bytes.
            EXPECT_EQ(vmOpcodeTable[opcode].handler, &op_illegal_opcode) << opcode;
            EXPECT_EQ(vmOperandWidth[opcode], 0) << opcode;
            continue;
        }
        ++assigned;
        // Byte 176 is the one row whose VM text does not start with the assembler's mnemonic; its
        // golden trace, like that of 177, reads "gotothread".
        std::string expected = opcode == 176 ? "gotothread" : std::string(row->mnemonic);
        EXPECT_EQ(mnemonicOf(text), expected) << "opcode " << opcode;
        // Equal widths keep the assembler and the interpreter stepping over the same number of
        // operand bytes after this opcode.
        EXPECT_EQ(vmOperandWidth[opcode], asmOperandWidth(row->operand)) << "opcode " << opcode;
    }
    // 186 is also the size of kGoldenTraces, so every assigned byte has a golden text.
    EXPECT_EQ(assigned, 186);
    // The assembler's own count must agree with the walk, tying both tables to the same set of
    // bytes.
    EXPECT_EQ(assigned, asmAssignedOpcodeCount());
}

// The trace text of every assigned opcode followed by the bytes C8 00 C0 3F: the i32 1069547720,
// the byte 200 and the float 1.5000238...; a row whose handler reads no operand still shows the
// word after its opcode byte.
const std::map<int, std::string> kGoldenTraces = {
    { 0, "nop" },
    { 1, "breakhere" },
    { 2, "jump 1069547720" },
    { 3, "debugprint" },
    { 4, "end" },
    { 5, "return" },
    { 6, "push_int8 #200" },
    { 7, "push_int32 #1069547720" },
    { 8, "push_local 1069547720" },
    { 9, "push_me @1069547720" },
    { 10, "push_member @1069547720" },
    { 11, "push_static_me @1069547720" },
    { 12, "push_static @1069547720" },
    { 13, "pop" },
    { 14, "pop_local 1069547720" },
    { 15, "pop_me @1069547720" },
    { 16, "pop_member @1069547720" },
    { 17, "pop_static_me @1069547720" },
    { 18, "pop_static @1069547720" },
    { 19, "call_me @1069547720" },
    { 20, "call_method @1069547720" },
    { 21, "call_static @1069547720" },
    { 23, "new @1069547720" },
    { 24, "add_int" },
    { 25, "sub_int" },
    { 26, "mul_int" },
    { 27, "div_int" },
    { 28, "neg_int" },
    { 29, "?call_static_me?" },
    { 30, "start_method @1069547720" },
    { 31, "?start_static_me?" },
    { 32, "start_static @1069547720" },
    { 33, "start_me @1069547720" },
    { 40, "if_eq 1069547720" },
    { 41, "if_neq 1069547720" },
    { 42, "and" },
    { 43, "or" },
    { 44, "eq_int" },
    { 45, "neq_int" },
    { 46, "leq_int" },
    { 47, "geq_int" },
    { 48, "lt_int" },
    { 49, "gt_int" },
    { 50, "push_local[] 1069547720" },
    { 51, "push_me1 @1069547720" },
    { 52, "push_member[] @1069547720" },
    { 53, "push_static_me[] @1069547720" },
    { 54, "push_static[] @1069547720" },
    { 55, "pop_local[] 1069547720" },
    { 56, "pop_me[] @1069547720" },
    { 57, "pop_member[] @1069547720" },
    { 58, "pop_static_me[] @1069547720" },
    { 59, "pop_static[]" },
    { 60, "push_string @1069547720" },
    { 61, "add_str" },
    { 62, "syscall" },
    { 63, "fsyscall" },
    { 64, "dim[]" },
    { 65, "quit" },
    { 66, "col_lower" },
    { 67, "col_upper" },
    { 68, "col_size" },
    { 69, "mod" },
    { 70, "rand_int" },
    { 71, "strlen" },
    { 72, "not_int" },
    { 73, "debug" },
    { 74, "copy1" },
    { 75, "range1" },
    { 76, "swap" },
    { 77, "dim[,]" },
    { 80, "push_local[,] 1069547720" },
    { 81, "push_me[,] @1069547720" },
    { 82, "push_member[,] @1069547720" },
    { 83, "push_static_me[,] @1069547720" },
    { 84, "push_static[,] @1069547720" },
    { 85, "pop_local[,] 1069547720" },
    { 86, "pop_me[,] @1069547720" },
    { 87, "pop_member[,] @1069547720" },
    { 88, "pop_static_me[,] @1069547720" },
    { 89, "pop_static[,]" },
    { 91, "row_lower" },
    { 92, "row_upper" },
    { 93, "row_size" },
    { 94, "range2" },
    { 96, "in_array" },
    { 97, "poppush_array" },
    { 98, "band" },
    { 99, "bor" },
    { 100, "stop" },
    { 101, "stop_me" },
    { 102, "running" },
    { 103, "threadid" },
    { 104, "min_int" },
    { 105, "max_int" },
    { 106, "abs_int" },
    { 107, "thread" },
    { 108, "dup" },
    { 109, "streq" },
    { 110, "add_chr" },
    { 111, "insert_lower" },
    { 112, "insert_upper" },
    { 113, "delete_lower" },
    { 114, "delete_upper" },
    { 115, "class_handle @1069547720" },
    { 116, "class_name @1069547720" },
    { 117, "class_type @1069547720" },
    { 118, "delete" },
    { 119, "itof" },
    { 120, "ftoi" },
    { 121, "itos" },
    { 122, "stoi" },
    { 123, "ftos" },
    { 124, "stof" },
    { 125, "add_float" },
    { 126, "sub_float" },
    { 127, "mul_float" },
    { 128, "div_float" },
    { 129, "neg_float" },
    { 131, "min_float" },
    { 132, "max2_float" },
    { 133, "abs_float" },
    { 134, "eq_float" },
    { 135, "neq_float" },
    { 136, "leq_float" },
    { 137, "geq_float" },
    { 138, "lt_float" },
    { 139, "gt_float" },
    { 140, "push_float #1.500024" },
    { 141, "rand_float" },
    { 142, "start_callback @1069547720" },
    { 143, "call_parent @1069547720" },
    { 144, "start_parent @1069547720" },
    { 145, "new_expr" },
    { 146, "array_find" },
    { 147, "breakmany" },
    { 148, "breaktime" },
    { 149, "setthreadid" },
    { 150, "setthreadorder" },
    { 151, "call_callback @1069547720" },
    { 152, "paste1" },
    { 153, "paste2" },
    { 154, "push_local[\"\"] 1069547720" },
    { 155, "push_me_map @1069547720" },
    { 156, "push_member[\"\"] @1069547720" },
    { 157, "push_static_me[\"\"] @1069547720" },
    { 158, "push_static[\"\"] @1069547720" },
    { 159, "pop_local[\"\"] 1069547720" },
    { 160, "pop_me[\"\"] @1069547720" },
    { 161, "pop_member[\"\"] @1069547720" },
    { 162, "pop_static_me[\"\"] @1069547720" },
    { 163, "pop_static[\"\"]" },
    { 164, "map_index" },
    { 165, "delete_index" },
    { 166, "insert_after" },
    { 167, "insert_before" },
    { 168, "array_first" },
    { 169, "array_last" },
    { 170, "array_assignref" },
    { 171, "check_index" },
    { 172, "check_index2" },
    { 173, "delete array" },
    { 174, "strcat" },
    { 175, "assert" },
    { 176, "gotothread @1069547720" },
    { 177, "gotothread @1069547720" },
    { 178, "dim[int]" },
    { 179, "array_assignoob" },
    { 180, "bnot" },
    { 181, "array_rand" },
    { 182, "fast_syscall" },
    { 183, "fast_fsyscall" },
    { 184, "push_raw_local[] 1069547720" },
    { 185, "classname_handle" },
    { 186, "format_string" },
    { 187, "is_from" },
    { 188, "iftop_eq 1069547720" },
    { 189, "iftop_neq 1069547720" },
    { 190, "eq_struct 200" },
    { 191, "neq_struct 200" },
    { 192, "thread_suspend @1069547720" },
    { 193, "thread_resume @1069547720" },
    { 194, "lshf_int" },
    { 195, "rshf_int" },
    { 196, "between_float" },
    { 197, "between_int" },
};

// Printers take no arguments: they read the operand through the globals vmCodeStart, vmCodeEnd and
// vmPc and write into the attached debugger's highlight text.
class PrinterTest : public testing::Test {
protected:
    std::string printed(int opcode, std::vector<uint8_t> operand)
    {
        // The buffer is rebuilt on each call, holding the opcode byte followed by exactly the
        // operand bytes given.
        code.assign(1, static_cast<uint8_t>(opcode));
        code.insert(code.end(), operand.begin(), operand.end());
        // Cleared first so the returned text holds only this printer's output and nothing from
        // earlier calls.
        debugger.highlight.clear();
        vmCodeStart = code.data();
        vmCodeEnd = code.data() + code.size();
        // The printer reads its operand from vmPc, just past the opcode byte, and vmCodeEnd bounds
        // that read; this is how the short operands in OperandFormsAndTheEndOfTheCode reach the
        // end of the code.
        vmPc = code.data() + 1;
        vmOpcodeTable[opcode].printer();
        // Reset because the next call's assign may move the buffer, which would leave these
        // globals pointing at freed memory.
        vmCodeStart = vmCodeEnd = vmPc = nullptr;
        return debugger.highlight;
    }

    // Declared before debugger: members initialise in declaration order, and debugger is bound
    // through world.
    ScriptWorld world;
    RecordingDebugger& debugger = world.attachDebugger();
    std::vector<uint8_t> code;
};

TEST_F(PrinterTest, EveryPrinterWritesItsGoldenTraceText)
{
    ASSERT_EQ(kGoldenTraces.size(), 186u);
    // Rows that read a single byte, such as push_int8 and eq_struct, see 200; rows that read no
    // operand ignore all four bytes.
    for (const auto& [opcode, expected] : kGoldenTraces)
        EXPECT_EQ(printed(opcode, { 0xC8, 0x00, 0xC0, 0x3F }), expected) << "opcode " << opcode;
    // Byte 22 has no row, so its printer writes a fixed text and reads no operand.
    EXPECT_EQ(printed(22, {}), "Illegal opcode");
}

TEST_F(PrinterTest, OperandFormsAndTheEndOfTheCode)
{
    struct Case {
        int opcode;
        std::vector<uint8_t> operand;
        const char* expected;
    };
    // Operands are read little-endian, so 2, 5, 0, 0 is 0x0502 = 1282; FF FF FF FF is -1 as a
    // signed word; 00 00 C0 FF is 0xFFC00000, a NaN with its sign bit set; and 34 12 followed by
    // two missing bytes is 0x1234 = 4660.
    const Case cases[] = {
        { 32, { 2, 5, 0, 0, 0 }, "start_static @1282" }, // mode 2, method ref 5 read as one word
        { 6, { 0xFF }, "push_int8 #255" },
        { 7, { 0xFF, 0xFF, 0xFF, 0xFF }, "push_int32 #-1" },
        { 140, { 0, 0, 0xC0, 0xFF }, "push_float #-nan" },
        { 7, { 0x34, 0x12 }, "push_int32 #4660" }, // bytes past the end read as 0
        { 2, {}, "jump 0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(printed(c.opcode, c.operand), c.expected) << "opcode " << c.opcode;
}

// The table is complete before any VM start-up: unassigned bytes are illegal, shared handlers shared.
TEST(OpcodeTableRows, AreCompleteFromProgramStart)
{
    // No ScriptWorld is created here, so these rows must already be filled when the program
    // starts.
    EXPECT_EQ(vmOpcodeTable[22].handler, &op_illegal_opcode);
    EXPECT_EQ(vmOpcodeTable[22].printer, &print_illegal_opcode);
    // end and return share one handler, and both tables still count them as two assigned bytes.
    EXPECT_EQ(vmOpcodeTable[4].handler, &op_end);
    EXPECT_EQ(vmOpcodeTable[5].handler, &op_end);
    // The two fast syscall bytes run the same handler but need their own printers, because their
    // trace texts differ.
    EXPECT_EQ(vmOpcodeTable[182].handler, vmOpcodeTable[183].handler);
    EXPECT_NE(vmOpcodeTable[182].printer, vmOpcodeTable[183].printer);
    // -1 and 256 lie outside the table, while 22 is inside it but unassigned; all three must
    // answer as "no opcode" without indexing past the table.
    for (int opcode : { -1, 22, 256 }) {
        EXPECT_EQ(opcodeOperandWidth(opcode), -1) << opcode;
        EXPECT_EQ(opcodeTraceText(opcode), nullptr) << opcode;
        EXPECT_FALSE(opcodeHasCodeOffset(opcode)) << opcode;
    }
}

TEST(OpcodeTableRows, PushInt8ZeroExtendsItsByte)
{
    ScriptWorld world;
    // The breakhere stops the thread after the push, so the pushed value is still on the stack
    // when the test inspects it.
    world.load(".class Byte\n.method run()V script static\n  push_int8 255\n  breakhere\n  end\n", "Byte");
    world.start("Byte", "run()V");
    // Exactly one value means push_int8 consumed its single operand byte and nothing else was
    // pushed.
    ASSERT_EQ(vmStackDepth(), 1);
    // The raw pop exposes the type tag and payload without any conversion.
    CVeskoValue value = vmPopRaw();
    EXPECT_EQ(value.type, uint32_t(VESKO_INT32));
    // 255 and not 0xFFFFFFFF, which sign-extending the byte would give.
    EXPECT_EQ(value.payload, 255u);
}

}

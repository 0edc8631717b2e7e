// The test assembler: opcode widths against a table transcribed separately here, exact encodings,
// the class-record layout, raw-mode faults, error lines and the text -> bytes -> text round trip.
#include "assembler/AsmOpcodeTable.h"
#include "assembler/CAssembler.h"
#include "assembler/CDisassembler.h"
#include "support/ClassFiles.h"
#include "vm/ClassTable.h"
#include "vm/VeskoClass.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/OpcodeTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

namespace {

std::vector<uint8_t> assemble(const std::string& text) {
  CAssembler assembler;
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(assembler.assemble(text, bytes)) << assembler.lastError();
  return bytes;
}

uint32_t wordAt(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The code bytes of the only class of a file: they sit before the trace marker and end marker.
std::vector<uint8_t> codeOf(const std::vector<uint8_t>& file) {
  size_t codeEnd = file.size() - 8;
  // Walk the layout: magic, 5 header words, then counted sections.
  size_t at = 24;
  auto skipWords = [&](size_t perEntry) { uint32_t n = wordAt(file, at); at += 4 + n * perEntry + 4; };
  skipWords(4);  // frameworks + marker
  skipWords(4);  // autoload
  skipWords(8);  // members
  skipWords(8);  // statics
  skipWords(8);  // code entries
  skipWords(1);  // local data
  skipWords(28); // refs
  skipWords(4);  // string offsets
  skipWords(1);  // string data
  uint32_t codeSize = wordAt(file, at);
  EXPECT_EQ(at + 4 + codeSize, codeEnd);
  return std::vector<uint8_t>(file.begin() + at + 4, file.begin() + codeEnd);
}

TEST(AssemblerOpcodes, WidthsMatchSeparateTranscription) {
  const std::set<int> unassigned = {22, 34, 35, 36, 37, 38, 39, 78, 79, 90, 95, 130};
  const std::set<int> oneByte = {6, 190, 191};
  const std::set<int> startForms = {30, 32, 33, 144};
  const std::set<int> fourBytes = {2,   7,   8,   9,   10,  11,  12,  14,  15,  16,  17,  18,  19,  20,  21,
                                   23,  40,  41,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  62,
                                   63,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  97,  115, 140, 143,
                                   154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 176, 182, 183, 184, 188, 189};
  int assigned = 0;
  for (int op = 0; op < 256; ++op) {
    const AsmOpcode* row = asmOpcodeByByte(op);
    if (unassigned.count(op) || op >= 198) {
      EXPECT_EQ(row, nullptr) << op;
      continue;
    }
    ASSERT_NE(row, nullptr) << op;
    ++assigned;
    int expected = oneByte.count(op) ? 1 : startForms.count(op) ? 5 : fourBytes.count(op) ? 4 : 0;
    EXPECT_EQ(asmOperandWidth(row->operand), expected) << op << " " << row->mnemonic;
    EXPECT_EQ(asmOpcodeByMnemonic(row->mnemonic), row) << "mnemonic not unique: " << row->mnemonic;
  }
  EXPECT_EQ(assigned, 186);
  EXPECT_EQ(asmAssignedOpcodeCount(), 186);
  EXPECT_EQ(asmOpcodeByByte(140)->operand, AsmOperand::F32);
}

TEST(AssemblerOpcodes, MnemonicsAreTheVmTraceTexts) {
  for (int op = 0; op < 256; ++op) {
    const AsmOpcode* row = asmOpcodeByByte(op);
    const char* text = opcodeTraceText(op);
    ASSERT_EQ(row == nullptr, text == nullptr) << op;
    if (!row) continue;
    std::string mnemonic = text;
    if (op != 173) mnemonic = mnemonic.substr(0, mnemonic.find(' '));
    if (op == 176) mnemonic = "gotothread_define";
    EXPECT_EQ(row->mnemonic, mnemonic) << op;
    EXPECT_EQ(vmOperandWidth[op], asmOperandWidth(row->operand)) << op;
  }
}

TEST(AssemblerOpcodes, AgreeWithTheLayoutTheLoaderVerifies) {
  for (int op = 0; op < 256; ++op) {
    const AsmOpcode* row = asmOpcodeByByte(op);
    EXPECT_EQ(opcodeOperandWidth(op), row ? asmOperandWidth(row->operand) : -1) << op;
    bool offset = row && (row->operand == AsmOperand::Jump || row->operand == AsmOperand::Goto);
    EXPECT_EQ(opcodeHasCodeOffset(op), offset) << op;
  }
}

TEST(AssemblerEncoding, OperandsAreLaidOutLittleEndianAfterTheOpcode) {
  struct Case {
    const char* line;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"push_int8 255", {6, 0xFF}},
      {"push_int32 -2", {7, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"push_float 1.5", {140, 0x00, 0x00, 0xC0, 0x3F}},
      {"push_float -0.0", {140, 0, 0, 0, 0x80}},
      {"push_float nan", {140, 0, 0, 0xC0, 0x7F}},
      {"push_float 0x7F800001", {140, 1, 0, 0x80, 0x7F}},
      {"syscall 140017", {62, 0xF1, 0x22, 0x02, 0x00}},
      {"start_static 2 5", {32, 2, 5, 0, 0, 0}},
      {"poppush_array CHAR[]", {97, 5, 0, 1, 0}},
      {"poppush_array CHAR[][]", {97, 5, 1, 1, 0}},
      {"poppush_array STRUCT/3", {97, 10, 0, 0x30, 0}},
      {"eq_struct 3", {190, 3}},
      {"delete array", {173}},
      {"push_local[\"\"] 2", {154, 2, 0, 0, 0}},
      {"gotothread", {177}},
      {".byte 22 255", {22, 255}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = assemble(std::string(".class A\n") + c.line + "\n");
    EXPECT_EQ(codeOf(file), c.bytes) << c.line;
  }
}

TEST(AssemblerEncoding, JumpsCountFromTheirOwnOpcodeByte) {
  std::vector<uint8_t> code = codeOf(assemble(".class A\n"
                                              "top: nop\n"
                                              "  jump end\n"       // at 1, target 11: +10
                                              "  if_eq top\n"      // at 6, target 0: -6
                                              "end: gotothread_define top\n")); // at 11: -11
  ASSERT_EQ(code.size(), 16u);
  EXPECT_EQ(static_cast<int32_t>(wordAt(code, 2)), 10);
  EXPECT_EQ(static_cast<int32_t>(wordAt(code, 7)), -6);
  EXPECT_EQ(static_cast<int32_t>(wordAt(code, 12)), -11);
}

// A label belongs to its method: g's jump goes to g's own `next`, defined after it, not to f's.
TEST(AssemblerEncoding, JumpsGoToTheLabelOfTheirOwnMethod) {
  std::vector<uint8_t> code = codeOf(assemble(".class A\n"
                                              ".method f()V\n"
                                              "next: nop\n"     // at 0
                                              "  jump next\n"   // at 1: -1
                                              ".method g()V\n"
                                              "  jump next\n"   // at 6, target 11: +5
                                              "next: end\n"));  // at 11
  ASSERT_EQ(code.size(), 12u);
  EXPECT_EQ(static_cast<int32_t>(wordAt(code, 2)), -1);
  EXPECT_EQ(static_cast<int32_t>(wordAt(code, 7)), 5);
}

TEST(AssemblerLayout, RecordHasEveryMarkerInOrder) {
  std::vector<uint8_t> file = assemble(".class Main\n.header 1 2 3 4 5\n");
  // magic, header, then count + marker pairs for nine sections, code size, trace marker, end marker.
  EXPECT_EQ(wordAt(file, 0), 0xABCDABCDu);
  EXPECT_EQ(wordAt(file, 4), 1u);
  EXPECT_EQ(wordAt(file, 20), 5u);
  EXPECT_EQ(wordAt(file, 24), 0u);          // no frameworks
  EXPECT_EQ(wordAt(file, 28), 0xABCDABCDu); // marker 2
  EXPECT_EQ(wordAt(file, file.size() - 8), 0xABCDABCDu);
  EXPECT_EQ(wordAt(file, file.size() - 4), 0xABCDABCDu);
  // ".class" gives ref 1, the class's own Class ref, and string 1, its name.
  std::string text = disassembleClassFile(file);
  EXPECT_NE(text.find(".ref 2 0 1 1 0 0 0"), std::string::npos) << text;
  EXPECT_NE(text.find(".string \"Main\""), std::string::npos) << text;
}

TEST(AssemblerLayout, RawModeOverridesCountsMarkersAndTruncates) {
  std::vector<uint8_t> good = assemble(".class A\n");
  std::vector<uint8_t> bad = assemble(".class A\n.set marker3 0x1234\n.set refcount 1000000\n");
  ASSERT_EQ(good.size(), bad.size());
  std::vector<size_t> differing;
  for (size_t i = 0; i + 4 <= good.size(); i += 4)
    if (wordAt(good, i) != wordAt(bad, i)) differing.push_back(i);
  ASSERT_EQ(differing.size(), 2u);
  EXPECT_EQ(wordAt(bad, differing[0]), 0x1234u);
  EXPECT_EQ(wordAt(bad, differing[1]), 1000000u);
  EXPECT_EQ(assemble(".class A\n.truncate 10\n").size(), 10u);
  std::vector<uint8_t> bound = assemble(".u32 0x42494E44\n");
  EXPECT_EQ(bound, (std::vector<uint8_t>{'D', 'N', 'I', 'B'}));
}

TEST(AssemblerErrors, NameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {".class A\nnop\npusj 1\n", "line 3: unknown mnemonic 'pusj'"},
      {".class A\npush_int8\n", "line 2: push_int8 takes 1 operand(s)"},
      {".class A\npush_int8 x\n", "line 2: bad byte 'x'"},
      {".class A\nnop\npush_int8 -1\n", "line 3: push_int8 takes 0..255, not -1: write push_int32 -1"},
      {".class A\npush_int8 256\n", "line 2: push_int8 takes 0..255, not 256: write push_int32 256"},
      {".class A\neq_struct -2\n", "line 2: eq_struct takes 0..255, not -2"},
      {".class A\npush_int32 0x100000000\n", "line 2: push_int32 takes a 32-bit number, not 0x100000000"},
      {".class A\npush_local -2147483649\n", "line 2: push_local takes a 32-bit number, not -2147483649"},
      {".class A\nsyscall 1x\n", "line 2: bad number '1x'"},
      {".class A\njump nowhere\n", "line 2: unknown label 'nowhere'"},
      // Labels belong to their method: one of another method is as unknown as none.
      {".class A\n.method f()V\nnext:\n  end\n.method g()V\n  jump next\n", "line 6: unknown label 'next'"},
      {".class A\n.method f()V\nnext:\n  nop\nnext:\n  end\n", "line 5: label 'next' defined twice"},
      {".class A\ncall_me missing()V\n", "line 2: unknown name 'missing()V'"},
      {"nop\n", "line 1: directive outside a class"},
      {".class A\n.bogus\n", "line 2: unknown directive '.bogus'"},
      {".class A\npush_string \"abc\n", "line 2: unterminated text"},
      {".class A\n.trace\n#1#0#x\n", "line 3: missing .endtrace"},
      // A method that would assemble and then run wrong: its .args is not the count of the argument
      // letters of its signature (the caller's arguments would land in the wrong locals), or a path
      // through its code runs on past its last byte (into the next method, or off the class's code).
      {".class A\n.method twice(I)I static\n.locals INT32\n  push_local 1\n  end\n",
       "line 2: twice(I)I takes 1 argument(s): write .args 1"},
      {".class A\n.method text(OC[)V\n.locals OBJECT CHAR[]\n.args 1\n  end\n",
       "line 4: text(OC[)V takes 2 argument(s), not .args 1: write .args 2"},
      {".class A\n.method tick()V\n.locals INT32\n.args 1\n  end\n",
       "line 4: tick()V takes 0 argument(s), not .args 1: write .args 0"},
      // Found when the method ends (here at the next .method), told on the line of its .args.
      {".class A\n.method twice(I)I static\n.args 1\n  push_local 1\n  end\n.method boot()V\n  end\n",
       "line 3: twice(I)I has more arguments than locals: .args 1 but 0 local(s): list the arguments' types first "
       "in .locals"},
      {".class A\n.method pair(II)V\n.args 2\n.locals INT32\n  end\n",
       "line 3: pair(II)V has more arguments than locals: .args 2 but 1 local(s): list the arguments' types first "
       "in .locals"},
      {".class A\n.method helper()V\n  nop\n.method boot()V\n  end\n",
       "line 3: helper()V can run on into boot()V: end each of its paths with end, return or jump"},
      // A yield goes on after it in the thread's next slice.
      {".class A\n.method loop()V script\n  push_int8 0\n  debugprint\n  breakhere\n",
       "line 5: loop()V can run on past the end of the class's code: end each of its paths with end, return or jump"},
      // A branch to a label after the last instruction.
      {".class A\n.method boot()V\n  push_int8 0\n  if_neq done\n  end\ndone:\n.method other()V\n  end\n",
       "line 4: boot()V can run on into other()V: end each of its paths with end, return or jump"},
      {".class A\n.method boot()V script\n  push_int8 1\n  gotothread_define resume\n  end\nresume:\n",
       "line 4: boot()V can run on past the end of the class's code: end each of its paths with end, return or jump"},
      // Of two paths off the end, the later line is named.
      {".class A\n.method f()V\n  push_int8 0\n  iftop_eq done\n  pop\ndone:\n.method g()V\n  end\n",
       "line 5: f()V can run on into g()V: end each of its paths with end, return or jump"},
      {".class A\n.method empty()V\n.locals INT32\n.method boot()V\n  end\n",
       "line 2: empty()V can run on into boot()V: end each of its paths with end, return or jump"},
      {".class A\n.method boot()V\n  end\n.endmethod\n.method empty()V\n",
       "line 5: empty()V can run on past the end of the class's code: end each of its paths with end, return or jump"},
  };
  for (const Case& c : cases) {
    CAssembler assembler;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(assembler.assemble(c.text, bytes)) << c.text;
    EXPECT_EQ(assembler.lastError(), c.error) << c.text;
  }
}

// What the method checks must let through: argument letters with array marks, methods without
// arguments, every instruction that ends a path, branches that stay inside the method or leave for
// another by a number, one label name in two methods, code no path reaches, raw bytes, and code
// outside any method.
TEST(AssemblerErrors, AcceptMethodsThatEndEveryPath) {
  const std::string text = ".class A\n"
                           ".method boot(C[[)V script static\n.locals CHAR[][]\n.args 1\n  end\n"
                           ".method page(II[)C[\n.locals INT32 INT32[]\n.args 2\n  push_string \"\"\n  return\n"
                           ".method tick()V\n  stop_me\n"
                           ".method leave()V\n  push_int8 0\n  quit\n"
                           ".method spin()V script\ntop:\n  breakhere\n  jump top\n  nop\n"
                           ".method pick(I)I\n.locals INT32\n.args 1\n  push_local 1\n  if_eq one\n"
                           "  push_int8 0\n  return\none:\n  push_int8 1\n  end\n"
                           ".method resume()V script\n  push_int8 1\n  gotothread_define later\n  push_int8 1\n"
                           "  gotothread_define 0\n  end\nlater:\n  end\n"
                           ".method elsewhere()V\n  push_int8 1\n  if_eq -20\n  jump 1\n  end\n"
                           ".method again()V script\ntop:\n  breakhere\n  jump top\n"
                           ".method raw()V\n  nop\n.byte 0\n"
                           ".method last()V\n  end\n  push_int8 1\n"
                           ".record\n.string \"R\"\n.ref 2 0 1 1 0 0 0\n  nop\n";
  CAssembler assembler;
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(assembler.assemble(text, bytes)) << assembler.lastError();
}

// The engine finds classes by name ignoring ASCII case: the lookup that loads the file gets its
// last class of the name, every later lookup the first. A file with classes named so alike
// assembles, with a warning for each later one, which says so.
TEST(AssemblerWarnings, NameClassesEqualIgnoringCase) {
  const std::string text = ".class Pond\n.class Frog\n.class pond\n.class frogs\n.class POND\n.class Frog\n";
  CAssembler assembler;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(assembler.assemble(text, bytes)) << assembler.lastError();
  const std::string alike = " have one name ignoring case: loading the file by that name gives the last class of the "
                            "name, every later lookup ";
  EXPECT_EQ(assembler.warnings(),
            (std::vector<std::string>{"line 3: warning: classes Pond (line 1) and pond" + alike + "Pond, the first",
                                      "line 5: warning: classes Pond (line 1) and POND" + alike + "Pond, the first",
                                      "line 6: warning: classes Frog (line 2) and Frog" + alike + "Frog, the first"}));
  ClassFiles files;
  files.writeBytes("pond.sob", bytes);
  for (const char* expected : {"POND", "Pond", "Pond"}) {
    CVeskoClass* found = classOfHandle(static_cast<int>(vmFindClass("pond")));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found->name), expected);
  }
  ASSERT_TRUE(assembler.assemble(".class pond\n", bytes));
  EXPECT_EQ(assembler.warnings(), std::vector<std::string>{});
}

// The engine starts boot(C[[)V or boot()V, and unboot()V, as static scripts: each of them without
// one of the flags assembles with a warning naming it and the script error its start is, with the
// number of its Method ref, on its .method or .inherit line. A second method of the name is not the
// one the engine starts.
TEST(AssemblerWarnings, NameEngineStartedMethodsWithoutTheirFlags) {
  const std::string starts = ": the engine starts it as a static script, and its start is the script error \"";
  const std::string ends = "\": the method never runs and the title ends with status 1";
  const std::string staticStart = starts + "Static start of object script @";
  // unboot()V without either flag: both errors, in the order the engine reports them.
  const std::string bothErrors = ": the engine starts it as a static script, and its start is the script errors "
                                 "\"Static start of object script @2\" and \"Script @2 called as a method";
  struct Case {
    std::string text;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {".method boot(C[[)V static\n.locals CHAR[][]\n.args 1\n  end\n",
       {"line 2: warning: boot(C[[)V lacks the flag script" + starts + "Script @2 called as a method" + ends}},
      {".method boot()V script private\n  end\n",
       {"line 2: warning: boot()V lacks the flag static" + staticStart + "2" + ends}},
      {".method unboot()V\n  end\n.inherit boot()V\n",
       {"line 2: warning: unboot()V lacks the flags script static" + bothErrors + ends,
        "line 4: warning: boot()V lacks the flags script static" + staticStart + "3" + ends}},
      {".method boot(C[[)V script static\n.locals CHAR[][]\n.args 1\n  end\n"
       ".method unboot()V static script\n  end\n"
       ".method boot(I)V\n.locals INT32\n.args 1\n  end\n.method Boot()V\n  end\n.ref method boot()V\n",
       {}},
      {".method unboot()V script static\n  end\n.method unboot()V\n  end\n", {}},
  };
  for (const Case& c : cases) {
    CAssembler assembler;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(assembler.assemble(".class A\n" + c.text, bytes)) << assembler.lastError();
    EXPECT_EQ(assembler.warnings(), c.warnings) << c.text;
  }
}

TEST(AssemblerRoundTrip, TextBytesDisassemblyBytes) {
  const char* sources[] = {
      // Every section, symbolic refs in this and another class, labels, floats and a trace.
      ".class Main\n"
      ".parent Base\n"
      ".framework Extra\n"
      ".autoload Helper\n"
      ".member count INT32 7\n"
      ".member ratio FLOAT -0.0\n"
      ".static names CHAR[][] 0\n"
      ".static scale FLOAT nan private\n"
      ".method boot(C[[)V\n"
      ".locals CHAR[][] INT32\n"
      ".args 1\n"
      "again: push_me count\n"
      "  push_float 0.1\n"
      "  push_float 0x7FC00001\n"
      "  call_static Base.helper(I)V\n"
      "  start_me 3 loop()V\n"
      "  new Helper\n"
      "  push_string \"hi\\n\\\"x\\\"\"\n"
      "  push_static Extra.total\n"
      "  push_local[,] 1\n"
      "  pop_static[\"\"] 2\n"
      "  if_neq again\n"
      "  return\n"
      ".endmethod\n"
      ".method loop()V script\n"
      "  breakhere\n"
      "  end\n"
      ".inherit draw()V\n"
      ".trace\n"
      "$main.vsk\n"
      "#1#0#boot\n"
      "@boot@1@args\n"
      "%\n"
      ".endtrace\n"
      ".class Second\n"
      ".record\n"
      ".u32 0x42494E44\n",
      // Raw faults: a bad marker, bad offsets, illegal opcodes, a short operand at the end.
      ".record\n.set marker5 7\n.ref 3 8 1 9 0 99 0\n.string_offset 4 100\n.string_data \"ab\"\n"
      ".byte 22 198 255\npush_int32 1\n.byte 7 1\n",
  };
  for (const char* source : sources) {
    std::vector<uint8_t> bytes = assemble(source);
    std::string listing = disassembleClassFile(bytes);
    EXPECT_EQ(assemble(listing), bytes) << listing;
  }
  // Bytes the text form cannot hold as a record come back as raw bytes, still identical.
  std::vector<uint8_t> truncated = assemble(".class A\nnop\n.truncate 40\n");
  EXPECT_EQ(assemble(disassembleClassFile(truncated)), truncated);
}

// Traces from the source lines, read back by the engine's own trace reader: every instruction
// line is a record at its instruction's offset, in every class of the file; a class with a trace
// of its own keeps it, and so does a record written in the disassembler's form.
TEST(AssemblerTrace, SourceLinesBecomeTheTraceOfEachClass) {
  ClassFiles files;
  const std::string longLine = "  nop ; " + std::string(2000, 'x');
  const std::string source = ".class K\n"         // 1
                             ".method boot()V\n"  // 2
                             "  push_int8 1\n"    // 3: offset 0
                             "top:\n"             // 4
                             "\tpop ; a\rb\n"     // 5: offset 2
                             "\n"                 // 6
                             "  jump top\n"       // 7: offset 3
                             ".class L\n"         // 8
                             "  breakhere\n"      // 9: offset 0
                             + longLine + "\n"    // 10: offset 1
                             ".class M\n"
                             "  nop\n"
                             ".trace\n$m.vsk\n#40#0#nop\n%\n.endtrace\n"
                             ".record\n"
                             ".string \"R\"\n"
                             ".ref 2 0 1 1 0 0 0\n"
                             "  nop\n";
  CAssembler assembler;
  assembler.traceSourceLines("k.vasm");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(assembler.assemble(source, bytes)) << assembler.lastError();
  struct Record {
    int line, offset;
    std::string text;
  };
  struct Case {
    const char* cls;
    std::string file;
    std::vector<Record> records;
  };
  const Case cases[] = {
      {"K", "k.vasm", {{3, 0, "push_int8 1"}, {5, 2, "pop ; a b"}, {7, 3, "jump top"}}},
      {"L", "k.vasm", {{9, 0, "breakhere"}, {10, 1, longLine.substr(2, 1023 - std::string("#10#1#").size())}}},
      {"M", "m.vsk", {{40, 0, "nop"}}},
      {"R", "unknown", {}},
  };
  ASSERT_NE(files.loadBytes(bytes, "K"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    CVeskoClass* cls = classOfHandle(static_cast<int>(vmFindClass(c.cls)));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->traceIndexOfOffset(0), c.records.empty() ? -1 : 0);
    EXPECT_EQ(cls->sourceFileName, c.file);
    ASSERT_EQ(cls->traceRecords.size(), c.records.size());
    for (size_t i = 0; i < c.records.size(); ++i) {
      EXPECT_EQ(cls->traceRecords[i].lineNumber, c.records[i].line);
      EXPECT_EQ(cls->traceRecords[i].codeOffset, c.records[i].offset);
      EXPECT_EQ(cls->traceRecords[i].text, c.records[i].text);
    }
  }
  CVeskoClass* k = classOfHandle(static_cast<int>(vmFindClass("K")));
  for (auto [offset, index] : {std::pair{1, 0}, {2, 1}, {3, 2}, {7, 2}})
    EXPECT_EQ(k->traceIndexOfOffset(offset), index) << offset;
  EXPECT_EQ(files.errors(), std::vector<std::string>{});
}

TEST(AssemblerTrace, SeparateTraceFileScramblesEachLine) {
  std::vector<uint8_t> bytes = assembleTraceFile("$a.vsk\n#1#0#x\n%\n");
  ASSERT_EQ(bytes.size(), 6u + 2 + 6 + 2 + 1 + 2);
  EXPECT_EQ(bytes[6], '\r');
  EXPECT_EQ(bytes[7], '\n');
  EXPECT_NE(std::string(bytes.begin(), bytes.begin() + 6), "$a.vsk");
}

} // namespace

// The command-line assembler: files in, files out, the listing round trip and the error exit.
#include "assembler/CAssembler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/EngineProcess.h"
#include "support/FileTestKit.h"

namespace fs = std::filesystem;

namespace {

const std::string kVasm = std::string(GORVAX_BINARY_DIR) + "/tools/assembler/vasm";

// Runs vasm through the shell, so arguments may carry redirections such as "2>file". The result is
// the exit code when vasm exits normally, and -1 when it ends some other way, such as by a signal,
// so that case can never match an expected status.
int run(const std::string& arguments) {
    int status = std::system((kVasm + " " + arguments).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives every test one folder, "vasm" under TMPDIR or /tmp. It is neither made unique nor emptied,
// so each test overwrites the files it reads back instead of relying on a fresh folder.
// create_directories does nothing when the folder already exists.
struct Scratch {
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        dir = fs::path(tmp ? tmp : "/tmp") / "vasm";
        fs::create_directories(dir);
    }
    fs::path dir;
};

TEST(Vasm, AssemblesDisassemblesAndWritesTraces) {
    Scratch s;
    const std::string source = ".class Main\n.method boot()V script static\nloop: breakhere\n  jump loop\n";
    std::ofstream(s.dir / "Main.vasm") << source;
    // Given only a source path, vasm writes Main.sob beside the source, which is where the next
    // lines read it from.
    ASSERT_EQ(run((s.dir / "Main.vasm").string()), 0);
    CAssembler assembler;
    // The in-process assembler is given the bare file name before assembling. The test then
    // expects its bytes to equal, byte for byte, what the vasm command wrote for that same source.
    assembler.traceSourceLines("Main.vasm");
    std::vector<uint8_t> expected;
    ASSERT_TRUE(assembler.assemble(source, expected));
    std::string bytes = readHostFile(s.dir / "Main.sob");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

    // The listing round trip: -d turns the .sob into a listing at the -o path. Assembling that
    // listing again must give exactly the original bytes.
    ASSERT_EQ(run("-d -o " + (s.dir / "Main.list").string() + " " + (s.dir / "Main.sob").string()), 0);
    ASSERT_EQ(run("-o " + (s.dir / "Again.sob").string() + " " + (s.dir / "Main.list").string()), 0);
    EXPECT_EQ(readHostFile(s.dir / "Again.sob"), bytes);

    // -t reads this trace text and writes Main.trace beside it. The file must equal what
    // assembleTraceFile builds from the same text.
    std::ofstream(s.dir / "Main.txt") << "$main.vsk\n#1#0#boot\n%\n";
    ASSERT_EQ(run("-t " + (s.dir / "Main.txt").string()), 0);
    std::string trace = readHostFile(s.dir / "Main.trace");
    std::vector<uint8_t> expectedTrace = assembleTraceFile("$main.vsk\n#1#0#boot\n%\n");
    EXPECT_EQ(std::vector<uint8_t>(trace.begin(), trace.end()), expectedTrace);
}

TEST(Vasm, ReportsTheFileAndLineAndFails) {
    Scratch s;
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        { ".class Bad\nfly 3\n", "line 2: unknown mnemonic 'fly'" },
        { ".class Bad\n.method boot()V script static\n  push_int8 -1\n",
            "line 3: push_int8 takes 0..255, not -1: write push_int32 -1" },
        { ".class Bad\n.method twice(I)I static\n.locals INT32\n  push_local 1\n  end\n",
            "line 2: twice(I)I takes 1 argument(s): write .args 1" },
        { ".class Bad\n.method helper()V\n  nop\n.method boot()V script static\n  end\n",
            "line 3: helper()V can run on into boot()V: end each of its paths with end, return or jump" },
        { ".class Bad\n.method twice(I)I static\n.args 1\n  push_local 1\n  end\n.method tick()V\n  end\n",
            "line 3: twice(I)I has more arguments than locals: .args 1 but 0 local(s): list the arguments' types "
            "first in .locals" },
    };
    const fs::path bad = s.dir / "Bad.vasm";
    // Every case must end with status 1. Standard error must hold exactly one line, "<source
    // path>: line N: message", and no Bad.sob may be left behind.
    for (const Case& c : cases) {
        std::ofstream(bad) << c.source;
        EXPECT_EQ(run(bad.string() + " 2>" + (s.dir / "err.txt").string()), 1);
        EXPECT_EQ(readHostFile(s.dir / "err.txt"), bad.string() + ": " + c.error + "\n");
        EXPECT_FALSE(fs::exists(s.dir / "Bad.sob"));
    }
    // A call with no arguments at all is a usage error, status 2. Its usage text goes to
    // /dev/null.
    EXPECT_EQ(run("2>/dev/null"), 2);
}

// Two classes of one name ignoring case, a boot method the engine cannot start: the file is
// written, and each warning names the file, the line and what the engine does.
TEST(Vasm, WarnsButWritesTheFile) {
    Scratch s;
    struct Case {
        const char* source;
        const char* warning;
    };
    const Case cases[] = {
        { ".class Pond\n.method swim()V\n  end\n.class pond\n.method boot()V script static\n  end\n",
            "line 4: warning: classes Pond (line 1) and pond have one name ignoring case: loading the file by that "
            "name gives the last class of the name, every later lookup Pond, the first" },
        { ".class pond\n.method swim()V\n  end\n.method boot()V\n  end\n",
            "line 4: warning: boot()V lacks the flags script static: the engine starts it as a static script, and "
            "its start is the script error \"Static start of object script @3\": the method never runs and the title "
            "ends with status 1" },
    };
    const fs::path source = s.dir / "pond.vasm";
    for (const Case& c : cases) {
        std::ofstream(source) << c.source;
        // Removes the previous case's output first, so the exists check below can only pass if
        // this run wrote the file.
        fs::remove(s.dir / "pond.sob");
        ASSERT_EQ(run(source.string() + " 2>" + (s.dir / "err.txt").string()), 0);
        EXPECT_EQ(readHostFile(s.dir / "err.txt"), source.string() + ": " + c.warning + "\n");
        EXPECT_TRUE(fs::exists(s.dir / "pond.sob"));
    }
}

// What the warning of a method the engine starts says, the engine does: each title, assembled by
// vasm with that warning, ends with status 1 after the script errors the warning quotes, in that
// order and no other start error, and the method's line never comes.
TEST(Vasm, TheWarningOfAMethodTheEngineStartsSaysWhatTheEngineDoes) {
    Scratch s;
    // A boot with the flags script static that pushes 0 and quits. The last three sources pair it
    // with an unboot method that carries other flags.
    const std::string quits = ".method boot()V script static\n  push_int8 0\n  quit\n  end\n";
    // The method body prints "w: ran". The check at the end expects this text never to reach the
    // engine's output.
    const std::string ran = "  push_string \"w: ran\"\n  debugprint\n  end\n";
    const std::string sources[] = {
        ".class w\n.method boot()V static\n" + ran,
        ".class w\n.method boot(C[[)V script\n.locals CHAR[][]\n.args 1\n" + ran,
        ".class w\n.method boot()V\n" + ran,
        ".class w\n" + quits + ".method unboot()V static\n" + ran,
        ".class w\n" + quits + ".method unboot()V script\n" + ran,
        ".class w\n" + quits + ".method unboot()V\n" + ran,
    };
    const fs::path source = s.dir / "w.vasm";
    for (const std::string& text : sources) {
        SCOPED_TRACE(text);
        std::ofstream(source) << text;
        ASSERT_EQ(
            run("-o " + (s.dir / "w.sob").string() + " " + source.string() + " 2>" + (s.dir / "err.txt").string()), 0);
        const std::string warning = readHostFile(s.dir / "err.txt");
        const size_t says = warning.find("and its start is the script error");
        const size_t end = warning.find(": the method never runs and the title ends with status 1\n");
        ASSERT_NE(says, std::string::npos) << warning;
        ASSERT_NE(end, std::string::npos) << warning;
        std::vector<std::string> quoted;
        // Collects every double-quoted string between the two phrases. For example, `error "Static
        // start of object script @3": the method` yields Static start of object script @3. When no
        // further quote is found, find returns npos, which is greater than end, so the loop stops.
        for (size_t open = warning.find('"', says); open < end;) {
            const size_t close = warning.find('"', open + 1);
            quoted.push_back(warning.substr(open + 1, close - open - 1));
            open = warning.find('"', close + 1);
        }

        const EngineRun engine
            = runTitle(makeTitleFolder("w", titleLumps("w", "[Video]\r\nDevice=GDI\r\n", text)), "w", {});
        EXPECT_EQ(engine.exitStatus, 1) << engine.errorOutput;
        // The errors quoted, in their order, and no other start error.
        size_t from = 0;
        for (const std::string& error : quoted) {
            from = engine.errorOutput.find(error, from);
            ASSERT_NE(from, std::string::npos) << error << "\n" << engine.errorOutput;
            from += error.size();
        }
        // Counts every occurrence of both kinds of start error. The count must equal the number of
        // quotes, so the engine may report no start error that the warning leaves out.
        size_t reported = 0;
        for (const char* error : { "Static start of object script @", " called as a method" }) {
            for (size_t at = engine.errorOutput.find(error); at != std::string::npos;
                 at = engine.errorOutput.find(error, at + 1))
                ++reported;
        }
        EXPECT_EQ(reported, quoted.size()) << engine.errorOutput;
        EXPECT_EQ(engine.errorOutput.find("w: ran"), std::string::npos) << engine.errorOutput;
    }
}

// A class of 10^5 members, with statics and methods naming them and another class's items, each
// name found through the assembler's tables many times: it assembles, and its listing names what
// the operands name and assembles back to the same bytes.
TEST(Vasm, AClassOfTenToTheFiveMembersAssemblesAndListsBack) {
    Scratch s;
    // METHODS sets the count of statics as well as methods: 200 of each.
    constexpr int MEMBERS = 100000, METHODS = 200;
    // Refs: 1 the class, 2.. the statics, then the methods, then the members.
    std::string source = ".class Wide\n";
    for (int i = 0; i < METHODS; ++i)
        source += ".static s" + std::to_string(i) + " INT32 0\n";
    for (int i = 0; i < METHODS; ++i) {
        const std::string n = std::to_string(i);
        source += ".method f" + n + "()V\n  push_me m" + n + "\n  pop_static s" + n + "\n  push_static Other.t"
            + std::to_string(i % 10) + "\n  pop_static s" + n + "\n  call_static Other.g()V\n  return\n";
    }
    for (int i = 0; i < MEMBERS; ++i)
        source += ".member m" + std::to_string(i) + " INT32 " + std::to_string(i) + "\n";
    std::ofstream(s.dir / "Wide.vasm") << source;
    ASSERT_EQ(run((s.dir / "Wide.vasm").string()), 0);
    ASSERT_EQ(run("-d -o " + (s.dir / "Wide.list").string() + " " + (s.dir / "Wide.sob").string()), 0);
    const std::string listing = readHostFile(s.dir / "Wide.list");
    // The last ref is 1 for the class, plus 200 statics and 200 methods, plus 100000 members,
    // which gives 100401, the ref of m99999.
    const std::string lastName = std::to_string(1 + 2 * METHODS + MEMBERS);
    // m0 is the first member, after the class and 400 refs of statics and methods: ref 2 + 400 =
    // 402.
    EXPECT_NE(listing.find("  push_me " + std::to_string(2 + 2 * METHODS) + "  ; Member \"m0\"\n"), std::string::npos);
    // s199 is the last static: ref 2 + 199 = 201.
    EXPECT_NE(listing.find("  pop_static 201  ; StaticVar \"s199\"\n"), std::string::npos);
    // The listing's .ref line for the last member must name ref 100401, so numbering holds all the
    // way to the end of the table.
    EXPECT_NE(listing.find(".ref 4 0 1 " + lastName + " 0 100000 0  ; Member \"m99999\"\n"), std::string::npos);
    ASSERT_EQ(run("-o " + (s.dir / "Again.sob").string() + " " + (s.dir / "Wide.list").string()), 0);
    // The listing of this large class must also assemble back to the same bytes.
    EXPECT_EQ(readHostFile(s.dir / "Again.sob"), readHostFile(s.dir / "Wide.sob"));
}

// The assembly files of the tree (benchmark programs, sample titles) assemble as they are.
TEST(Vasm, EveryAssemblyFileOfTheTreeAssembles) {
    Scratch s;
    int files = 0;
    // Walks these five source folders recursively. Every .vasm file found must assemble with
    // status 0. Each output goes to the same tree.sob, overwriting the one before.
    for (const char* folder : { "bench", "fuzz", "samples", "tests", "tools" }) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(GORVAX_SOURCE_DIR) / folder)) {
            if (entry.path().extension() != ".vasm")
                continue;
            ++files;
            // Here the source comes before -o, so this call also relies on vasm accepting the
            // option after the file.
            EXPECT_EQ(run(entry.path().string() + " -o " + (s.dir / "tree.sob").string()), 0) << entry.path();
        }
    }
    // Fails if the walk found no assembly files, which would otherwise make the test pass with
    // nothing checked.
    EXPECT_GT(files, 0);
}

} // namespace

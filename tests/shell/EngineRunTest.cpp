// The engine executable started headless on assembled titles in signed archives: a clean run to
// its quit, a fatal script error, SIGTERM, unboot()V skipped after developer mode's warning about
// its asset files, a second instance, a lock that cannot be had, a missing title, a damaged
// archive, the settings of an untrusted archive while keys are pinned, a changed lump that a
// script reads while keys are pinned, a bound archive, and --help and --version answered without a
// start.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "assembler/CAssembler.h"
#include "assets/PanFormat.h"
#include "foundation/PathMapping.h"
#include "support/ClassFiles.h"
#include "support/CommandOutput.h"
#include "support/EngineProcess.h"
#include "support/FileTestKit.h"
#include "support/OwnedChild.h"
#include "support/PanFixture.h"

namespace {

// A title whose clock thread prints three frames and then runs ending; unboot()V says so.
std::string titleSource(const std::string& ending)
{
    // The ending is spliced in right after the loop that counts local 1 up and yields at
    // breakhere, so it runs on the clock thread once the frames are printed; boot prints its line
    // before start_static starts that thread, so "t: boot" comes before the first frame.
    return R"(
.class t
.method clock()V script static
.locals INT32
next:
  push_local 1
  push_int8 1
  add_int
  pop_local 1
  push_string "t: frame"
  debugprint
  breakhere
  push_local 1
  push_int8 3
  lt_int
  if_eq next
)" + ending
        + R"(
  end
.method unboot()V script static
  push_string "t: unboot"
  debugprint
  end
.method boot()V script static
  push_string "t: boot"
  debugprint
  start_static 1 clock()V
  end
)";
}

// kQuits prints a marker before quit so the ordering checks can place unboot after it; kFails
// reaches a syscall number the engine rejects as illegal; kRunsOn jumps back into the loop, so
// that title runs until it is signalled.
const char* const kQuits = "  push_string \"t: quitting\"\n  debugprint\n  push_int8 0\n  quit\n";
const char* const kFails = "  push_string \"t: failing\"\n  debugprint\n  syscall 999999\n";
const char* const kRunsOn = "  jump next\n";
// The settings use CRLF line ends and ask for the GDI device at 640 by 480, which the clean run
// expects to see logged as "Initing Window System 640, 480".
const char* const kSettings = "[Video]\r\nDevice=GDI\r\nDisplayWidth=640\r\nDisplayHeight=480\r\n";

std::vector<PanLumpInput> titleLumps(const std::string& ending)
{
    // The qualified call reaches the global helper; unqualified, the name would find only this
    // one-argument overload.
    return ::titleLumps("t", kSettings, titleSource(ending));
}

size_t positionOf(const std::string& text, const std::string& part)
{
    // A missing part gives npos, the largest size_t, so an EXPECT_LT whose right side is missing
    // still passes; that is why the boot and unboot markers are also checked for presence on their
    // own.
    return text.find(part);
}

TEST(EngineRun, RunsFramesAndQuitsCleanly)
{
    const std::string folder = makeTitleFolder("t", titleLumps(kQuits));
    // -L turns on the log file that the checks below read; without it the log stays empty, as the
    // next test shows.
    const EngineRun run = runTitle(folder, "t", { "-L" });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;

    const std::vector<std::string> lines = logLinesOf(run.logFile);
    const std::vector<std::string> expected { std::string(51, '-'), "Creating app t (", "Setting game path: ",
        "Setting userdata path: ", "Setting user path: ", "Setting system path: ", "Loading .ini files",
        "Done Loading .ini files", "Set first class: t()", "Initing Window System 640, 480", "Entering Message Loop" };
    // The expected lines must appear in this order as prefixes, with any other lines allowed
    // between them: at moves on only when a line starts with the next expected one. If "Loading
    // .ini files" were missing, at would stop at 6 and the count check would fail.
    size_t at = 0;
    for (const std::string& line : lines) {
        if (at < expected.size() && line.rfind(expected[at], 0) == 0)
            ++at;
    }
    EXPECT_EQ(at, expected.size()) << run.logFile;
    EXPECT_NE(run.logFile.find("Setting user path: " + std::string()), std::string::npos);
    // The start makes the title's user folder under data, named by the default company and the
    // title.
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/data/Pelorin/t"));

    const std::string& out = run.errorOutput;
    ASSERT_NE(positionOf(out, "t: boot"), std::string::npos) << out;
    EXPECT_LT(positionOf(out, "t: boot"), positionOf(out, "t: frame"));
    EXPECT_LT(positionOf(out, "t: frame"), positionOf(out, "t: quitting"));
    EXPECT_LT(positionOf(out, "t: quitting"), positionOf(out, "t: unboot"));
    EXPECT_NE(positionOf(out, "t: unboot"), std::string::npos);
}

TEST(EngineRun, WithoutTheLogSwitchNothingIsLogged)
{
    const std::string folder = makeTitleFolder("t", titleLumps(kQuits));
    const EngineRun run = runTitle(folder, "t", {});
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_EQ(run.logFile, "");
}

TEST(EngineRun, AFatalScriptErrorExitsNonZeroWithoutUnboot)
{
    const std::string folder = makeTitleFolder("t", titleLumps(kFails));
    const EngineRun run = runTitle(folder, "t", {});
    ASSERT_FALSE(run.timedOut);
    // A signal of 0 means the engine ended by itself rather than being killed; the report must
    // appear exactly once, since the second search starts one byte past the first match.
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_EQ(run.signal, 0);
    // The report reaches the terminal once, after the line that says where it happened.
    const size_t report = run.errorOutput.find("Illegal syscall: 999999");
    ASSERT_NE(report, std::string::npos) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("Illegal syscall: 999999", report + 1), std::string::npos) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("Script error in t:clock()V at code offset 39\n"), std::string::npos)
        << run.errorOutput;
    // After a script error unboot()V does not run.
    EXPECT_EQ(run.errorOutput.find("t: unboot"), std::string::npos) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("Sanitizer"), std::string::npos) << run.errorOutput;
}

// A quit exits with status 0 whatever number it is given (the number is dropped), System:fatalError
// with 1, as a script error does.
TEST(EngineRun, AQuitExitsWithZeroWhateverItIsGivenAndAFatalErrorWithOne)
{
    const struct {
        const char* ending;
        int status;
    } cases[] = {
        { "  push_int8 7\n  quit\n", 0 },
        { "  push_string \"t: broken\"\n  syscall 60010\n", 1 },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.ending);
        // Each case gets a fresh title folder, so the two runs share no user data.
        const EngineRun run = runTitle(makeTitleFolder("t", titleLumps(each.ending)), "t", {});
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitStatus, each.status) << run.errorOutput;
    }
}

TEST(EngineRun, SigtermQuitsCleanly)
{
    const std::string folder = makeTitleFolder("t", titleLumps(kRunsOn));
    // The callback gets the running engine's pid and folder; it waits until a frame has reached
    // the captured error output before sending SIGTERM, so the signal lands after boot has started
    // the clock thread. The checks below then show it handled as a quit: no signal status, exit 0
    // and unboot run.
    const EngineRun run = runTitle(folder, "t", {}, [](pid_t engine, const std::string& titleFolder) {
        EXPECT_TRUE(waitFor([&] { return errorOutputSoFar(titleFolder).find("t: frame") != std::string::npos; }));
        kill(engine, SIGTERM);
    });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("t: unboot"), std::string::npos) << run.errorOutput;
}

// In developer mode the start's warning about asset files it cannot read keeps unboot()V from
// running: from a folder with the class file alone (as the assembler page's examples run) a title
// that quits and one that gets SIGTERM end without it; with the folder's ids.def and assets.def
// the same title runs it.
TEST(EngineRun, InDeveloperModeWithoutTheAssetFilesUnbootNeverRuns)
{
    const auto developerRun = [](const char* ending, bool withAssetFiles) {
        const std::string folder = makeTitleFolder("t", {});
        const std::vector<PanLumpInput> lumps = titleLumps(ending);
        // Only the class lump is written, as t.sob; lumps[1] is taken as the class data, as in the
        // verification test further down, which reassembles into lumps[1].
        writeHostFile(folder + "/t.sob", std::string(lumps[1].data.begin(), lumps[1].data.end()));
        // With the asset files, t.ini, ids.def and assets.def are written beside the class file;
        // without them the folder holds the class file alone.
        if (withAssetFiles) {
            writeHostFile(folder + "/t.ini", kSettings);
            writeHostFile(folder + "/ids.def", "//<TYPES>\n#define SOB 3\n#define DATA 10\n//</TYPES>\n");
            writeHostFile(
                folder + "/assets.def", "#define S ASSET(1) // DATA t.ini\n#define C ASSET(100) // SOB t.sob\n");
        }
        // -a t names t as the first class; only the looping title needs the callback, since kQuits
        // ends on its own.
        return runTitle(folder, "t", { "-a", "t" }, [ending](pid_t engine, const std::string& titleFolder) {
            // This compares pointers, which holds because the loop below passes the kQuits and
            // kRunsOn constants themselves.
            if (ending != kRunsOn)
                return;
            EXPECT_TRUE(waitFor([&] { return errorOutputSoFar(titleFolder).find("t: frame") != std::string::npos; }));
            kill(engine, SIGTERM);
        });
    };
    for (const char* ending : { kQuits, kRunsOn }) {
        SCOPED_TRACE(ending);
        for (const bool withAssetFiles : { false, true }) {
            const EngineRun run = developerRun(ending, withAssetFiles);
            ASSERT_FALSE(run.timedOut);
            EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
            EXPECT_NE(run.errorOutput.find("t: frame"), std::string::npos) << run.errorOutput;
            // For both endings, unboot's line appears exactly when the asset files were written.
            EXPECT_EQ(run.errorOutput.find("t: unboot") != std::string::npos, withAssetFiles) << run.errorOutput;
        }
    }
}

TEST(EngineRun, ASecondInstanceExitsAtOnce)
{
    const std::string folder = makeTitleFolder("t", titleLumps(kQuits));
    std::filesystem::create_directories(folder + "/run");
    const std::string lock = folder + "/run/Gorvax";
    // Without forking, so that the process holding the lock is the one the test owns.
    OwnedChild holder(
        [&] { execlp("flock", "flock", "--no-fork", lock.c_str(), "sleep", "600", static_cast<char*>(nullptr)); });
    ASSERT_GT(holder.pid(), 0);
    // flock -n fails while another process holds the lock, so waiting for a nonzero status makes
    // sure the holder has the lock before either engine starts.
    ASSERT_TRUE(waitFor([&] { return runShellStatus("flock -n '" + lock + "' true") != 0; })) << "flock holds no lock";

    const EngineRun second = runTitle(folder, "t", { "-L" });
    // -m lets this start go ahead while the lock is held, so it runs through to unboot.
    const EngineRun multiple = runTitle(folder, "t", { "-m" });
    // The holder is killed only after both runs, so the lock is held throughout.
    holder.stop(SIGKILL);

    EXPECT_EQ(second.exitStatus, 0);
    const std::vector<std::string> lines = logLinesOf(second.logFile);
    // The refused start logs exactly two lines, the second saying why, and writes that same line
    // alone to stderr with an exit status of 0.
    ASSERT_EQ(lines.size(), 2u) << second.logFile;
    EXPECT_EQ(lines[1], "Exiting due to other instance running.");
    EXPECT_EQ(second.errorOutput, "Exiting due to other instance running.\n");

    EXPECT_EQ(multiple.exitStatus, 0);
    EXPECT_NE(multiple.errorOutput.find("t: unboot"), std::string::npos) << multiple.errorOutput;
}

TEST(EngineRun, ALockThatCannotBeOpenedIsSaidAndTheTitleRuns)
{
    const std::string folder = makeTitleFolder("t", titleLumps(kQuits));
    // XDG_RUNTIME_DIR points at a folder that does not exist, so the lock cannot be opened; the
    // first stderr line names that path, the text inside the brackets is not checked, and the
    // title still runs to unboot.
    const EngineRun run = runTitle(folder, "t", {}, {}, 60, { { "XDG_RUNTIME_DIR", folder + "/missing" } });
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    const std::string said = run.errorOutput.substr(0, run.errorOutput.find('\n'));
    EXPECT_EQ(said.rfind("Cannot open the single-instance lock " + folder + "/missing/Gorvax (", 0), 0u) << said;
    EXPECT_TRUE(said.ends_with("): starting without the one-instance check")) << said;
    EXPECT_NE(run.errorOutput.find("t: unboot"), std::string::npos) << run.errorOutput;
}

// A start that finds no title says where it looked, fails, and takes back the empty user folders
// and the registry key it made; what existed before stays.
TEST(EngineRun, AStartThatFindsNoTitleSaysWhereItLookedAndLeavesNothingBehind)
{
    struct Case {
        const char* what;
        const char* existingUserData; // a folder under data/ made before the start, or ""
        bool companyKeyExisted;
    };
    // Every case fails the same way; what differs is what the start must take back:
    // data/<company>/t survives only in the case that made it beforehand, data/<company> only when
    // some folder under it existed, and the registry key only when the store already held it.
    const Case cases[] = {
        { "a fresh user", "", false },
        { "another title's folder", "Pelorin/other", false },
        { "the title's own empty folder", "Pelorin/t", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = makeTitleFolder("t", {});
        // An empty existingUserData means no folder is made before the start.
        if (c.existingUserData[0])
            std::filesystem::create_directories(folder + "/data/" + c.existingUserData);
        const std::string store = folder + "/config/gorvax/local-machine.reg";
        if (c.companyKeyExisted) {
            std::filesystem::create_directories(folder + "/config/gorvax");
            // The key is written into the store before the start, so its survival can be checked
            // against the cases where the start made it.
            writeHostFile(store, "gorvax-registry 1\nK\tSoftware\\Pelorin\\t\n");
        }
        const EngineRun run = runTitle(folder, "t", {});
        ASSERT_FALSE(run.timedOut);
        EXPECT_NE(run.exitStatus, 0);
        EXPECT_NE(run.errorOutput.find("No PAN files found\nLooked for archives named t-*.pan in " + folder + "\n"),
            std::string::npos)
            << run.errorOutput;
        EXPECT_NE(run.errorOutput.find("Class file t does not exist"), std::string::npos) << run.errorOutput;

        EXPECT_EQ(std::filesystem::exists(folder + "/data/Pelorin/t"), std::string(c.existingUserData) == "Pelorin/t");
        EXPECT_EQ(std::filesystem::exists(folder + "/data/Pelorin"), c.existingUserData[0] != '\0');
        if (c.existingUserData[0]) {
            EXPECT_TRUE(std::filesystem::exists(folder + "/data/" + c.existingUserData));
        }
        EXPECT_EQ(readHostFile(store).find("Software\\Pelorin\\t") != std::string::npos, c.companyKeyExisted)
            << readHostFile(store);
    }
}

TEST(EngineRun, ADamagedArchiveIsRefusedWithItsReason)
{
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* reason;
    };
    // Each case damages a copy of a freshly made archive in place; the first checks the full
    // reason text and the others only its category prefix, and the third drops the archive's last
    // byte.
    const Case cases[] = {
        { "a directory byte", [](std::vector<uint8_t>& a) { a[1044] ^= 1; },
            "digest: the segment at byte 0 was changed after it was signed" },
        { "a signature byte", [](std::vector<uint8_t>& a) { a[24] ^= 0x40; }, "signature: " },
        { "cut short", [](std::vector<uint8_t>& a) { a.resize(a.size() - 1); }, "structure: " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = makeTitleFolder("t", titleLumps(kQuits));
        const std::string archive = folder + "/t-000000.pan";
        std::string bytes = readHostFile(archive);
        std::vector<uint8_t> damaged(bytes.begin(), bytes.end());
        c.damage(damaged);
        writeHostFile(archive, std::string(damaged.begin(), damaged.end()));
        const EngineRun run = runTitle(folder, "t", {});
        EXPECT_NE(run.exitStatus, 0);
        EXPECT_NE(run.errorOutput.find(std::string("Archive t-000000.pan refused: ") + c.reason), std::string::npos)
            << run.errorOutput;
        // A refused archive leaves no class to load, so the start also reports that class file t
        // does not exist.
        EXPECT_NE(run.errorOutput.find("Class file t does not exist"), std::string::npos) << run.errorOutput;
    }
}

// The archive's settings ask for the debugger's plug-in. While the user's own file pins keys, they
// are applied only from an archive signed with a trusted key: an untrusted archive is refused and
// its settings load nothing.
TEST(EngineRun, PinnedKeysKeepTheSettingsOfAnUntrustedArchive)
{
    struct Case {
        const char* what;
        const char* pinnedKey; // the test key whose fingerprint the user's file trusts
        bool applied;
    };
    const Case cases[] = {
        { "pinned to the archive's key", "key", true },
        { "pinned to another key", "other", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = makeTitleFolder(
            "t", ::titleLumps("t", std::string("[debug]\r\ndrave=1\r\n") + kSettings, titleSource(kQuits)));
        const std::string fingerprint = commandOutput("'" + std::string(GORVAX_BINARY_DIR)
            + "/tools/pantool/pantool' fingerprint '" + testKeyPath(c.pinnedKey) + "'");
        // pantool's output is checked for 65 characters before it is trusted as the fingerprint
        // line written to the user's t.ini.
        ASSERT_EQ(fingerprint.size(), 65u) << fingerprint;
        std::filesystem::create_directories(folder + "/data/Pelorin/t");
        // TrustedPanKeys in the user's own t.ini is what pins keys; the archive's [debug] drave=1
        // setting is then applied only when the pinned fingerprint matches the signing key, and
        // "Loading drave" in the log shows that it was.
        writeHostFile(folder + "/data/Pelorin/t/t.ini", "[General]\r\nTrustedPanKeys=" + fingerprint);
        const EngineRun run = runTitle(folder, "t", { "-L" });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.logFile.find("Loading drave") != std::string::npos, c.applied) << run.logFile;
        if (c.applied) {
            EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
            continue;
        }
        // With another key pinned the start fails with two reports: the INI block is not applied,
        // and the archive is refused; the first names the archive by its engine path from
        // toEnginePath, joined with a backslash.
        EXPECT_NE(run.exitStatus, 0);
        EXPECT_NE(run.errorOutput.find("The INI block of " + toEnginePath(folder)
                      + "\\t-000000.pan is not applied: its first segment does not verify with a trusted key\n"),
            std::string::npos)
            << run.errorOutput;
        EXPECT_NE(
            run.errorOutput.find("Archive t-000000.pan refused: signature: the segment at byte 0 is signed with a key "
                                 "that is not trusted\n"),
            std::string::npos)
            << run.errorOutput;
    }
}

// Line 1 of the source is the empty one after R"(: the read is on line 6.
const char* const kReadsText = R"(
.class t
.method boot()V script static
  push_int8 1
  push_int8 11
  syscall 160010
  debugprint
  push_int8 0
  quit
)";

// The pinned key's digest check finds a changed lump when a script reads it: the title ends as at
// any script error, and the report says where the script read it.
TEST(EngineRun, AVerificationErrorSaysWhereTheScriptReadTheLump)
{
    std::vector<PanLumpInput> lumps = ::titleLumps("t", kSettings, kReadsText);
    CAssembler assembler;
    // Source-line tracing lets the error name the source line of the read rather than a code
    // offset, so the class lump is reassembled with it in place of the fixture's.
    assembler.traceSourceLines("t.vasm");
    lumps[1].data.clear();
    ASSERT_TRUE(assembler.assemble(kReadsText, lumps[1].data)) << assembler.lastError();
    const std::string text = "t: the text of lump 11";
    lumps.push_back({ 11, 8, "", std::vector<uint8_t>(text.begin(), text.end() + 1) });
    const std::string folder = makeTitleFolder("t", lumps);

    // The data of lump 11 follows its record's empty name.
    const std::string archive = folder + "/t-000000.pan";
    std::string bytes = readHostFile(archive);
    // u32At reads a little-endian 32-bit value at a byte offset of the archive.
    const auto u32At = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8
            | uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    // Directory entries follow the header, each kPanEntrySize bytes, and the loop stops at the one
    // whose first field is 11, the lump pushed above.
    size_t entry = kPanHeaderSize;
    while (u32At(entry) != 11)
        entry += kPanEntrySize;
    // The offset at entry + 8 points at the empty name, so + 1 reaches the data and + 3 its fourth
    // byte; xor with 0x20 turns the 't' of "the" into 'T', changing the lump after it was signed.
    bytes[u32At(entry + 8) + 1 + 3] ^= 0x20;
    writeHostFile(archive, bytes);

    const std::string fingerprint = commandOutput(
        "'" + std::string(GORVAX_BINARY_DIR) + "/tools/pantool/pantool' fingerprint '" + testKeyPath("key") + "'");
    ASSERT_EQ(fingerprint.size(), 65u) << fingerprint;
    std::filesystem::create_directories(folder + "/data/Pelorin/t");
    writeHostFile(folder + "/data/Pelorin/t/t.ini", "[General]\r\nTrustedPanKeys=" + fingerprint);
    const EngineRun run = runTitle(folder, "t", {});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 1) << run.errorOutput;
    const size_t place = run.errorOutput.find("Script error in t:boot()V at line 6\n");
    ASSERT_NE(place, std::string::npos) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("Verification error for lump 11", place), std::string::npos) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find(text), std::string::npos) << run.errorOutput;
}

TEST(EngineRun, ABoundArchiveIsReadFromTheExecutable)
{
    const std::string folder = makeTestFolder();
    const std::string archive = writeTestArchive(folder, "t-000000.pan", { titleLumps(kQuits) });
    // bind writes an executable at folder/t from the engine and the archive; the loose archive is
    // then removed, so the run can only find the title inside that executable, and the execute bit
    // is added before it is started.
    ASSERT_EQ(runShellStatus("'" + std::string(GORVAX_BINARY_DIR) + "/tools/pantool/pantool' bind '"
                  + engineExecutable() + "' '" + archive + "' '" + folder + "/t'"),
        0);
    std::filesystem::remove(archive);
    std::filesystem::permissions(folder + "/t", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    const EngineRun run = runTitle(folder, "t", { "-L" });
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_NE(run.logFile.find("Initing Window System 640, 480"), std::string::npos) << run.logFile;
    EXPECT_NE(run.errorOutput.find("t: unboot"), std::string::npos) << run.errorOutput;
}

TEST(EngineRun, HelpAndVersionAreAnsweredWithoutStartingTheTitle)
{
    struct Case {
        const char* arguments;
        const char* firstLine;
    };
    const Case cases[] = {
        { "--help", "usage: t [switches] [arguments]\n" },
        { "-w --help", "usage: t [switches] [arguments]\n" },
        { "--version", "gorvax " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // A title that would run until stopped.
        const std::string folder = makeTitleFolder("t", titleLumps(kRunsOn));
        // ./t is run directly in the folder with the XDG data and config folders redirected into
        // it; stderr goes to stderr.txt and the shell appends the exit status, and timeout ends
        // the looping title should it ever start.
        const std::string output = commandOutput("cd '" + folder + "' && XDG_DATA_HOME='" + folder
            + "/data' XDG_CONFIG_HOME='" + folder + "/config' timeout 60 ./t " + c.arguments
            + " 2>stderr.txt; echo \"status $?\"");
        EXPECT_EQ(output.rfind(c.firstLine, 0), 0u) << output;
        EXPECT_TRUE(output.ends_with("\nstatus 0\n")) << output;
        EXPECT_EQ(errorOutputSoFar(folder), "");
        // With no data folder made, both answers come before any user folder is created, even with
        // -w ahead of --help.
        EXPECT_FALSE(std::filesystem::exists(folder + "/data")) << "a user folder was made";
    }
}

}

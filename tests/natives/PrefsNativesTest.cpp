// The preference-store natives: stores made, opened from a file, an asset or a text, edited,
// enumerated, written as text and saved; what they write read back by the store's own reader and
// by Python's configparser; saves that fail on a full disk, and saves and closes of a title's store
// whose folder is missing; and the handles that name no store.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <string>
#include <vector>

#include "assets/LumpKind.h"
#include "foundation/PeluPrefs.h"
#include "natives/PrefsNatives.h"
#include "support/EngineProcess.h"
#include "support/FileTestKit.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/NativesWorld.h"
#include "vm/VmInterface.h"

namespace {

using Texts = std::vector<std::string>;

enum : int {
    NEW = 60029, OPEN = 60030, CLOSE = 60031, ERROR = 60032, SET_KEY = 60033, CREATE_KEY = 60034,
    DELETE_KEY = 60035, GET = 60036, SET = 60037, NEXT = 60038, ADD_COMMENT = 60039, SAVE = 60040,
    DELETE = 60041, OPEN_TEXT = 60044, TEXT = 60045, CLEAR = 60046,
};

class PrefsNatives : public testing::Test {
protected:
    void SetUp() override { folder = makeTestFolder(); }
    void TearDown() override { releasePrefsStores(); }

    std::string path(const char* name) const { return folder + "/" + name; }
    int32_t newStore() { return callForInt(NEW, {}); }
    void open(int32_t store, const std::string& file) { callNative(OPEN, { intArg(store), textArg(file.c_str()) }); }
    void set(int32_t store, const char* key, const char* name, const char* value, int encoded = 0)
    {
        EXPECT_TRUE(callNative(SET, { intArg(store), textArg(key), textArg(name), textArg(value), intArg(encoded) }).empty());
    }
    // The pushed text; "<null>" for the null string.
    std::string text(int number, const std::vector<CVeskoValue>& args)
    {
        const std::vector<CVeskoValue> left = callNative(number, args);
        EXPECT_EQ(left.size(), 1u) << number;
        return left.empty() ? "<none>" : left[0].payload == 0 ? "<null>" : textOf(left[0]);
    }
    std::string get(int32_t store, const char* key, const char* name, const char* fallback, int encoded = 0)
    {
        return text(GET, { intArg(store), textArg(key), textArg(name), textArg(fallback), intArg(encoded) });
    }
    int32_t error(int32_t store) { return callForInt(ERROR, intArgs({ store })); }

    std::string folder;
    NativesWorld world;
};

TEST_F(PrefsNatives, SetGetAndEnumerate)
{
    const int32_t store = newStore();
    ASSERT_NE(store, 0);
    open(store, path("game.ini"));
    set(store, "Game", "Level", "3");
    EXPECT_EQ(get(store, "Game", "Level", "1"), "3");
    EXPECT_EQ(get(store, "Game", "Missing", "1"), "1");
    EXPECT_EQ(error(store), 4);
    EXPECT_EQ(get(store, "Nowhere", "Level", "1"), "1");
    EXPECT_EQ(error(store), 4);

    EXPECT_TRUE(callNative(SET_KEY, { intArg(store), textArg("Game") }).empty());
    EXPECT_EQ(error(store), 0);
    EXPECT_EQ(text(NEXT, intArgs({ store })), "Level=3");
    EXPECT_EQ(text(NEXT, intArgs({ store })), "<null>");
    EXPECT_EQ(error(store), 8);

    // A missing key path leaves the current key and sets 3.
    callNative(SET_KEY, { intArg(store), textArg("Nowhere") });
    EXPECT_EQ(error(store), 3);
    EXPECT_EQ(get(store, "", "Level", "-"), "3"); // relative to Game still

    // Children: keys as "[name", values, comments; key paths with any separator.
    callNative(CREATE_KEY, { intArg(store), textArg("/Game/Saves") });
    EXPECT_EQ(error(store), 0);
    callNative(ADD_COMMENT, { intArg(store), textArg("; kept %s") });
    set(store, "/Game\\Saves", "Slot", "a b");
    callNative(SET_KEY, { intArg(store), textArg(":Game") });
    EXPECT_EQ(text(NEXT, intArgs({ store })), "Level=3");
    EXPECT_EQ(text(NEXT, intArgs({ store })), "[Saves");
    EXPECT_EQ(text(NEXT, intArgs({ store })), "; kept %s");
    EXPECT_EQ(text(NEXT, intArgs({ store })), "<null>");
    EXPECT_EQ(get(store, "Saves", "Slot", "-"), "a b"); // relative to the current key

    callNative(DELETE_KEY, { intArg(store), textArg("/Game/Saves") });
    EXPECT_EQ(get(store, "/Game/Saves", "Slot", "gone"), "gone");
    callNative(DELETE, intArgs({ store }));
    EXPECT_EQ(error(store), 0); // the handle names nothing any more
}

// A store that was never read, or that was closed, refuses every change until a read (or a clear)
// gives it a tree; then the same calls succeed.
TEST_F(PrefsNatives, AStoreNotReadRefusesEveryChange)
{
    struct Change {
        int number;
        std::vector<const char*> texts; // after the handle
        int32_t refused;
    };
    const Change changes[] = {
        { SET, { "Game", "Level", "3" }, 5 },
        { CREATE_KEY, { "/Old" }, 5 },
        { DELETE_KEY, { "/Old" }, 3 },
        { SET_KEY, { "/Game" }, 3 },
        { ADD_COMMENT, { "; note" }, 3 },
    };
    auto run = [&](int32_t store, const Change& change) {
        std::vector<CVeskoValue> args { intArg(store) };
        for (const char* text : change.texts)
            args.push_back(textArg(text));
        if (change.number == SET)
            args.push_back(intArg(0));
        EXPECT_TRUE(callNative(change.number, args).empty()) << change.number;
        return error(store);
    };
    const int32_t fresh = newStore();
    const int32_t closed = newStore();
    callNative(OPEN_TEXT, { intArg(closed), textArg("[Game]\r\nLevel=1\r\n") });
    callNative(CLOSE, intArgs({ closed }));
    for (int32_t store : { fresh, closed }) {
        for (const Change& change : changes)
            EXPECT_EQ(run(store, change), change.refused) << "store " << store << " native " << change.number;
        EXPECT_EQ(get(store, "Game", "Level", "none"), "none");
        EXPECT_EQ(error(store), 4);
        EXPECT_EQ(text(TEXT, intArgs({ store })), "");
    }

    // Read from a text, or given an empty tree, each takes the changes.
    callNative(OPEN_TEXT, { intArg(fresh), textArg("") });
    callNative(CLEAR, intArgs({ closed }));
    for (int32_t store : { fresh, closed }) {
        for (const Change& change : changes)
            EXPECT_EQ(run(store, change), 0) << "store " << store << " native " << change.number;
        EXPECT_EQ(text(TEXT, intArgs({ store })), "[Game]\nLevel=3\n; note\n");
    }
    EXPECT_TRUE(world.reports.errors().empty());
}

// What System:prefsOpen makes of each source: the error it sets, what the store then holds, and
// whether a change is saved (error 7 and the file as it was when not). A text the store cannot read
// whole gives System:prefsOpenText the same error and the same tree.
TEST_F(PrefsNatives, EachSourceGivesItsErrorTreeAndSave)
{
    std::string deep;
    for (int level = 0; level < 257; ++level)
        deep += "[k\r\n";
    const std::string huge = path("huge.ini");
    writeHostFile(huge, "");
    ASSERT_EQ(truncate(huge.c_str(), off_t(257) << 20), 0);
    // A file named by an INT32 array: its bytes up to the first 0.
    const std::string named = path("named.ini");
    writeHostFile(named, "[A]\r\nB=1\r\n");
    const VeskoArrayInfo ints = vmNewArray(VESKO_INT32, 1, int32_t(named.size() / 4 + 1));
    std::memcpy(ints.data, named.c_str(), named.size() + 1);
    struct Case {
        const char* what;
        std::string file;   // written first unless empty, then opened, unless source is given
        std::string bytes;  // what the file holds ("-": no file)
        int32_t opened;
        std::string tree;   // System:prefsText after the open; "?" not compared
        int32_t saved;
        CVeskoValue source = intArg(0);
    };
    const Case cases[] = {
        { "a missing file", path("new.ini"), "-", 1, "", 0 },
        { "a folder", folder, "-", 1, "", 7 },
        { "a file of more than 256 MiB", huge, "-", 1, "", 7 },
        { "a missing folder", path("none/p.ini"), "-", 1, "", 7 },
        { "a stray ] at the top", path("stray.ini"), "a=1\r\n]\r\nb=2\r\n", 1, "a=1\n", 7 },
        { "a stray ] in a section", path("inner.ini"), "[A]\r\nx=1\r\n]\r\n[B]\r\n", 2, "[A]\nx=1\n", 7 },
        { "a section without a name", path("unnamed.ini"), "[]\r\n", 1, "", 7 },
        { "a zero byte", path("zero.ini"), std::string("a=1\r\n\0b=2\r\n", 11), 1, "a=1\n", 7 },
        { "keys 257 deep", path("deep.ini"), deep, 2, "?", 7 },
        { "a key path of 1040 characters", path("long.ini"), "[" + std::string(1039, 'k') + "]\r\n", 1, "", 7 },
        { "the null string", "", "-", 1, "", 7, textArg(nullptr) },
        { "an INT32 array", named, "-", 0, "[A]\nB=1\n", 0, arrayArg(VESKO_INT32, ints.handle) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes != "-")
            writeHostFile(c.file, c.bytes);
        const int32_t store = newStore();
        callNative(OPEN, { intArg(store), c.source.type == VESKO_INT32 ? textArg(c.file.c_str()) : c.source });
        EXPECT_EQ(error(store), c.opened);
        const std::string tree = text(TEXT, intArgs({ store }));
        if (c.tree != "?") {
            EXPECT_EQ(tree, c.tree);
        }
        if (c.bytes != "-") {
            const int32_t fromText = newStore();
            callNative(OPEN_TEXT, { intArg(fromText), textArg(c.bytes.c_str()) });
            EXPECT_EQ(error(fromText), c.opened == 0 || c.what == std::string("a zero byte") ? 0 : c.opened);
            EXPECT_EQ(text(TEXT, intArgs({ fromText })), tree);
        }
        set(store, "A", "C", "3");
        callNative(SAVE, intArgs({ store }));
        EXPECT_EQ(error(store), c.saved);
        if (c.bytes != "-") {
            EXPECT_TRUE(readHostFile(c.file) == c.bytes) << "the file changed";
        }
    }
    EXPECT_EQ(readHostFile(path("new.ini")), "[A]\r\nC=3\r\n");
    EXPECT_EQ(readHostFile(named), "[A]\r\nB=1\r\nC=3\r\n");
    EXPECT_EQ(std::filesystem::file_size(huge), uintmax_t(257) << 20);
    EXPECT_FALSE(std::filesystem::exists(path("none")));

    // An asset id with no lump leaves the store as it was, its error too.
    const int32_t store = newStore();
    open(store, path("stray.ini"));
    callNative(OPEN, { intArg(store), intArg(701) });
    EXPECT_EQ(error(store), 1);
    EXPECT_EQ(text(TEXT, intArgs({ store })), "a=1\n");
    EXPECT_TRUE(world.reports.errors().empty());
}

// A walk of System:prefsNext starts over the current key after each thing that ends the one under
// way, and a store not read has nothing to walk.
TEST_F(PrefsNatives, AWalkStartsOverAfterEachReset)
{
    const char* const text0 = "top=1\r\n[A]\r\nx=2\r\n[B]\r\ny=3\r\n";
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::vector<const char*>>> calls; // after the first entry of a walk over /A
        std::string first;                                          // the entry prefsNext gives then
    };
    const Case cases[] = {
        { "a new walk by prefsSetKey", { { SET_KEY, { "/B" } } }, "y=3" },
        { "a failed prefsSetKey", { { SET_KEY, { "/C" } } }, "<null>" },
        { "prefsOpenText", { { OPEN_TEXT, { "k=v" } } }, "k=v" },
        { "prefsClear", { { CLEAR, {} } }, "<null>" },
        { "the walked key deleted", { { DELETE_KEY, { "/A" } } }, "top=1" },
        { "another key deleted", { { DELETE_KEY, { "/B" } } }, "<null>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t store = newStore();
        EXPECT_EQ(text(NEXT, intArgs({ store })), "<null>");
        EXPECT_EQ(error(store), 8);
        callNative(OPEN_TEXT, { intArg(store), textArg(text0) });
        callNative(SET_KEY, { intArg(store), textArg("/A") });
        EXPECT_EQ(text(NEXT, intArgs({ store })), "x=2");
        for (const auto& [number, texts] : c.calls) {
            std::vector<CVeskoValue> args { intArg(store) };
            for (const char* t : texts)
                args.push_back(textArg(t));
            callNative(number, args);
        }
        EXPECT_EQ(text(NEXT, intArgs({ store })), c.first);
    }
}

// A comment keeps the blanks before it in the store, not in its file; a store cleared after a change
// still writes (the emptied tree) at its close; a store never read that a clear gives a tree has no
// file to write; a deleted key is a change to write.
TEST_F(PrefsNatives, CommentsClearsAndDeletionsAsTheFileKeepsThem)
{
    const int32_t store = newStore();
    open(store, path("c.ini"));
    set(store, "A", "B", "1");
    callNative(SET_KEY, { intArg(store), textArg("A") });
    callNative(ADD_COMMENT, { intArg(store), textArg("   note") });
    EXPECT_EQ(text(TEXT, intArgs({ store })), "[A]\nB=1\n   note\n");
    callNative(CLOSE, intArgs({ store }));
    open(store, path("c.ini"));
    EXPECT_EQ(text(TEXT, intArgs({ store })), "[A]\nB=1\nnote\n");

    callNative(DELETE_KEY, { intArg(store), textArg("/A") });
    callNative(CLOSE, intArgs({ store }));
    EXPECT_EQ(error(store), 0);
    EXPECT_EQ(readHostFile(path("c.ini")), "");

    writeHostFile(path("c.ini"), "[A]\r\nB=1\r\n");
    open(store, path("c.ini"));
    callNative(CLEAR, intArgs({ store }));
    callNative(CLOSE, intArgs({ store }));
    EXPECT_EQ(readHostFile(path("c.ini")), "[A]\r\nB=1\r\n") << "an unchanged store cleared writes nothing";
    open(store, path("c.ini"));
    set(store, "A", "C", "2");
    callNative(CLEAR, intArgs({ store }));
    set(store, "D", "E", "3");
    callNative(CLOSE, intArgs({ store }));
    EXPECT_EQ(readHostFile(path("c.ini")), "[D]\r\nE=3\r\n");

    const int32_t never = newStore();
    callNative(CLEAR, intArgs({ never }));
    set(never, "A", "B", "1");
    EXPECT_EQ(error(never), 0);
    callNative(SAVE, intArgs({ never }));
    EXPECT_EQ(error(never), 7);
}

// The file written by the natives (on delete, close or save) reads back through the store and
// through Python's configparser.
TEST_F(PrefsNatives, WrittenFilesReadBackByTheStoreAndByConfigparser)
{
    const int32_t store = newStore();
    open(store, path("options.ini"));
    set(store, "Sound", "Volume", "80");
    set(store, "Sound", "Device", "card 1");
    set(store, "Player", "Name", "Ann");
    callNative(DELETE, intArgs({ store })); // destroying it writes the file
    const std::string python
        = commandOutput("/usr/bin/python3 -c 'import configparser,sys; c=configparser.ConfigParser(); c.optionxform=str; "
                        "c.read(sys.argv[1]); print(c[\"Sound\"][\"Volume\"], c[\"Sound\"][\"Device\"], c[\"Player\"][\"Name\"])' '"
            + path("options.ini") + "' 2>&1");
    EXPECT_EQ(python, "80 card 1 Ann\n");

    const int32_t again = newStore();
    open(again, path("options.ini"));
    EXPECT_EQ(get(again, "Player", "Name", "-"), "Ann");
    set(again, "Player", "Name", "Bo");
    callNative(SAVE, intArgs({ again }));
    EXPECT_EQ(error(again), 0);
    CPeluPrefs reader;
    reader.open(path("options.ini").c_str());
    EXPECT_STREQ(reader.getStringValue("Player", "Name", "-"), "Bo");

    // Closing saves what changed and empties the store.
    set(again, "Player", "Score", "12");
    callNative(CLOSE, intArgs({ again }));
    EXPECT_EQ(get(again, "Player", "Score", "none"), "none");
    reader.open(path("options.ini").c_str());
    EXPECT_STREQ(reader.getStringValue("Player", "Score", "-"), "12");

    // Encoded values read back only encoded.
    open(again, path("options.ini"));
    set(again, "Secret", "Code", "1234", 1);
    EXPECT_EQ(get(again, "Secret", "Code", "-", 1), "1234");
    EXPECT_EQ(get(again, "Secret", "Code", "-", 0), "-");
}

TEST_F(PrefsNatives, TextStoresAreNeverSaved)
{
    const int32_t store = newStore();
    callNative(OPEN_TEXT, { intArg(store), textArg("[Game]\r\nLevel=2\r\n; note\r\n") });
    EXPECT_EQ(get(store, "Game", "Level", "-"), "2");
    EXPECT_EQ(text(TEXT, intArgs({ store })), "[Game]\nLevel=2\n; note\n");
    set(store, "Game", "Level", "5");
    callNative(SAVE, intArgs({ store }));
    callNative(DELETE, intArgs({ store }));
    EXPECT_EQ(commandOutput("ls -A '" + folder + "'"), "");

    // Clearing frees the tree without saving; a store with nothing in it writes nothing.
    const int32_t fileStore = newStore();
    writeHostFile(path("kept.ini"), "[A]\r\nB=1\r\n");
    open(fileStore, path("kept.ini"));
    callNative(CLEAR, intArgs({ fileStore }));
    EXPECT_EQ(text(TEXT, intArgs({ fileStore })), "");
    EXPECT_EQ(get(fileStore, "A", "B", "cleared"), "cleared");
    EXPECT_EQ(readHostFile(path("kept.ini")), "[A]\r\nB=1\r\n");
    EXPECT_EQ(text(TEXT, intArgs({ newStore() })), "");
}

TEST_F(PrefsNatives, OpenFromAnAsset)
{
    writeHostFile(path("asset.ini"), "[Net]\r\nPort=4000\r\n");
    world.addAsset(700, LUMP_DATA, path("asset.ini"));
    const int32_t store = newStore();
    callNative(OPEN, { intArg(store), intArg(700) });
    EXPECT_EQ(get(store, "Net", "Port", "-"), "4000");
    callNative(SAVE, intArgs({ store })); // an asset store has no file
    EXPECT_EQ(readHostFile(path("asset.ini")), "[Net]\r\nPort=4000\r\n");

    // An asset id with no lump leaves the store empty.
    const int32_t empty = newStore();
    callNative(OPEN, { intArg(empty), intArg(701) });
    EXPECT_EQ(text(TEXT, intArgs({ empty })), "");
    EXPECT_EQ(get(empty, "Net", "Port", "none"), "none");
}

// A save that cannot be written reports 7 and the old file stays as it was.
TEST_F(PrefsNatives, ASaveOntoAFullDiskFailsAndKeepsTheOldFile)
{
    const std::string original = "[General]\r\nName=old\r\n";
    writeHostFile(path("keep.ini"), original);
    const int32_t store = newStore();
    open(store, path("keep.ini"));
    set(store, "General", "Name", std::string(5000, 'n').c_str());
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    const struct rlimit small = { 1000, old.rlim_max };
    setrlimit(RLIMIT_FSIZE, &small);
    callNative(SAVE, intArgs({ store }));
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(error(store), 7);
    EXPECT_EQ(readHostFile(path("keep.ini")), original);
    EXPECT_EQ(commandOutput("ls '" + folder + "'"), "keep.ini\n");

    // /dev/full is never replaced: the save fails and the device stays.
    const int32_t full = newStore();
    open(full, "/dev/full");
    set(full, "A", "B", "c");
    callNative(SAVE, intArgs({ full }));
    EXPECT_EQ(error(full), 7);
    struct stat device;
    ASSERT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
}

// A title saves, changes again and closes a store whose folder is missing, then one it can write:
// prefsSave and prefsClose each tell it whether the store was written (error 7 when not).
TEST_F(PrefsNatives, ATitleIsToldWhenItsStoreIsNotWrittenAtSaveAndAtClose)
{
    const std::string missing = path("missing/prefs.ini");
    const std::string written = path("written.ini");
    std::string source = ".class t\n.method boot()V script static\n.locals INT32\n";
    for (const std::string& file : { missing, written }) {
        source += "  syscall 60029\n  pop_local 1\n  push_local 1\n  push_string \"" + file + "\"\n  syscall 60030\n";
        for (const auto& [step, native] : { std::pair { "save", SAVE }, std::pair { "close", CLOSE } })
            source += std::string("  push_local 1\n  push_string \"Game\"\n  push_string \"Step\"\n  push_string \"") + step
                + "\"\n  push_int8 0\n  syscall 60037\n  push_local 1\n  syscall " + std::to_string(native)
                + "\n  push_string \"" + step + " \"\n  push_local 1\n  syscall 60032\n  itos\n  add_str\n  debugprint\n";
    }
    source += "  push_int8 0\n  quit\n  end\n";
    const EngineRun run = runTitle(makeTitleFolder("t", titleLumps("t", "[Video]\r\nDevice=GDI\r\n", source)), "t", {});
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("save 7\nclose 7\nsave 0\nclose 0\n"), std::string::npos) << run.errorOutput;
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
    EXPECT_EQ(readHostFile(written), "[Game]\r\nStep=close\r\n");
}

// A key is made only when the whole of its path from the root ("/" and the name of each key) stays
// within the 1039 characters the reader takes: one past it would make the file unreadable, and every
// later save of the store would be refused. What was made reads back from the file.
TEST_F(PrefsNatives, KeysWhosePathFromTheRootTheReaderWouldRefuseAreNotMade)
{
    const std::string under(518, 'u');
    struct Case {
        const char* current; // made and made current first; "" the root
        std::string path;
        int32_t error;
    };
    const Case cases[] = {
        { "", std::string(1038, 'a'), 0 },
        { "", std::string(1039, 'b'), 5 },
        { "", under + "/" + std::string(519, 'c'), 0 },
        { "", under + "/" + std::string(520, 'd'), 5 },
        { under.c_str(), std::string(519, 'e'), 0 },
        { under.c_str(), std::string(520, 'f'), 5 },
    };
    const int32_t store = newStore();
    open(store, path("long.ini"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        callNative(SET_KEY, { intArg(store), textArg("/") });
        if (*c.current) {
            callNative(CREATE_KEY, { intArg(store), textArg(c.current) });
            callNative(SET_KEY, { intArg(store), textArg(c.current) });
        }
        callNative(CREATE_KEY, { intArg(store), textArg(c.path.c_str()) });
        EXPECT_EQ(error(store), c.error);
        set(store, c.path.c_str(), "Name", "v");
        EXPECT_EQ(error(store), c.error);
    }
    callNative(SAVE, intArgs({ store }));
    EXPECT_EQ(error(store), 0);
    set(store, "/", "Later", "kept");
    callNative(CLOSE, intArgs({ store }));
    EXPECT_EQ(error(store), 0);

    const int32_t again = newStore();
    open(again, path("long.ini"));
    EXPECT_EQ(error(again), 0);
    EXPECT_EQ(get(again, "/", "Later", "-"), "kept");
    for (const Case& c : cases) {
        const std::string whole = "/" + std::string(*c.current ? under + "/" : "") + c.path;
        EXPECT_EQ(get(again, whole.c_str(), "Name", "none"), c.error ? "none" : "v") << c.path.size();
    }
}

// A key deleted leaves the walks of System:prefsNext: one started after the deletion and one under
// way over its parent.
TEST_F(PrefsNatives, ADeletedKeyLeavesEveryWalk)
{
    const int32_t store = newStore();
    callNative(OPEN_TEXT, { intArg(store), textArg("top=1\r\n[A]\r\n[B]\r\nx=2\r\n[C]\r\n") });
    callNative(DELETE_KEY, { intArg(store), textArg("/A") });
    Texts walk;
    for (std::string entry = text(NEXT, intArgs({ store })); entry != "<null>"; entry = text(NEXT, intArgs({ store })))
        walk.push_back(entry);
    EXPECT_EQ(walk, (Texts { "top=1", "[B", "[C" }));
    EXPECT_EQ(error(store), 8);

    callNative(SET_KEY, { intArg(store), textArg("/") });
    EXPECT_EQ(text(NEXT, intArgs({ store })), "top=1");
    callNative(DELETE_KEY, { intArg(store), textArg("/B") });
    callNative(DELETE_KEY, { intArg(store), textArg("/C") });
    EXPECT_EQ(text(NEXT, intArgs({ store })), "<null>");
    EXPECT_EQ(error(store), 8);
}

// System:deletePrefs of a changed store that is not written, whose changes are then lost with the
// handle that prefsError would have read, warns naming the file; one written, or unchanged, does not.
TEST_F(PrefsNatives, DeletingAChangedStoreThatIsNotWrittenWarnsNamingTheFile)
{
    const std::string unreadable = "[A]\r\nB=1\r\n]\r\n";
    writeHostFile(path("bad.ini"), unreadable);
    const std::string notRead = "the file could not be read when the store was opened (or its folder was missing)";
    struct Case {
        std::string file;
        bool changed;
        std::string warning; // "" none
    };
    const Case cases[] = {
        { path("bad.ini"), true, " to " + path("bad.ini") + ": " + notRead },
        { path("missing/prefs.ini"), true, " to " + path("missing/prefs.ini") + ": " + notRead },
        { "/dev/full", true, " to /dev/full: the file could not be written" },
        { "", true, ": it has no file" }, // never read: a clear gave it a tree
        { path("bad.ini"), false, "" },
        { path("good.ini"), true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        world.reports.clear();
        const int32_t store = newStore();
        if (c.file.empty())
            callNative(CLEAR, intArgs({ store }));
        else
            open(store, c.file);
        if (c.changed)
            set(store, "A", "C", "3");
        callNative(DELETE, intArgs({ store }));
        EXPECT_EQ(world.reports.warnings(),
            c.warning.empty() ? Texts {}
                              : Texts { "System:deletePrefs did not write the changed store" + c.warning
                                  + "; its changes are lost" });
        EXPECT_TRUE(world.reports.errors().empty());
    }
    EXPECT_EQ(readHostFile(path("bad.ini")), unreadable);
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
    EXPECT_EQ(readHostFile(path("good.ini")), "[A]\r\nC=3\r\n");
}

// The handle 0 and handles that name no store (never made, deleted) do nothing and leave the
// neutral result.
TEST_F(PrefsNatives, HandlesThatNameNoStoreAreSilent)
{
    const int32_t deleted = newStore();
    callNative(DELETE, intArgs({ deleted }));
    for (int32_t handle : { 0, deleted, 999999, -1 }) {
        struct Case {
            int number;
            std::vector<CVeskoValue> args;
            std::string left;
        };
        const Case cases[] = {
            { OPEN, { intArg(handle), textArg(path("x.ini").c_str()) }, "" },
            { OPEN_TEXT, { intArg(handle), textArg("[A]") }, "" },
            { TEXT, { intArg(handle) }, "" },
            { CLOSE, { intArg(handle) }, "-" },
            { CLEAR, { intArg(handle) }, "-" },
            { SAVE, { intArg(handle) }, "-" },
            { SET_KEY, { intArg(handle), textArg("A") }, "-" },
            { CREATE_KEY, { intArg(handle), textArg("A") }, "-" },
            { DELETE_KEY, { intArg(handle), textArg("A") }, "-" },
            { GET, { intArg(handle), textArg("A"), textArg("B"), textArg("C"), intArg(0) }, "<null>" },
            { SET, { intArg(handle), textArg("A"), textArg("B"), textArg("C"), intArg(0) }, "-" },
            { NEXT, { intArg(handle) }, "<null>" },
            { ADD_COMMENT, { intArg(handle), textArg("; c") }, "-" },
            { DELETE, { intArg(handle) }, "-" },
        };
        for (const Case& c : cases) {
            const std::vector<CVeskoValue> left = callNative(c.number, c.args);
            if (c.left == "-")
                EXPECT_TRUE(left.empty()) << c.number;
            else if (c.number == OPEN || c.number == OPEN_TEXT)
                EXPECT_TRUE(left.empty()) << c.number;
            else {
                ASSERT_EQ(left.size(), 1u) << c.number;
                EXPECT_EQ(left[0].payload == 0 ? "<null>" : textOf(left[0]), c.left) << c.number << " " << handle;
            }
        }
        EXPECT_EQ(error(handle), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(path("x.ini")));
    EXPECT_TRUE(world.reports.errors().empty());
}

// A title's syscalls: newPrefs, prefsOpenText, prefsGet with the arguments in script order.
TEST_F(PrefsNatives, ReachedFromATitle)
{
    MethodRunner runner;
    MethodOutcome outcome = runner.run("", "INT32",
        "syscall 60029|pop_local 1|push_local 1|push_string \"[K]\\r\\nV=7\\r\\n\"|syscall 60044|"
        "push_local 1|push_string \"K\"|push_string \"V\"|push_string \"0\"|push_int32 0|syscall 60036|syscall 990001|"
        "push_local 1|syscall 60032|syscall 990001|push_local 1|syscall 60041");
    EXPECT_EQ(outcome.errors, Texts {});
    ASSERT_EQ(outcome.values.size(), 2u);
    EXPECT_EQ(textOf(outcome.values[0]), "7");
    EXPECT_EQ(outcome.values[1], intArg(0));
}

// Every preference native called from a title takes its arguments and leaves its results, and
// nothing else: a value pushed before the call is the next one on the stack after them.
TEST_F(PrefsNatives, EveryNativeLeavesItsResultsAndNothingElseInATitle)
{
    const std::string file = "\"" + path("title.ini") + "\"";
    struct Case {
        int number;
        std::string arguments; // after the store's handle, unless the native takes a file
        size_t results;
    };
    const Case cases[] = {
        { NEW, "-", 1 },
        { OPEN_TEXT, "push_string \"[K]\"", 0 },
        { OPEN, "push_int32 999", 0 },
        { SET, "push_string \"K\"|push_string \"v\"|push_string \"1\"|push_int8 0", 0 },
        { GET, "push_string \"K\"|push_string \"v\"|push_string \"d\"|push_int8 1", 1 },
        { SET_KEY, "push_string \"K\"", 0 },
        { NEXT, "", 1 },
        { ADD_COMMENT, "push_string \"; c\"", 0 },
        { CREATE_KEY, "push_string \"L\"", 0 },
        { DELETE_KEY, "push_string \"L\"", 0 },
        { TEXT, "", 1 },
        { ERROR, "", 1 },
        { OPEN, "push_string " + file, 0 },
        { SAVE, "", 0 },
        { CLOSE, "", 0 },
        { CLEAR, "", 0 },
        { DELETE, "", 0 },
        { 60017, "push_string " + file + "|push_string \"S\"|push_string \"n\"|push_string \"v\"|push_int8 0", 0 },
        { 60018, "push_string " + file + "|push_string \"S\"|push_string \"n\"|push_string \"d\"|push_int8 0", 1 },
    };
    std::string body = "syscall 60029|pop_local 1";
    size_t recorded = 0;
    for (const Case& c : cases) {
        body += "|push_int32 -77|";
        if (c.number != NEW && c.number != 60017 && c.number != 60018)
            body += "push_local 1|";
        if (c.arguments != "-" && !c.arguments.empty())
            body += c.arguments + "|";
        body += "syscall " + std::to_string(c.number);
        for (size_t k = 0; k <= c.results; ++k)
            body += "|syscall 990001";
        recorded += c.results + 1;
    }
    MethodRunner runner;
    const MethodOutcome outcome = runner.run("", "INT32", body);
    EXPECT_EQ(outcome.errors, Texts {});
    ASSERT_EQ(outcome.values.size(), recorded);
    size_t at = 0;
    for (const Case& c : cases) {
        at += c.results;
        EXPECT_EQ(outcome.values[at++], intArg(-77)) << "native " << c.number;
    }
    EXPECT_EQ(readHostFile(path("title.ini")), "[S]\r\nn=v\r\n");
}

}

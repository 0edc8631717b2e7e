// The preference store: golden files read and written back byte for byte, the parser's rules,
// encoded values, key paths and enumeration, and hostile or failing files that must neither
// crash nor lose data.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/FileStream.h"
#include "foundation/PeluPrefs.h"
#include "support/FileTestKit.h"

namespace {

// GORVAX_SOURCE_DIR must be defined at build time; the tests that save copy the golden files into
// their own folder before opening them.
const std::string kData = std::string(GORVAX_SOURCE_DIR) + "/tests/foundation/data/";

// The nullptr call returns the size needed, terminating zero included (an empty store reports 1),
// and the second call must fill exactly that many bytes; the std::string stops at that zero.
std::string formatted(CPeluPrefs& prefs)
{
    int size = prefs.formatText(nullptr, 0);
    std::vector<char> buffer(size_t(size), '\0');
    EXPECT_EQ(prefs.formatText(buffer.data(), size), size);
    return buffer.data();
}

// Loads text into an in-memory store, which must succeed with 0, and returns what the formatter
// writes back, so each case compares input text against normalized output.
std::string parsed(const std::string& text)
{
    CPeluPrefs prefs;
    EXPECT_EQ(prefs.openMemory(text.data(), unsigned(text.size())), 0) << text;
    return formatted(prefs);
}

// path() joins a file name onto the fixture's fresh folder, so tests never touch each other's
// files.
class PeluPrefsTest : public testing::Test {
protected:
    std::string folder = makeTestFolder();
    std::string path(const std::string& name) const { return folder + "/" + name; }
};

TEST_F(PeluPrefsTest, GoldenFilesRoundTripByteForByte)
{
    // Each golden file is copied, opened, saved and compared, then closed and compared again, so
    // both the explicit save and the save at close are checked against the original bytes.
    for (const char* name : { "prefs-flat.ini", "prefs-blocks.ini", "prefs-encoded.ini" }) {
        std::string original = readHostFile(kData + name);
        ASSERT_FALSE(original.empty()) << name;
        writeHostFile(path(name), original);
        CPeluPrefs prefs;
        ASSERT_EQ(prefs.open(path(name).c_str()), 0) << name;
        EXPECT_EQ(prefs.save(true), 0);
        EXPECT_EQ(readHostFile(path(name)), original) << name;
        EXPECT_EQ(prefs.close(), 0);
        EXPECT_EQ(readHostFile(path(name)), original) << name << ": an unchanged store is not written";
    }
}

TEST_F(PeluPrefsTest, GoldenFilesReadAsExpected)
{
    CPeluPrefs flat;
    ASSERT_EQ(flat.open((kData + "prefs-flat.ini").c_str()), 0);
    // Root values are addressed with the empty key "".
    EXPECT_STREQ(flat.getString("", "Version", "?"), "3");
    EXPECT_STREQ(flat.getString("General", "name", "?"), "My Title");
    // Key lookup ignores case ("general" finds General), and a value keeps everything after the
    // first "=".
    EXPECT_STREQ(flat.getString("general", "Formula", "?"), "a=b+c");
    EXPECT_STREQ(flat.getString("General", "Empty", "?"), "");
    // A leading slash addresses the key from the root.
    EXPECT_EQ(flat.getInt("/Video", "DisplayWidth", 0), 800);
    EXPECT_EQ(flat.setCurrentKey("Empty Section"), 0);
    EXPECT_STREQ(flat.currentKeyPath(), "/Empty Section");

    CPeluPrefs blocks;
    ASSERT_EQ(blocks.open((kData + "prefs-blocks.ini").c_str()), 0);
    // Nested blocks are reached with a backslash-separated key path.
    EXPECT_STREQ(blocks.getString("Game\\Player:Inventory", "Sword", "?"), "1");
    EXPECT_STREQ(blocks.getString("Game", "Difficulty", "?"), "hard");
    // A nullptr key means the current key, here the root; a root value placed after a section in
    // the file still belongs to the root.
    EXPECT_STREQ(blocks.getString(nullptr, "AfterBlock", "?"), "root value after a section");
    EXPECT_STREQ(blocks.getString("Flat", "x", "?"), "1");

    CPeluPrefs encoded;
    ASSERT_EQ(encoded.open((kData + "prefs-encoded.ini").c_str()), 0);
    // Encoding is switched on after open; the lookups made after that decode names and values.
    encoded.setEncoded(true);
    EXPECT_STREQ(encoded.getString("Player", "Name", "?"), "Ann Example");
    EXPECT_EQ(encoded.getInt("Player", "HighScore", 0), 123456);
    EXPECT_STREQ(encoded.getString("Player", "Key?", "?"), "\xfe\xff>>?");
    // A forward slash also separates key path parts.
    EXPECT_STREQ(encoded.getString("Options/Keys", "Jump", "?"), "space bar = up");
    EXPECT_STREQ(encoded.getString("Player", "name", "?"), "?") << "encoded names compare byte for byte";
    // The failed lookup sets lastError to 4, the same code a missing name gives elsewhere.
    EXPECT_EQ(encoded.lastError(), 4);
}

TEST_F(PeluPrefsTest, EncodedValuesAreWrittenAsTheGoldenFileHasThem)
{
    CPeluPrefs prefs;
    // The file does not exist yet; open's result is ignored because the store is written at close.
    prefs.open(path("new.ini").c_str());
    prefs.setEncoded(true);
    prefs.addComment("", "; encoded settings");
    ASSERT_TRUE(prefs.setString("Player", "Name", "Ann Example"));
    ASSERT_TRUE(prefs.setInt("Player", "HighScore", 123456));
    ASSERT_TRUE(prefs.setString("Player", "Key?", "\xfe\xff>>?"));
    ASSERT_TRUE(prefs.setInt("Options", "Volume", 7));
    ASSERT_TRUE(prefs.setString("Options\\Keys", "Jump", "space bar = up"));
    // close writes the changed store, and its bytes must equal the golden file, so encoding the
    // same inputs always gives the same text.
    EXPECT_EQ(prefs.close(), 0);
    EXPECT_EQ(readHostFile(path("new.ini")), readHostFile(kData + "prefs-encoded.ini"));
}

TEST_F(PeluPrefsTest, EncodedValuesWithABrokenCheckGiveTheDefault)
{
    std::string golden = readHostFile(kData + "prefs-encoded.ini");
    struct Case {
        std::string from, to;
        int code;
    } cases[] = {
        { "=ec72977a", "=ec72977b", 9 },  // check digits altered
        { "=ec72977a", "=EC72977A", 0 },  // the digits compare ignoring case
        { "W5uIEV4YW1w", "W5uIEV4YW1x", 9 }, // the value altered
        { "=ec72977aQW5uIEV4YW1wbGU$", "=ec7297", 9 }, // shorter than the check
    };
    for (const Case& c : cases) {
        std::string text = golden;
        // Each case makes one replacement at the first occurrence; if the from text were missing,
        // find would give npos and replace would throw std::out_of_range.
        text.replace(text.find(c.from), c.from.size(), c.to);
        CPeluPrefs prefs;
        ASSERT_EQ(prefs.openMemory(text.data(), unsigned(text.size())), 0);
        prefs.setEncoded(true);
        const char* value = prefs.getString("Player", "Name", "default");
        // A broken check sets lastError to 9 and getString returns the caller's default; a passing
        // one leaves 0 and the decoded name.
        EXPECT_EQ(prefs.lastError(), c.code) << c.to;
        EXPECT_STREQ(value, c.code ? "default" : "Ann Example") << c.to;
    }

    // A value longer than the old fixed decode buffer comes back whole.
    std::string longValue(30000, 'q');
    // The "end" tail means a value cut anywhere cannot compare equal.
    longValue += "end";
    CPeluPrefs prefs;
    // Empty text gives an empty in-memory store, so nothing is read from disk.
    prefs.openMemory("", 0);
    prefs.setEncoded(true);
    ASSERT_TRUE(prefs.setString("", "Long", longValue.c_str()));
    EXPECT_EQ(std::string(prefs.getString("", "Long", "")), longValue);
}

TEST(PeluPrefsParserTest, LinesReadAndWriteBackAsTheFormatSays)
{
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        { "a=1\n[S]\nb=2\n", "a=1\n[S]\nb=2\n" },
        { "[General]\n   Name = My Title  \t\n", "[General]\nName=My Title\n" },
        { "key=a=b\nkey2=\n==x=y\n", "key=a=b\nkey2=\nx=y\n" },
        { ";x=1\n\n  ; indented\nplain words\n", ";x=1\n\n; indented\nplain words\n" },
        { "[Outer\n x=1\n [Inner]\n y=2\n", "[Outer]\nx=1\n[Inner]\ny=2\n" },       // a flat header ends the block
        { "[A]\na=1\n[B]\nb=1\n[a]\nc=3\n", "[A]\na=1\nc=3\n[B]\nb=1\n" },        // repeated sections merge
        { "[A]\nv=1\nV=2\n", "[A]\nv=2\n" },                                       // the later value replaces
        { "[B\n[C\nz=1\n]\n]\n", "[B\n  [C\n    z=1\n  ]\n]\n" },
        { "[Open\nnever closed=1", "[Open]\nnever closed=1\n" },
        { "[Outer\n]\nroot=after\n", "root=after\n[Outer]\n" },                    // a root value cannot follow a flat section
        { "a\r\nb\rc\nd", "a\nb\nc\nd\n" },
        { "[[x]]\n", "[x]\n" },
        { "[x=1\n", "[x=1\n" },                                                    // with "=" it is a value
        { "]x\n", "]x\n" },
    };
    // Whitespace around names and values is trimmed, comments lose their indent, nested blocks are
    // written indented two spaces per level, CR, CRLF and LF all become LF, and a last line
    // without a newline gets one.
    for (const Case& c : cases)
        EXPECT_EQ(parsed(c.text), c.written) << c.text;
}

TEST(PeluPrefsParserTest, MalformedSectionsAreLoadErrors)
{
    struct Case {
        const char* text;
        int code;
    } cases[] = {
        { "]\n", 1 },
        { "[A]\nx=1\n] \n", 2 },
        { "[]\n", 1 },
        { "[Outer\n[\n", 2 },
    };
    for (const Case& c : cases) {
        CPeluPrefs prefs;
        // Each malformed header stops the load: openMemory returns the code and loadError keeps it
        // afterwards.
        EXPECT_EQ(prefs.openMemory(c.text, unsigned(strlen(c.text))), c.code) << c.text;
        EXPECT_EQ(prefs.loadError(), c.code);
    }
}

TEST_F(PeluPrefsTest, NamesThatDifferInCaseFindTheFirstAndKeepTheirOrderThroughSaves)
{
    struct Lookup {
        const char* key;
        const char* name;
        const char* value;
    };
    struct Case {
        const char* file;
        const char* written;
        std::vector<Lookup> lookups;
    } cases[] = {
        // Sections repeated in another case are the first one.
        { "[Key]\r\na=1\r\n[KEY]\r\nb=2\r\n[key\r\nc=3\r\n]\r\n", "[Key]\r\na=1\r\nb=2\r\nc=3\r\n",
            { { "kEY", "A", "1" }, { "key", "B", "2" }, { "/KEY", "c", "3" } } },
        // A value repeated in another case keeps the first one's name and place.
        { "v=1\r\nV=2\r\nother=x\r\nv=3\r\n", "v=3\r\nother=x\r\n", { { "", "V", "3" }, { "", "OTHER", "x" } } },
        // Only ASCII letters fold: a-umlaut and A-umlaut of Windows-1252 are two names.
        { "\xe4=1\r\n\xc4=2\r\nX\xe4=3\r\nx\xe4=4\r\n", "\xe4=1\r\n\xc4=2\r\nX\xe4=4\r\n",
            { { "", "\xe4", "1" }, { "", "\xc4", "2" }, { "", "x\xe4", "4" }, { "", "X\xc4", "?" } } },
        { "[A\r\n  [b\r\n    x=1\r\n  ]\r\n  [B\r\n    y=2\r\n  ]\r\n]\r\n", "[A\r\n  [b\r\n    x=1\r\n    y=2\r\n  ]\r\n]\r\n",
            { { "a/B", "X", "1" }, { "A\\b", "Y", "2" } } },
    };
    for (const Case& c : cases) {
        writeHostFile(path("case.ini"), c.file);
        // The second round reads what the first round saved, so the merged layout must stay stable
        // across repeated saves.
        for (int round = 0; round < 2; ++round) {
            CPeluPrefs prefs;
            ASSERT_EQ(prefs.open(path("case.ini").c_str()), 0) << c.file;
            for (const Lookup& l : c.lookups)
                EXPECT_STREQ(prefs.getString(l.key, l.name, "?"), l.value) << c.file << " round " << round << ": " << l.name;
            EXPECT_EQ(prefs.save(true), 0);
            EXPECT_EQ(readHostFile(path("case.ini")), c.written) << c.file << " round " << round;
        }
    }
}

TEST(PeluPrefsStoreTest, AKeyDeletedAndMadeAgainIsANewKeyAtTheEnd)
{
    CPeluPrefs prefs;
    const char* text = "[One]\na=1\n[Two\n[Inner\nb=2\n]\n]\n";
    ASSERT_EQ(prefs.openMemory(text, unsigned(strlen(text))), 0);
    // "/one" matches [One] ignoring case.
    ASSERT_EQ(prefs.deleteKey("/one"), 0);
    // setString makes the key again with the spelling given ("ONE") and puts it last; the deleted
    // value a does not come back.
    EXPECT_TRUE(prefs.setString("ONE", "c", "3"));
    EXPECT_STREQ(prefs.getString("one", "a", "gone"), "gone");
    EXPECT_STREQ(prefs.getString("One", "C", "?"), "3");
    EXPECT_EQ(formatted(prefs), "[Two\n  [Inner\n    b=2\n  ]\n]\n[ONE]\nc=3\n");
    // Enumerating the root lists its keys with a leading "[", in stored order.
    EXPECT_STREQ(prefs.beginEnum(""), "[Two") << "the deleted key is passed";
    EXPECT_STREQ(prefs.enumNext(), "[ONE");
    EXPECT_EQ(prefs.enumNext(), nullptr);

    // Inner keys leave their parent's index too, also when the parent goes next.
    ASSERT_EQ(prefs.deleteKey("two/inner"), 0);
    EXPECT_EQ(formatted(prefs), "[Two]\n[ONE]\nc=3\n") << "a key without keys is written flat";
    EXPECT_TRUE(prefs.setString("Two/INNER", "d", "4"));
    // [Two] is deleted after its inner key was made again, and the value d goes with it.
    ASSERT_EQ(prefs.deleteKey("/Two"), 0);
    ASSERT_EQ(prefs.deleteKey("/One"), 0);
    // A missing key gives 3 from setCurrentKey.
    EXPECT_EQ(prefs.setCurrentKey("Two"), 3);
    EXPECT_EQ(formatted(prefs), "");
    EXPECT_TRUE(prefs.setString("two", "e", "5"));
    EXPECT_EQ(formatted(prefs), "[two]\ne=5\n");
    // clear empties the store, so "Two" is a new key spelled as given.
    prefs.clear();
    EXPECT_TRUE(prefs.setString("Two", "f", "6"));
    EXPECT_EQ(formatted(prefs), "[Two]\nf=6\n");
}

TEST(PeluPrefsStoreTest, EncodedNamesThatDifferInCaseOnlyStayApart)
{
    // "A" and "\xa9" encode as QQ$$ and qQ$$.
    CPeluPrefs prefs;
    prefs.openMemory("", 0);
    prefs.setEncoded(true);
    ASSERT_TRUE(prefs.setString("S", "A", "first"));
    ASSERT_TRUE(prefs.setString("S", "\xa9", "second"));
    EXPECT_STREQ(prefs.getString("S", "A", "?"), "first");
    EXPECT_STREQ(prefs.getString("S", "\xa9", "?"), "second");
    ASSERT_TRUE(prefs.setString("S", "\xa9", "changed"));
    EXPECT_STREQ(prefs.getString("S", "A", "?"), "first");
    EXPECT_STREQ(prefs.getString("S", "\xa9", "?"), "changed");
    // Enumerated entries are "name=value" lines in stored, encoded form; both are copied into
    // std::string before the next call.
    const std::string first = prefs.beginEnum("S"), second = prefs.enumNext();
    EXPECT_EQ(first.substr(0, 5), "QQ$$=");
    EXPECT_EQ(second.substr(0, 5), "qQ$$=");
    // Entries are written in the order they were added.
    EXPECT_EQ(formatted(prefs), "[S]\n" + first + "\n" + second + "\n");

    // Asked in plain form, a name ignoring case finds the first.
    prefs.setEncoded(false);
    // With encoding off, names are plain text compared ignoring ASCII case, so "qQ$$" finds the
    // first entry, QQ$$, and the value comes back as its raw encoded text.
    EXPECT_EQ(std::string(prefs.getString("S", "qQ$$", "?")), first.substr(5));
    // The plain set replaces QQ$$'s value but keeps its name and place; the qQ$$ entry is
    // untouched.
    ASSERT_TRUE(prefs.setString("S", "qq$$", "plain"));
    EXPECT_EQ(formatted(prefs), "[S]\nQQ$$=plain\n" + second + "\n");
    prefs.setEncoded(true);
    // With encoding back on, the second entry still decodes as before.
    EXPECT_STREQ(prefs.getString("S", "\xa9", "?"), "changed");
}

TEST_F(PeluPrefsTest, TheTextEndsAtAZeroByte)
{
    // A block given with its terminating zero reads as the text before it.
    const char block[] = "[General]\nName=Title\n";
    CPeluPrefs memory;
    // sizeof block counts the terminating zero, so the zero is part of the length given.
    EXPECT_EQ(memory.openMemory(block, sizeof block), 0);
    EXPECT_STREQ(memory.getString("General", "Name", ""), "Title");

    // A file with a zero byte inside is read up to it and never rewritten.
    const char bytes[] = "[General]\r\nName=Title\r\n\0tail=kept\r\n";
    // sizeof - 1 drops only the array's own terminator, so the file holds the inner zero byte and
    // the tail after it.
    const std::string file(bytes, sizeof bytes - 1);
    writeHostFile(path("zero.ini"), file);
    CPeluPrefs prefs;
    // open returns 1 for this file, yet the text before the zero is loaded and readable.
    EXPECT_EQ(prefs.open(path("zero.ini").c_str()), 1);
    EXPECT_STREQ(prefs.getString("General", "Name", ""), "Title");
    prefs.setString("General", "Name", "changed");
    // The save is refused with 7, and the file keeps its bytes, tail included.
    EXPECT_EQ(prefs.save(true), 7);
    EXPECT_EQ(readHostFile(path("zero.ini")), file);
}

TEST(PeluPrefsStoreTest, ValuesKeysAndErrors)
{
    CPeluPrefs prefs;
    const char* text = "[General]\nName=Title\nBad=abc\n[Deep\n[Er\nv=1\n]\n]\n";
    ASSERT_EQ(prefs.openMemory(text, unsigned(strlen(text))), 0);
    EXPECT_STREQ(prefs.getString("General", "Missing", "dflt"), "dflt");
    EXPECT_EQ(prefs.lastError(), 4);
    EXPECT_STREQ(prefs.getString("NoKey", "Name", "dflt"), "dflt");
    EXPECT_EQ(prefs.lastError(), 4);
    EXPECT_STREQ(prefs.getString("General", nullptr, "dflt"), "dflt");
    // A value that is not a number reads as 0, not as the default.
    EXPECT_EQ(prefs.getInt("General", "Bad", 5), 0);
    EXPECT_EQ(prefs.getInt("General", "Missing", -17), -17);
    EXPECT_TRUE(prefs.getBool("General", "Missing", true));
    prefs.setInt("General", "Zero", 0);
    // A stored "0" is false; only a missing value gives the default.
    EXPECT_FALSE(prefs.getBool("General", "Zero", true));
    EXPECT_TRUE(prefs.setBool("General", "Flag", true));
    EXPECT_STREQ(prefs.getString("General", "Flag", ""), "1");

    EXPECT_EQ(prefs.setCurrentKey("Deep/Er"), 0);
    EXPECT_STREQ(prefs.currentKeyPath(), "/Deep/Er");
    // With Deep/Er current, a nullptr key reads from it.
    EXPECT_STREQ(prefs.getString(nullptr, "v", "?"), "1");
    // A leading slash ignores the current key.
    EXPECT_STREQ(prefs.getString("/General", "Name", "?"), "Title");
    EXPECT_EQ(prefs.setCurrentKey("Nope"), 3);
    // createKey makes missing parents along the path.
    EXPECT_EQ(prefs.createKey("New/Nested"), 0);
    EXPECT_EQ(prefs.setCurrentKey("New\\Nested"), 0);
    EXPECT_EQ(prefs.createKey("[Top"), 0) << "a leading [ starts at the root when creating";
    EXPECT_EQ(prefs.setCurrentKey("/Top"), 0);
    // The refused name "Bad]" gives 5, but "Made" before it was already made.
    EXPECT_EQ(prefs.createKey("Made/Bad]"), 5);
    EXPECT_EQ(prefs.setCurrentKey("/Top/Made"), 0) << "the keys before the refused name stay";

    // deleteKey of the current key makes the root current; the key is gone for good.
    EXPECT_EQ(prefs.setCurrentKey("/Deep/Er"), 0);
    EXPECT_EQ(prefs.deleteKey("/Deep"), 0);
    // The root's path is "", while every other key path starts with "/".
    EXPECT_STREQ(prefs.currentKeyPath(), "");
    EXPECT_EQ(prefs.setCurrentKey("/Deep"), 3);
    // A second delete of the same key gives 3.
    EXPECT_EQ(prefs.deleteKey("/Deep"), 3);
    EXPECT_EQ(formatted(prefs).find("Deep"), std::string::npos);
    EXPECT_EQ(prefs.deleteKey(""), 3) << "the root is not a key to delete";
}

TEST(PeluPrefsStoreTest, NamesAndValuesThatWouldReadBackOtherwiseAreRefused)
{
    CPeluPrefs prefs;
    prefs.openMemory("", 0);
    struct Case {
        const char* key;
        const char* name;
        const char* value;
    } refused[] = {
        { "S", "a", "line\nbreak" }, { "S", "a", "cr\rhere" }, { "S", "a=b", "v" }, { "S", ";a", "v" },
        { "S", "[a", "v" }, { "S", "] a", "v" }, { "S", "", "v" }, { "S", " padded", "v" },
        { "S]", "a", "v" }, { "S=x", "a", "v" }, { "x[y", "a", "v" }, { "S", "a", nullptr },
    };
    // Each refused setString returns false with lastError 5 and stores nothing, as the empty
    // formatted text further down shows.
    for (const Case& c : refused) {
        EXPECT_FALSE(prefs.setString(c.key, c.name, c.value)) << c.key << " " << c.name;
        EXPECT_EQ(prefs.lastError(), 5);
    }
    for (const char* text : { "x=1", "[k", "  ] x", "two\nlines", "; two\nlines" })
        EXPECT_EQ(prefs.addComment("", text), 5) << text << " would read back as something else";
    // A comment for a missing key gives 3.
    EXPECT_EQ(prefs.addComment("missing", "; c"), 3);
    EXPECT_EQ(formatted(prefs), "");
    // In encoded form the same texts are safe.
    prefs.setEncoded(true);
    // Names and values in encoded form may hold "=" and line breaks.
    EXPECT_TRUE(prefs.setString("S", "a=b", "line\nbreak"));
    EXPECT_STREQ(prefs.getString("S", "a=b", ""), "line\nbreak");
}

TEST(PeluPrefsStoreTest, EnumerationAndFormattedText)
{
    CPeluPrefs prefs;
    const char* text = "[K\n; note\nv=1\n]\n[Sub]\n";
    ASSERT_EQ(prefs.openMemory(text, unsigned(strlen(text))), 0);
    // Enumerating a key gives its entries in file order, comments included.
    EXPECT_STREQ(prefs.beginEnum("K"), "; note");
    EXPECT_STREQ(prefs.enumNext(), "v=1");
    EXPECT_EQ(prefs.enumNext(), nullptr);
    // Past the last entry enumNext returns nullptr and sets lastError to 8.
    EXPECT_EQ(prefs.lastError(), 8);
    EXPECT_EQ(prefs.beginEnum("missing"), nullptr);
    EXPECT_EQ(prefs.lastError(), 3);
    EXPECT_EQ(prefs.setCurrentKey(""), 0);
    // After setCurrentKey, enumNext without a new beginEnum goes through the current key's
    // entries.
    EXPECT_STREQ(prefs.enumNext(), "[K") << "starts on the current key";
    EXPECT_STREQ(prefs.enumNext(), "[Sub");
    prefs.deleteKey("/K");
    EXPECT_STREQ(prefs.beginEnum(nullptr), "[Sub") << "a deleted key is no entry";

    prefs.clear();
    EXPECT_EQ(prefs.formatText(nullptr, 0), 1);
    char small[8] = "";
    prefs.setString("Section", "name", "a long value that does not fit");
    // The buffer is 8 bytes: 7 characters and a terminating zero are written, and the return value
    // is the buffer size, not the full length.
    EXPECT_EQ(prefs.formatText(small, sizeof small), int(sizeof small));
    EXPECT_STREQ(small, "[Sectio") << "cut to the buffer given, never past it";
}

TEST_F(PeluPrefsTest, ChangesAreSavedAtCloseUnlessInMemory)
{
    {
        CPeluPrefs prefs;
        // open returns 1 for a missing file, yet loadError stays 0, so the store may still be
        // written later.
        EXPECT_EQ(prefs.open(path("user.ini").c_str()), 1) << "missing file: an empty store";
        EXPECT_EQ(prefs.loadError(), 0);
        prefs.setString(nullptr, "Root", "first");
        prefs.setString("General", "Name", "x");
        prefs.setString(nullptr, "Later", "after a section");
    }
    // The destructor saved the store: root values come before any section even when set after one,
    // and files get CRLF line endings.
    EXPECT_EQ(readHostFile(path("user.ini")), "Root=first\r\nLater=after a section\r\n[General]\r\nName=x\r\n");
    CPeluPrefs reread;
    reread.open(path("user.ini").c_str());
    EXPECT_STREQ(reread.getString("", "Later", "?"), "after a section");

    CPeluPrefs memory;
    // A memory store writes nothing: save and close both return 0, and fileName reports
    // "$memory$".
    memory.openMemory("a=1", 3);
    EXPECT_TRUE(memory.isMemory());
    EXPECT_STREQ(memory.fileName(), "$memory$");
    memory.setString("", "a", "2");
    EXPECT_EQ(memory.save(true), 0);
    EXPECT_EQ(memory.close(), 0);
}

// A store opened in a folder that is missing is never written, not even once the folder is made:
// its save and its close say so.
TEST_F(PeluPrefsTest, AStoreOfAMissingFolderIsNeverWritten)
{
    CPeluPrefs prefs;
    EXPECT_EQ(prefs.open(path("later/user.ini").c_str()), 1);
    prefs.setString("General", "Name", "x");
    // save(false) returns 7 while the folder is missing.
    EXPECT_EQ(prefs.save(false), 7);
    std::filesystem::create_directory(path("later"));
    // Making the folder afterwards does not change that: close also returns 7.
    EXPECT_EQ(prefs.close(), 7);
    EXPECT_EQ(prefs.lastError(), 7);
    // The folder stays empty, so nothing was written at close.
    EXPECT_EQ(namesIn(path("later")), std::vector<std::string> {});
}

TEST_F(PeluPrefsTest, HostileFilesNeitherCrashNorLoseData)
{
    // 100,000 nested sections: a load error, and the file is never rewritten.
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "[n\n";
    writeHostFile(path("nested.ini"), nested);
    {
        CPeluPrefs prefs;
        // open returns nonzero and loadError is set; the store can still be changed in memory.
        EXPECT_NE(prefs.open(path("nested.ini").c_str()), 0);
        EXPECT_NE(prefs.loadError(), 0);
        prefs.setString("", "x", "1");
        // save(true) still refuses with 7, so the failed load protects the file.
        EXPECT_EQ(prefs.save(true), 7);
        EXPECT_EQ(prefs.close(), 7) << "the close of a changed store that it does not write says so";
        EXPECT_EQ(prefs.lastError(), 7);
        EXPECT_EQ(prefs.close(), 0) << "an empty store has nothing to save";
        EXPECT_EQ(prefs.lastError(), 0);
    }
    EXPECT_EQ(readHostFile(path("nested.ini")), nested);

    // Long lines, a byte-order mark and a CR inside a value.
    std::string longName(2000, 'N'), longValue(2000, 'v');
    // The UTF-8 byte-order mark comes first, then 2000-character names, values and comments, and a
    // lone CR inside a value.
    std::string text = "\xEF\xBB\xBF[General]\r\n" + longName + "=" + longValue + "\r\nsplit=x\ry\r\n; " + std::string(2000, 'c') + "\r\n";
    writeHostFile(path("hostile.ini"), text);
    CPeluPrefs prefs;
    ASSERT_EQ(prefs.open(path("hostile.ini").c_str()), 0);
    EXPECT_EQ(std::string(prefs.getString("General", longName.c_str(), "")), longValue);
    // A lone CR ends the line: split reads "x", and "y" becomes a line of its own, written back
    // with CRLF.
    EXPECT_STREQ(prefs.getString("General", "split", ""), "x");
    EXPECT_EQ(prefs.save(true), 0);
    std::string written = readHostFile(path("hostile.ini"));
    EXPECT_EQ(written.substr(0, 3), "\xEF\xBB\xBF") << "the mark is kept";
    EXPECT_NE(written.find(longName + "=" + longValue + "\r\n"), std::string::npos);
    EXPECT_NE(written.find("split=x\r\ny\r\n"), std::string::npos) << "both halves of the value survive";
    EXPECT_NE(written.find(std::string(2000, 'c')), std::string::npos);
}

TEST_F(PeluPrefsTest, AFailedSaveLeavesTheOldFileIntact)
{
    const std::string original = "[General]\r\nName=old\r\n";
    writeHostFile(path("keep.ini"), original);
    CPeluPrefs prefs;
    ASSERT_EQ(prefs.open(path("keep.ini").c_str()), 0);
    prefs.setString("General", "Name", std::string(5000, 'n').c_str());

    // Ignoring SIGXFSZ makes a write past RLIMIT_FSIZE fail with an error instead of ending the
    // test process.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // The 1000-byte limit is below the 5000-byte value, so the save must fail partway.
    struct rlimit small = { 1000, old.rlim_max };
    setrlimit(RLIMIT_FSIZE, &small);
    int result = prefs.save(false);
    // The limit is restored before any check, so a failing expectation cannot leave it in place.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(readHostFile(path("keep.ini")), original);
    // Only keep.ini remains in the folder after the failed attempt.
    EXPECT_EQ(commandOutput("ls " + folder), "keep.ini\n") << "no temporary file is left";

    // The store is still dirty, so save(false) writes it now that the limit is gone.
    EXPECT_EQ(prefs.save(false), 0) << "still dirty: saved once there is room";
    EXPECT_NE(readHostFile(path("keep.ini")), original);
}

TEST(PeluPrefsPermissionTest, ReadOnlyFolderAndUnreadableFile)
{
    // A folder of its own under /tmp, so that an ordinary user can reach it.
    char pattern[] = "/tmp/gorvax-prefs-XXXXXX";
    // mkdtemp replaces the XXXXXX in pattern itself and makes the folder.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    const std::string original = "[General]\r\nName=old\r\n";
    writeHostFile(folder + "/ro.ini", original);
    writeHostFile(folder + "/secret.ini", original);
    chmod((folder + "/ro.ini").c_str(), 0644);
    chmod((folder + "/secret.ini").c_str(), 0600);
    // Under root, a root-owned 0600 file already keeps an unprivileged reader out; otherwise the
    // owner is shut out with 0000.
    if (geteuid() != 0)
        chmod((folder + "/secret.ini").c_str(), 0000);
    // With mode 0555 the files can still be read, but nothing new can be made in the folder.
    chmod(folder.c_str(), 0555);

    int readOnly = runUnprivileged([&] {
        CPeluPrefs prefs;
        if (prefs.open((folder + "/ro.ini").c_str()) != 0)
            return 100;
        prefs.setString("General", "Name", "new");
        return prefs.save(false);
    });
    // The save fails with 7 and the file keeps its old bytes.
    EXPECT_EQ(readOnly, 7);
    EXPECT_EQ(readHostFile(folder + "/ro.ini"), original);

    // The folder is writable again, so only the unreadable file stands in the way.
    chmod(folder.c_str(), 0777);
    int unreadable = runUnprivileged([&] {
        CPeluPrefs prefs;
        int opened = prefs.open((folder + "/secret.ini").c_str());
        prefs.setString("General", "Name", "new");
        int saved = prefs.save(true);
        // save's code comes back only when open reported 1 with loadError 1; otherwise 100 plus
        // open's result marks an unexpected open.
        return opened == 1 && prefs.loadError() == 1 ? saved : 100 + opened;
    });
    EXPECT_EQ(unreadable, 7) << "a file that could not be read is never overwritten";
    // The read permission is restored so the test can compare the file and rm can remove the
    // folder.
    chmod((folder + "/secret.ini").c_str(), 0600);
    EXPECT_EQ(readHostFile(folder + "/secret.ini"), original);
    commandOutput("rm -rf " + folder);
}

}

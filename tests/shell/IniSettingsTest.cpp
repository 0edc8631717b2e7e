// The INI settings: the user's file over the archive's block, developer mode without the block,
// the block only from a trusted archive while keys are pinned, the block's reader against damaged
// and hostile archives, and the language base.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "assets/PanSignature.h"
#include "foundation/FileStream.h"
#include "foundation/PathAliases.h"
#include "foundation/PathMapping.h"
#include "host/LanguageBase.h"
#include "shell/Engine.h"
#include "shell/IniSettings.h"
#include "shell/StartUp.h"
#include "support/EngineStubs.h"
#include "support/PanFixture.h"
#include "support/RecordingLogger.h"

namespace {

// The archive's block, with CRLF line ends: HeapSize 111 and PreloadSpeed 7 under General,
// DisplayWidth 1024 under Video.
constexpr const char* kArchiveIni = "[General]\r\nHeapSize=111\r\nPreloadSpeed=7\r\n[Video]\r\nDisplayWidth=1024\r\n";

// Builds the block's lump as id 1, kind 10, named "t.ini"; the hostile cases show that the reader
// refuses the block when the first directory entry holds another id.
PanLumpInput iniLump(const std::string& text)
{
    PanLumpInput lump;
    lump.id = 1;
    lump.kind = 10;
    lump.name = "t.ini";
    lump.data.assign(text.begin(), text.end());
    return lump;
}

// Writes value little-endian into four bytes; for example, 0x10000000 becomes 00 00 00 10 starting
// at the given offset.
void putWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Each test runs in a fresh folder made current, with the "user" alias pointing at it (a trailing
// backslash included), the start-up state reset and app name "t". Teardown closes the INI stores,
// clears the trusted keys and restores the directory, so nothing leaks into the next test.
class IniSettingsTest : public testing::Test {
protected:
    IniSettingsTest()
        : folder(makeTestFolder())
        , previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
        addPathAlias("user", (toEnginePath(folder) + "\\").c_str());
        resetStartUpState();
        std::strcpy(shellState.appName, "t");
    }
    ~IniSettingsTest() override
    {
        closeIniStores();
        setPanTrustedKeys(nullptr);
        std::filesystem::current_path(previous);
    }

    std::string folder;
    std::filesystem::path previous;
};

// Worked: the user's HeapSize 222 beats the archive's 111; PreloadSpeed, which only the archive
// sets, gives 7; DisplayHeight, set nowhere, falls back to the default 600.
TEST_F(IniSettingsTest, TheUserFileOverridesTheArchiveBlock)
{
    writeText(folder + "/t.ini", "[General]\r\nHeapSize=222\r\n[Video]\r\nDisplayWidth=800\r\n");
    writeTestArchive(folder, "t-000000.pan", { { iniLump(kArchiveIni), patternLump(9, 50) } });
    EngineForTest engine("t");
    CConfigChain& config = getEngine()->config;
    loadIniFiles();
    EXPECT_EQ(config.getInt("General", "HeapSize", 2000000), 222);
    EXPECT_EQ(config.getInt("General", "PreloadSpeed", 600), 7);
    // A user value equal to the default lets the archive's value through.
    EXPECT_EQ(config.getInt("Video", "DisplayWidth", 800), 1024);
    EXPECT_EQ(config.getInt("Video", "DisplayHeight", 600), 600);
}

// With normalMode off, HeapSize keeps the default 2000000 even though the archive's block sets
// 111.
TEST_F(IniSettingsTest, DeveloperModeNeverReadsTheArchiveBlock)
{
    writeTestArchive(folder, "t-000000.pan", { { iniLump(kArchiveIni) } });
    shellState.normalMode = false;
    EngineForTest engine("t");
    loadIniFiles();
    EXPECT_EQ(getEngine()->config.getInt("General", "HeapSize", 2000000), 2000000);
}

// While the user's file pins archive keys, the archive's block (here one that would attach the
// debugger's plug-in) counts only from a first segment signed with a trusted key and only when it
// matches its digest; without pins it is applied as it stands.
TEST_F(IniSettingsTest, PinnedKeysApplyTheBlockOnlyFromATrustedArchive)
{
    // The block sets drave under [debug] and ends with a comment line that the damage cases flip a
    // bit in.
    const std::string path = writeTestArchive(
        folder, "t-000000.pan", { { iniLump("[debug]\r\ndrave=1\r\n; written by t\r\n"), patternLump(9, 50) } });
    const std::vector<uint8_t> original = readBytes(path);
    PanPublicKey key;
    ASSERT_TRUE(decodePanKeyText(reinterpret_cast<const char*>(original.data()) + 532, key));
    const std::string own = panKeyFingerprint(key.modulus);
    // The folder is given in engine path form and joined to the archive name with a backslash.
    const std::string notApplied = "The INI block of " + toEnginePath(folder) + "\\t-000000.pan is not applied: ";
    const std::string untrusted = notApplied + "its first segment does not verify with a trusted key";
    // A byte of the block's comment line, behind the directory's two entries and the name "t.ini".
    static constexpr size_t kCommentByte = 1044 + 64 + 6 + 22;
    struct Case {
        const char* what;
        std::string pins; // the user file's TrustedPanKeys
        void (*damage)(std::vector<uint8_t>& bytes);
        std::string said; // the trace line, "" for none
    };
    const Case cases[] = {
        { "not pinned", "", [](std::vector<uint8_t>&) {}, "" },
        { "not pinned, the block changed", "", [](std::vector<uint8_t>& b) { b[kCommentByte] ^= 1; }, "" },
        { "pinned to the archive's key", own, [](std::vector<uint8_t>&) {}, "" },
        { "pinned to another key", "00ff 1234", [](std::vector<uint8_t>&) {}, untrusted },
        { "pinned, the block changed", own, [](std::vector<uint8_t>& b) { b[kCommentByte] ^= 1; },
            notApplied + "it does not match its digest" },
        { "pinned, the directory changed", own, [](std::vector<uint8_t>& b) { b[1044 + 32 + 4] ^= 1; }, untrusted },
        { "pinned, an entry count past the file", own, [](std::vector<uint8_t>& b) { putWord(b, 8, 0x10000000); },
            untrusted },
    };
    // Each case starts from the undamaged bytes, writes the user file with its pins, builds a new
    // engine and loads the files; closeIniStores runs before the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = original;
        c.damage(bytes);
        writeBytes(path, bytes);
        writeText(folder + "/t.ini", "[General]\r\nTrustedPanKeys=" + c.pins + "\r\n");
        RecordingLogger logger;
        EngineForTest engine("t");
        loadIniFiles();
        // drave is applied exactly when no trace line is expected, so each refusal both drops the
        // block and explains why.
        EXPECT_EQ(getEngine()->config.getBool("debug", "drave", false), c.said.empty());
        std::string said;
        for (const RecordingLogger::Report& report : logger.reports)
            said += report.text;
        EXPECT_EQ(said, c.said);
        closeIniStores();
    }
}

// Only the intact archive yields its text. A wrong magic or version refuses the block with one
// "Non-Fatal Error" box; every other damage is refused silently, and the text stays empty on each
// refusal.
TEST_F(IniSettingsTest, HostileArchiveBlocksAreRefused)
{
    const std::string path = writeTestArchive(folder, "t-000000.pan", { { iniLump(kArchiveIni), patternLump(9, 50) } });
    const std::vector<uint8_t> valid = readBytes(path);
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>& bytes);
        bool read;
        const char* box; // null: no box
    };
    const Case cases[] = {
        { "intact", [](std::vector<uint8_t>&) {}, true, nullptr },
        { "wrong magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, false, "but pan signiture was incorrect" },
        { "wrong version", [](std::vector<uint8_t>& b) { putWord(b, 12, 6); }, false, "but pan version was incorrect" },
        { "no entries", [](std::vector<uint8_t>& b) { putWord(b, 8, 0); }, false, nullptr },
        { "another lump first", [](std::vector<uint8_t>& b) { putWord(b, 1044, 2); }, false, nullptr },
        { "empty block", [](std::vector<uint8_t>& b) { putWord(b, 1044 + 12, 0); }, false, nullptr },
        { "huge size", [](std::vector<uint8_t>& b) { putWord(b, 1044 + 12, 0xFFFFFFF0u); }, false, nullptr },
        { "offset past the end", [](std::vector<uint8_t>& b) { putWord(b, 1044 + 8, 0xFFFFFF00u); }, false, nullptr },
        { "name without terminator",
            [](std::vector<uint8_t>& b) {
                // The name's offset points at the old end of the file, and 600 'n' bytes with no
                // terminator are appended there.
                putWord(b, 1044 + 8, uint32_t(b.size()));
                b.insert(b.end(), 600, 'n');
            },
            false, nullptr },
        { "name runs to the end",
            [](std::vector<uint8_t>& b) {
                // The same, but only 20 bytes follow, so the name reaches the end of the file.
                putWord(b, 1044 + 8, uint32_t(b.size()));
                b.insert(b.end(), 20, 'n');
            },
            false, nullptr },
        { "cut inside the header", [](std::vector<uint8_t>& b) { b.resize(1050); }, false, nullptr },
        { "cut to nothing", [](std::vector<uint8_t>& b) { b.clear(); }, false, nullptr },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = valid;
        c.damage(bytes);
        BoxCapture boxes;
        PFileStream stream;
        ASSERT_TRUE(stream.openMemory(bytes.data(), unsigned(bytes.size()), PFileStream::ModeRead)) << c.name;
        std::string text;
        EXPECT_EQ(readArchiveIniBlock(stream, 0, "t-000000.pan", "t", text), c.read) << c.name;
        EXPECT_EQ(text, c.read ? kArchiveIni : "") << c.name;
        if (c.box) {
            ASSERT_EQ(BoxCapture::boxes.size(), 1u) << c.name;
            EXPECT_EQ(BoxCapture::boxes[0].caption, "Non-Fatal Error");
            EXPECT_EQ(BoxCapture::boxes[0].text,
                std::string("Attempted to read INI from pan file t-000000.pan, ") + c.box);
        } else {
            EXPECT_TRUE(BoxCapture::boxes.empty()) << c.name;
        }
    }
}

// The archive is bound behind 100 filler bytes; reading at offset 100 returns the block unchanged,
// while an offset far past the data fails.
TEST_F(IniSettingsTest, TheBoundArchiveBlockIsReadAtItsOffset)
{
    const std::string archive = writeTestArchive(folder, "t-000000.pan", { { iniLump(kArchiveIni) } });
    std::vector<uint8_t> bound = bindPanArchive(std::vector<uint8_t>(100, 0xCC), readBytes(archive));
    PFileStream stream;
    ASSERT_TRUE(stream.openMemory(bound.data(), unsigned(bound.size()), PFileStream::ModeRead));
    std::string text;
    EXPECT_TRUE(readArchiveIniBlock(stream, 100, "t", "t", text));
    EXPECT_EQ(text, kArchiveIni);
    EXPECT_FALSE(readArchiveIniBlock(stream, 0xFFFFFF00u, "t", "t", text));
}

// Worked from the cases: "es" and "es_ES" give 400000 but "es_MX" gives 500000, and ".UTF-8" or
// "@..." suffixes are ignored. Unknown locales such as "pt_BR", "", "est" and "C" give a non-zero
// fallback as it is, or 100000 when the fallback is 0; "de-x" is not read as German and gives its
// fallback 9.
TEST(LanguageBase, Locales)
{
    struct Case {
        const char* locale;
        int fallback;
        int base;
    };
    const Case cases[] = {
        { "en_GB.UTF-8", 0, 100000 },
        { "fr_FR", 0, 200000 },
        { "de_AT.UTF-8", 0, 300000 },
        { "es_ES.UTF-8", 0, 400000 },
        { "es", 0, 400000 },
        { "es_MX.UTF-8", 0, 500000 },
        { "it_IT", 0, 600000 },
        { "nl_NL", 0, 700000 },
        { "ja_JP", 0, 800000 },
        { "ko_KR", 0, 900000 },
        { "sv_SE", 0, 1000000 },
        { "nb_NO", 0, 1100000 },
        { "fi_FI", 0, 1200000 },
        { "da_DK", 0, 1300000 },
        { "pt_BR", 0, 100000 },
        { "pt_BR", 42, 42 },
        { "C", 7, 7 },
        { "", 0, 100000 },
        { "est", 0, 100000 },
        { "de@euro", 0, 300000 },
        { "es@euro", 0, 400000 },
        { "es_ES@euro", 0, 400000 },
        { "es_MX@x", 0, 500000 },
        { "fr_BE.UTF-8@euro", 0, 200000 },
        { "de-x", 9, 9 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(languageBaseForLocale(c.locale, c.fallback), c.base) << c.locale;
}

}

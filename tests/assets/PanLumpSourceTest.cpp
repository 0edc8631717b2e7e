// PAN archives written by the archive tool: reading, signatures (also made by the openssl command
// line), bound archives, digest sampling, trusted keys and what pinning them checks, keys no RSA
// key pair has, and a table of damaged archives that must be refused with their error codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "assets/LumpController.h"
#include "assets/PanLumpSource.h"
#include "assets/PanScramble.h"
#include "assets/PanSignature.h"
#include "foundation/Base64.h"
#include "foundation/LastError.h"
#include "support/PanFixture.h"
#include "support/RecordingLogger.h"

namespace {

// Drives the archive reader end to end: archives come from writeTestArchive, buildPanSegment or
// the pantool binary, are edited in memory as byte vectors, written back to a file and opened with
// CPanLumpSource::open, whose result, refusal() text and last error code are then checked. The
// helpers read and write little-endian header and directory words at fixed offsets: the signature
// text field at byte 20, the key text field at 532, and the directory at 1044, which is 20 + 512 +
// 512, with 32-byte entries. Trusted keys and the verification counter are process-wide, so the
// fixture clears the keys around each test, and tests that count reads set the counter first.
constexpr uint32_t kDirectoryAt = 1044;

// Stores the least significant byte first, so 0x01020304 becomes 04 03 02 01 at at..at+3; at + 3
// must lie inside the vector, as operator[] is used.
void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Reads that same order back. The low three bytes are promoted to int, where shifts of up to 16
// stay in range; the top byte is widened to uint32_t first, so shifting a value of 0x80 or more by
// 24 stays within the type.
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Writes text into the 512-byte text field at `at`, zero-filled behind it.
void putTextField(std::vector<uint8_t>& bytes, size_t at, const std::string& text)
{
    // ASSERT_* in a void helper returns only from this helper, and the test goes on marked failed.
    // Requiring strictly less than the field size leaves room for at least one terminating zero.
    ASSERT_LT(text.size(), kPanTextFieldSize);
    // The whole field is zeroed first, so no tail of a longer earlier text survives behind the new
    // one.
    std::fill(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + kPanTextFieldSize), 0);
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
}

// Decodes the key text of the segment at byte 0. If decoding fails, it records a nonfatal failure
// and returns the key as default-constructed.
PanPublicKey keyOf(const std::vector<uint8_t>& archive)
{
    PanPublicKey key;
    EXPECT_TRUE(decodePanKeyText(reinterpret_cast<const char*>(archive.data()) + 532, key));
    return key;
}

// The first segment's key text given another exponent, its signature text left as it is.
void replaceExponent(std::vector<uint8_t>& archive, const std::vector<uint8_t>& exponent)
{
    // The modulus is read from the current key text before the field is overwritten, so it stays
    // the archive's own, and a fingerprint pinned from it still matches.
    putTextField(archive, 532, encodePanNumbers({exponent, keyOf(archive).modulus}, 2));
}

// A forgery that needs no private key: the key text (e = 1, the archive's own modulus) opens any
// signature as itself, so the signature is the padded RIPEMD-160 of the signed bytes,
// 00 01 FF...FF 00 digest, as many bytes as the modulus (its leading zero byte dropped).
void forgeWithExponentOne(std::vector<uint8_t>& archive)
{
    const std::vector<uint8_t> modulus = keyOf(archive).modulus;
    // The signed bytes are taken before either text field is rewritten.
    const std::vector<uint8_t> signedBytes = panSignedBytes(archive);
    uint8_t digest[kRipemd160Size];
    ripemd160Digest(signedBytes.data(), signedBytes.size(), digest);
    // Worked example with a 128-byte modulus: the block is 127 bytes, block[0] = 01, block[106] =
    // 00 (127 - 20 - 1), the digest fills 107..126, and bytes 1..105 stay FF.
    std::vector<uint8_t> block(modulus.size() - 1, 0xFF);
    block[0] = 1;
    block[block.size() - kRipemd160Size - 1] = 0;
    std::copy(digest, digest + kRipemd160Size, block.end() - kRipemd160Size);
    replaceExponent(archive, {1});
    putTextField(archive, 20, encodePanNumbers({block}, 0));
}

// The buffer is sized from lumpSize, so an unknown or empty lump gives an empty buffer. The kind
// readLump reports is dropped, and the success flag reaches ok only when a pointer is passed.
std::vector<uint8_t> readLumpBytes(CPanLumpSource& source, uint32_t id, bool* ok = nullptr)
{
    std::vector<uint8_t> buffer(source.lumpSize(id));
    uint32_t kind = 0;
    const bool read = source.readLump(id, buffer.data(), &kind);
    if (ok)
        *ok = read;
    return buffer;
}

// Each test gets a fresh folder from makeTestFolder. Trusted keys are cleared before and after
// each test, because they are set through a free function and would otherwise carry into the next
// test.
class PanArchive : public testing::Test {
protected:
    void SetUp() override
    {
        folder = makeTestFolder();
        setPanTrustedKeys(nullptr);
    }
    void TearDown() override { setPanTrustedKeys(nullptr); }

    std::string folder;
};

TEST_F(PanArchive, ToolArchiveOpensAndServesItsLumps)
{
    // The arguments are patternLump(id, size, kind, name). Lump 8 has size 0 and is only checked
    // for its size, since its read buffer would be empty.
    const std::vector<PanLumpInput> lumps = {patternLump(1, 40, 0, "INI"), patternLump(7, 300, 3, "Main.sob"),
                                             patternLump(8, 0, 10, "EMPTY"), patternLump(9, 5000, 1, "TITLE")};
    const std::string path = writeTestArchive(folder, "t-000000.pan", {lumps});
    CPanLumpSource source;
    ASSERT_TRUE(source.open(path.c_str(), 0));
    for (const PanLumpInput& lump : lumps) {
        EXPECT_EQ(source.lumpSize(lump.id), lump.data.size()) << lump.id;
        if (lump.data.empty())
            continue;
        bool ok = false;
        EXPECT_EQ(readLumpBytes(source, lump.id, &ok), lump.data) << lump.id;
        EXPECT_TRUE(ok);
    }
    // The lookup ignores case: the lump was named Main.sob.
    EXPECT_EQ(source.findId("MAIN.SOB"), 7u);
    EXPECT_EQ(source.findId("TITLE"), 0u); // only class files carry names
    EXPECT_EQ(source.lumpSize(99), 0u);
    uint32_t kind = 0;
    std::vector<uint8_t> buffer(8);
    // An unknown id gives size 0 and a failed read.
    EXPECT_FALSE(source.readLump(99, buffer.data(), &kind));
    // No stream is opened, yet kind is still set to lump 9's kind, 1.
    EXPECT_EQ(source.openStream(9, &kind), nullptr);
    EXPECT_EQ(kind, 1u);

    CLumpController controller;
    controller.addSource(&source);
    // Queuing and stepping the preload for lump 9 caches nothing. bytesRead below counts only
    // main.sob's 300 bytes, so none of TITLE's 5000 bytes were read.
    controller.queuePreload(9);
    controller.preloadStep(10);
    EXPECT_EQ(controller.cache.count(9), 0u); // archives are never streamed
    CLump* main = controller.getLumpByName("main.sob");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->kind, 3u);
    EXPECT_EQ(main->data[299], lumps[1].data[299]);
    EXPECT_EQ(controller.bytesRead, 300u);
    // The empty lump 8 yields no CLump at all.
    EXPECT_EQ(controller.getLump(8), nullptr);
}

TEST_F(PanArchive, ToolPacksADefinitionsTreeAsTheLooseFilesServeIt)
{
    // Between the TYPES markers, ids.def maps type names to kind numbers. assets.def gives each id
    // a type and either a quoted string or a file name.
    writeText(folder + "/ids.def", "//<TYPES>\n#define IMAGE 1\n#define SOB 3\n#define STR 8\n#define DATA 10\n//</TYPES>\n");
    writeText(folder + "/Main.sob", "class file bytes");
    writeText(folder + "/title.img", std::string(3000, 'p'));
    writeText(folder + "/assets.def", "#define INI ASSET(1) // STR \"[General]\"\n"
                                      "#define MAIN ASSET(7) // SOB Main.sob\n"
                                      "#define TITLE ASSET(9) // IMAGE title.img\n"
                                      "#define BLOB ASSET(12) // DATA title.img\n");
    const std::string tool = std::string(GORVAX_BINARY_DIR) + "/tools/pantool/pantool";
    const std::string archive = folder + "/game-000000.pan";
    // pantool build runs inside the folder so the relative file names in assets.def resolve; a
    // nonzero exit stops the test.
    ASSERT_EQ(runShellStatus("cd '" + folder + "' && '" + tool + "' build assets.def ids.def '" + testKeyPath() + "' '"
                         + archive + "' > /dev/null"),
              0);
    // Run with no arguments, the tool must fail.
    EXPECT_NE(runShellStatus("'" + tool + "' > /dev/null 2>&1"), 0);

    CPanLumpSource source;
    ASSERT_TRUE(source.open(archive.c_str(), 0));
    EXPECT_EQ(source.directory.begin()->first, 1u); // the INI lump comes first
    // The STR value is stored with a terminating zero: 9 characters plus 0 give 10 bytes.
    EXPECT_EQ(readLumpBytes(source, 1), (std::vector<uint8_t>{'[', 'G', 'e', 'n', 'e', 'r', 'a', 'l', ']', 0}));
    EXPECT_EQ(source.findId("main.sob"), 7u);
    EXPECT_EQ(readLumpBytes(source, 9), std::vector<uint8_t>(3000, 'p'));
    EXPECT_EQ(source.directory.at(9).kind, 1u);
    EXPECT_EQ(source.directory.at(12).kind, 10u); // DATA is stored as itself, as the loose files serve it

    // bind appends the archive to the program and writes game.bin. Its last four bytes hold the
    // archive's offset, which is used below to open it.
    ASSERT_EQ(runShellStatus("cd '" + folder + "' && printf 'program' > game.exe && '" + tool + "' bind game.exe '" + archive
                         + "' game.bin"),
              0);
    const std::vector<uint8_t> bound = readBytes(folder + "/game.bin");
    ASSERT_GT(bound.size(), 8u);
    EXPECT_TRUE(source.open((folder + "/game.bin").c_str(), u32At(bound, bound.size() - 4)));
    EXPECT_EQ(readLumpBytes(source, 7), (std::vector<uint8_t>{'c', 'l', 'a', 's', 's', ' ', 'f', 'i', 'l', 'e', ' ', 'b', 'y', 't', 'e', 's'}));
    // A bound archive is keyed by the executable's name, so the names must agree.
    EXPECT_NE(runShellStatus("cd '" + folder + "' && '" + tool + "' bind game.exe '" + archive + "' other.bin 2>/dev/null"), 0);
}

TEST_F(PanArchive, LaterSegmentWinsAndEmptySegmentsAreValid)
{
    // There are three segments: lumps 7 (10 bytes) and 3, then an empty segment, then lump 7 again
    // at 20 bytes. The size and bytes checked below come from the last of these.
    const std::string path = writeTestArchive(folder, "t-000001.pan",
                                              {{patternLump(7, 10), patternLump(3, 10)}, {}, {patternLump(7, 20)}});
    CPanLumpSource source;
    ASSERT_TRUE(source.open(path.c_str(), 0));
    EXPECT_EQ(source.lumpSize(7), 20u);
    EXPECT_EQ(source.lumpSize(3), 10u);
    EXPECT_EQ(readLumpBytes(source, 7), patternLump(7, 20).data);

    // An eight-byte file holding only this text opens with an empty directory.
    writeText(folder + "/t-000002.pan", "DNIB1234");
    EXPECT_TRUE(source.open((folder + "/t-000002.pan").c_str(), 0));
    EXPECT_TRUE(source.directory.empty());
}

TEST_F(PanArchive, SignatureCoversHeaderAndDirectoryButNotTextPadding)
{
    const std::string path = writeTestArchive(folder, "t-000000.pan", {{patternLump(1, 200), patternLump(2, 200)}});
    const std::vector<uint8_t> original = readBytes(path);
    // These are the lengths of the signature and key texts, so the cases below can flip a byte of
    // zero padding behind each.
    const size_t signatureEnd = std::strlen(reinterpret_cast<const char*>(original.data()) + 20);
    const size_t keyEnd = std::strlen(reinterpret_cast<const char*>(original.data()) + 532);
    // The refusal names the kind of fault: bytes changed after signing, or a signature that is
    // not one of this key.
    struct Case {
        const char* what;
        size_t at;
        const char* refusal; // "" where the archive opens
    };
    // The prefix is "digest: " where a header or directory byte covered by the digest changes,
    // "signature: " where a text field itself changes, and "" where the changed byte is not
    // checked at open.
    const Case cases[] = {
        {"flags", 17, "digest: the segment at byte 0 was changed after it was signed"},
        {"first entry id", kDirectoryAt + 0, "digest: "},
        {"first entry kind", kDirectoryAt + 5, "digest: "},
        {"second entry digest", kDirectoryAt + 32 + 20, "digest: "},
        {"signature text", 20 + 3, "signature: "},
        {"key text", 532 + 40, "signature: "},
        {"after the signature text's end", 20 + signatureEnd + 5, ""},
        {"after the key text's end", 532 + keyEnd + 5, ""},
        {"lump data", original.size() - 1, ""},
    };
    CPanLumpSource source;
    for (const Case& c : cases) {
        std::vector<uint8_t> changed = original;
        // 0x40 flips one bit. In the padding cases it turns a zero byte into 0x40, behind the
        // terminator where the text already ends.
        changed[c.at] ^= 0x40;
        writeBytes(path, changed);
        EXPECT_EQ(source.open(path.c_str(), 0), c.refusal[0] == '\0') << c.what;
        // rfind(prefix, 0) == 0 tests that the refusal starts with the prefix. An empty prefix
        // matches any refusal, so the next check requires the refusal to be empty when the archive
        // opens.
        EXPECT_EQ(source.refusal().rfind(c.refusal, 0), 0u) << c.what << ": " << source.refusal();
        EXPECT_EQ(source.refusal().empty(), c.refusal[0] == '\0') << c.what;
    }
}

TEST_F(PanArchive, SignatureMadeByTheOpensslCommandLineVerifies)
{
    const std::string path = writeTestArchive(folder, "t-000000.pan", {{patternLump(1, 100)}});
    std::vector<uint8_t> archive = readBytes(path);
    // The bytes the archive signs go to a file for openssl, which hashes them with RIPEMD-160 and
    // signs the digest with PKCS#1 v1.5 padding under the test key.
    writeBytes(folder + "/signed.bin", panSignedBytes(archive));
    const std::string run = "cd '" + folder + "' && openssl dgst -ripemd160 -binary -out digest.bin signed.bin"
                            + " && openssl pkeyutl -sign -inkey '" + testKeyPath() + "' -in digest.bin -out signature.bin"
                            + " -pkeyopt rsa_padding_mode:pkcs1";
    ASSERT_EQ(runShellStatus(run), 0);
    const std::vector<uint8_t> signature = readBytes(folder + "/signature.bin");
    // The signature is encoded with 0 as the signature text, and the text must leave a terminator
    // inside the 512-byte field.
    const std::string text = encodePanNumbers({signature}, 0);
    ASSERT_LT(text.size(), 512u);
    // The whole field is zeroed before the copy, so the new text is terminated and no earlier byte
    // lingers.
    std::memset(archive.data() + 20, 0, 512);
    std::memcpy(archive.data() + 20, text.data(), text.size());
    writeBytes(path, archive);
    CPanLumpSource source;
    EXPECT_TRUE(source.open(path.c_str(), 0));

    // The same digest signed with another key does not verify against the archive's key.
    ASSERT_EQ(runShellStatus("cd '" + folder + "' && openssl pkeyutl -sign -inkey '" + testKeyPath("other")
                         + "' -in digest.bin -out other.bin -pkeyopt rsa_padding_mode:pkcs1"),
              0);
    const std::string otherText = encodePanNumbers({readBytes(folder + "/other.bin")}, 0);
    std::memset(archive.data() + 20, 0, 512);
    std::memcpy(archive.data() + 20, otherText.data(), otherText.size());
    writeBytes(path, archive);
    // A signature from the wrong key is a refusal at open, not a later read failure.
    EXPECT_FALSE(source.open(path.c_str(), 0));
}

TEST_F(PanArchive, BoundArchiveIsReadBehindTheExecutable)
{
    const std::vector<PanLumpInput> lumps = {patternLump(1, 50), patternLump(2, 500)};
    const std::string archivePath = writeTestArchive(folder, "game-000000.pan", {lumps});
    const std::vector<uint8_t> executable(12345, 0x90);
    // The bound file is the executable bytes, then the archive, then an eight-byte trailer that is
    // read below.
    const std::vector<uint8_t> bound = bindPanArchive(executable, readBytes(archivePath));
    const std::string exePath = folder + "/game.exe";
    writeBytes(exePath, bound);
    // The trailer's first word is a fixed marker. Its second word is the archive's offset, here
    // 12345, the executable's size.
    EXPECT_EQ(u32At(bound, bound.size() - 8), 0x42494E44u);
    const uint32_t offset = u32At(bound, bound.size() - 4);
    EXPECT_EQ(offset, executable.size());

    CPanLumpSource source;
    ASSERT_TRUE(source.open(exePath.c_str(), offset));
    EXPECT_EQ(readLumpBytes(source, 2), lumps[1].data);
    EXPECT_EQ(panArchiveKey(exePath.c_str()), "game");
}

TEST_F(PanArchive, SampledDigestCatchesChangedLumpData)
{
    RecordingLogger logger;
    const std::string path = writeTestArchive(folder, "t-000000.pan", {{patternLump(1, 101), patternLump(2, 100)}});
    std::vector<uint8_t> archive = readBytes(path);
    // At the file's end sit lump 2's 100 bytes, preceded by its one-byte empty name, preceded by
    // lump 1's last byte; so size - 102 is that byte.
    archive.back() ^= 0xFF; // the last byte of lump 2
    archive[archive.size() - 100 - 1 - 1] ^= 0xFF; // the last byte of lump 1, before lump 2's name
    writeBytes(path, archive);
    CPanLumpSource source;
    // Open still succeeds, because lump data is not checked at open.
    ASSERT_TRUE(source.open(path.c_str(), 0));

    bool ok = false;
    // With the counter at 499: lump 2, at 100 bytes, is not counted. The first read of lump 1 (101
    // bytes) takes the counter to 500 unchecked; the next one is checked, fails and resets the
    // counter to 0.
    CPanLumpSource::verificationCounter = 499;
    readLumpBytes(source, 2, &ok); // 100 bytes: neither counted nor checked
    EXPECT_TRUE(ok);
    readLumpBytes(source, 1, &ok); // the 500th: not checked
    EXPECT_TRUE(ok);
    EXPECT_EQ(CPanLumpSource::verificationCounter, 500u);
    readLumpBytes(source, 1, &ok); // the 501st: checked
    EXPECT_FALSE(ok);
    EXPECT_EQ(CPanLumpSource::verificationCounter, 0u);
    ASSERT_FALSE(logger.reports.empty());
    EXPECT_EQ(logger.reports.back().level, "error");
    EXPECT_EQ(logger.reports.back().text, "Verification error for lump 1");
}

TEST_F(PanArchive, TrustedKeyListRefusesOtherKeys)
{
    const std::string path = writeTestArchive(folder, "t-000000.pan", {{patternLump(1, 10)}});
    const std::vector<uint8_t> archive = readBytes(path);
    PanPublicKey key;
    ASSERT_TRUE(decodePanKeyText(reinterpret_cast<const char*>(archive.data()) + 532, key));
    const std::string own = panKeyFingerprint(key.modulus);

    CPanLumpSource source;
    // A single fingerprint that is not this key's gets the archive refused at open.
    setPanTrustedKeys("0123abcd");
    EXPECT_FALSE(source.open(path.c_str(), 0));
    EXPECT_EQ(source.refusal(), "signature: the segment at byte 0 is signed with a key that is not trusted");
    std::string upper = own;
    for (char& c : upper)
        c = static_cast<char>(toupper(c));
    // The list is comma-separated with spaces allowed, and fingerprints compare regardless of
    // case: the archive's own fingerprint, upper-cased, is accepted.
    setPanTrustedKeys(("0123abcd, " + upper).c_str());
    EXPECT_TRUE(source.open(path.c_str(), 0));
}

TEST_F(PanArchive, KeysWithAnExponentNoRsaKeyHasAreRefusedPinnedOrNot)
{
    const std::string path = writeTestArchive(folder, "t-000000.pan", {{patternLump(1, 10)}});
    const std::vector<uint8_t> original = readBytes(path);
    const std::string fingerprint = panKeyFingerprint(keyOf(original).modulus);
    const std::string belowThree = "signature: the key of the segment at byte 0 has an exponent below 3, which no RSA key has";
    const std::string even = "signature: the key of the segment at byte 0 has an even exponent, which no RSA key has";
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        Edit edit;
        std::string refusal; // "" where the archive opens
    };
    // The forgery and exponent 2 both fall below 3; 0x020002 and forty 0xFE bytes are even. None
    // of the edits re-signs, yet each refusal is exactly the exponent message.
    const Case cases[] = {
        {"the key as made", [](auto&) {}, ""},
        {"exponent 1, the padded digest as its own signature", forgeWithExponentOne, belowThree},
        {"exponent 2", [](auto& a) { replaceExponent(a, {2}); }, belowThree},
        {"an even exponent", [](auto& a) { replaceExponent(a, {0x02, 0x00, 0x02}); }, even},
        {"a large even exponent", [](auto& a) { replaceExponent(a, std::vector<uint8_t>(40, 0xFE)); }, even},
    };
    // When pinned, the fingerprint is of the unchanged modulus, so the key passes the trust check
    // and the exponent rule alone refuses it. The same refusals are expected unpinned.
    for (const bool pinned : {true, false}) {
        for (const Case& c : cases) {
            std::vector<uint8_t> archive = original;
            c.edit(archive);
            writeBytes(path, archive);
            setPanTrustedKeys(pinned ? fingerprint.c_str() : nullptr);
            CPanLumpSource source;
            EXPECT_EQ(source.open(path.c_str(), 0), c.refusal.empty()) << c.what << (pinned ? ", pinned" : "");
            EXPECT_EQ(source.refusal(), c.refusal) << c.what << (pinned ? ", pinned" : "");
        }
    }
}

// With pinned keys every read of every lump, small or large, is checked against the signed
// digest; without them only the sampled reads are (see SampledDigestCatchesChangedLumpData), so
// a changed lump is served. The verification counter is set first: it counts over the process.
TEST_F(PanArchive, PinnedKeysCheckEveryReadOfEveryLump)
{
    // Lump 1's 40 bytes are fewer than the 100 bytes the sampling test shows go uncounted; lumps 2
    // (300) and 3 (101) are above that.
    const std::vector<PanLumpInput> lumps = {patternLump(1, 40), patternLump(2, 300), patternLump(3, 101)};
    const std::string path = writeTestArchive(folder, "t-000000.pan", {lumps});
    const std::vector<uint8_t> original = readBytes(path);
    const std::string fingerprint = panKeyFingerprint(keyOf(original).modulus);
    struct Case {
        const char* what;
        bool pinned;
        uint32_t changed; // the lump with one changed byte, 0 for none
        bool served;
    };
    const Case cases[] = {
        {"pinned, nothing changed", true, 0, true},
        {"pinned, a large lump changed", true, 2, false},
        {"pinned, a small lump changed", true, 1, false},
        {"not pinned, a large lump changed", false, 2, true},
        {"not pinned, a small lump changed", false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> archive = original;
        if (c.changed) {
            // The lump's data follows its record's empty name.
            const uint32_t dataAt = u32At(archive, kDirectoryAt + 32 * (c.changed - 1) + 8) + 1;
            // This flips byte 17 of the data, the index the mismatch check below expects.
            archive[dataAt + 17] ^= 0x20;
        }
        writeBytes(path, archive);
        setPanTrustedKeys(c.pinned ? fingerprint.c_str() : nullptr);
        CPanLumpSource source;
        // Changed lump data still opens, pinned or not, since open does not read it.
        ASSERT_TRUE(source.open(path.c_str(), 0)) << source.refusal();
        // Resetting the counter keeps three reads far from the sampled check, so an unpinned read
        // of the changed lump is served.
        CPanLumpSource::verificationCounter = 0;
        RecordingLogger logger;
        for (const PanLumpInput& lump : lumps) {
            bool ok = false;
            const std::vector<uint8_t> read = readLumpBytes(source, lump.id, &ok);
            if (lump.id != c.changed) {
                EXPECT_TRUE(ok) << lump.id;
                EXPECT_EQ(read, lump.data) << lump.id;
                continue;
            }
            EXPECT_EQ(ok, c.served) << lump.id;
            if (c.served) {
                EXPECT_NE(read, lump.data); // the changed byte, served as it is
                // The first differing index is 17, the byte flipped above.
                EXPECT_EQ(std::mismatch(read.begin(), read.end(), lump.data.begin()).first - read.begin(), 17);
            }
        }
        std::vector<std::string> errors;
        for (const RecordingLogger::Report& report : logger.reports) {
            if (report.level == "error")
                errors.push_back(report.text);
        }
        // A refused read logs one error naming the lump; a served one logs none.
        EXPECT_EQ(errors, c.served ? std::vector<std::string>{}
                                   : std::vector<std::string>{"Verification error for lump " + std::to_string(c.changed)});
    }
}

// Every vector path this processor runs against the plain one, over sizes around the vector
// widths and data holding every byte value: a shuffled permutation and a table that is none.
TEST(PanScramble, EveryVectorPathMatchesThePlainOne)
{
    // With a fixed seed, both tables are the same on every run.
    std::mt19937 random(7);
    uint8_t shuffled[256], arbitrary[256];
    for (int i = 0; i < 256; ++i) {
        shuffled[i] = static_cast<uint8_t>(i);
        arbitrary[i] = static_cast<uint8_t>(random());
    }
    std::shuffle(shuffled, shuffled + 256, random);
    // Paths the processor lacks are skipped. This relies on the enum order: a path at or below
    // processorVectorPath() can run.
    for (VectorPath path : {VectorPath::Avx2, VectorPath::Avx512}) {
        if (processorVectorPath() < path)
            continue;
        for (const uint8_t* table : {shuffled, arbitrary}) {
            // The sizes sit one below, at, and one above 32 and 64, plus 0, 1 and uneven larger
            // sizes, so both whole vector blocks and leftover tails are exercised.
            for (size_t size : {0u, 1u, 31u, 32u, 33u, 63u, 64u, 65u, 200u, 4099u}) {
                std::vector<uint8_t> fast(size), plain;
                for (size_t i = 0; i < size; ++i)
                    fast[i] = static_cast<uint8_t>(i * 31 + 5);
                plain = fast;
                // Both copies start equal and are permuted in place by the same table.
                permuteBytesOn(path, table, fast.data(), size);
                permuteBytesOn(VectorPath::Plain, table, plain.data(), size);
                EXPECT_EQ(fast, plain) << vectorPathName(path) << " " << size;
            }
        }
    }
}

TEST(PanNumbers, MalformedNumberTextsAreRefused)
{
    // Builds a 512-byte text field: each 16-bit word is stored low byte first, the bytes are
    // Base64-encoded, and the text is zero-padded. A buffer of twice the byte count plus 8 is more
    // than Base64's four characters per three bytes need.
    auto field = [](const std::vector<uint16_t>& words) {
        std::vector<unsigned char> bytes;
        for (uint16_t word : words) {
            bytes.push_back(static_cast<unsigned char>(word));
            bytes.push_back(static_cast<unsigned char>(word >> 8));
        }
        std::string text(bytes.size() * 2 + 8, '\0');
        text.resize(static_cast<size_t>(base64Encode(bytes.data(), static_cast<int>(bytes.size()), text.data(),
                                                     static_cast<int>(text.size()))));
        text.resize(512, '\0');
        return text;
    };
    struct Case {
        const char* what;
        std::vector<uint16_t> words;
        bool ok;
    };
    // In the well-formed case, a count of 1 and digit 3 give exponent 3, a count of 2 with digits
    // 0x1234 and 0x00FF give the modulus, and two zero words follow. Each other case breaks one
    // rule: a missing trailing word, a zero count, a most significant digit of 0, a count past the
    // words present, a count over 256, or no words.
    const Case cases[] = {
        {"well formed", {1, 3, 2, 0x1234, 0x00FF, 0, 0}, true},
        {"extra words missing", {1, 3, 2, 0x1234, 0x00FF, 0}, false},
        {"zero digits", {0, 1, 3, 0, 0}, false},
        {"leading zero digit", {2, 3, 0, 1, 5, 0, 0}, false},
        {"digits past the text", {1, 3, 40, 1, 2}, false},
        {"more than 256 digits", {257, 1}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        PanPublicKey key;
        EXPECT_EQ(decodePanKeyText(field(c.words).c_str(), key), c.ok) << c.what;
    }
    PanPublicKey key;
    ASSERT_TRUE(decodePanKeyText(field({1, 3, 2, 0x1234, 0x00FF, 0, 0}).c_str(), key));
    EXPECT_EQ(key.exponent, (std::vector<uint8_t>{3}));
    // Later digits are more significant: 0x00FF then 0x1234 give FF 12 34, with the zero top byte
    // dropped.
    EXPECT_EQ(key.modulus, (std::vector<uint8_t>{0xFF, 0x12, 0x34}));
    // 512 characters with no zero: both decoders refuse a field that is not terminated inside it.
    const std::string unterminated(512, 'A');
    EXPECT_FALSE(decodePanKeyText(unterminated.data(), key));
    std::vector<uint8_t> signature;
    EXPECT_FALSE(decodePanSignatureText(unterminated.data(), signature));
}

TEST_F(PanArchive, DamagedArchivesAreRefused)
{
    unsigned char permutation[256];
    // The segment is scrambled for "t", the stem of the file name it is written under.
    panScramblePermutation("t", permutation);
    // This finds the first byte the permutation maps to something other than zero.
    uint8_t nonZero = 0;
    while (permutation[nonZero] == 0)
        ++nonZero;
    // A 511-character name fills the record's 512 bytes with its terminator. The data is filled
    // with nonZero so that, once scrambled, the byte right behind the name is not a zero.
    PanLumpInput longName = patternLump(2, 40, 10, std::string(511, 'n'));
    std::fill(longName.data.begin(), longName.data.end(), nonZero);
    std::string error;
    const std::vector<uint8_t> good = buildPanSegment({patternLump(1, 64), longName}, permutation, testKey(), error);
    ASSERT_FALSE(good.empty()) << error;
    // This is the offset of lump 2's record, read from the second directory entry's word at +8.
    const uint32_t secondRecord = u32At(good, kDirectoryAt + 32 + 8);

    using Edit = std::function<void(std::vector<uint8_t>&)>;
    // Edits of the header and directory are signed again, so only the structure checks stand
    // between them and the reader.
    struct Case {
        const char* what;
        Edit edit;
        bool resign;
        int code;
        const char* refusal; // its start
    };
    // Each case is one edit, with resign set for header and directory edits. The 512-character
    // case overwrites the long name's terminator at +511, so no zero ends the name within 512
    // bytes. Two trailing bytes are reported as stray, while 2000 bytes are read as a segment with
    // bad magic.
    const Case cases[] = {
        {"bad magic", [](auto& a) { a[0] = 'X'; }, false, 0x1000D, "structure: no segment starts at byte 0"},
        {"version 4", [](auto& a) { putU32(a, 12, 4); }, true, 0x1000E, "structure: the segment at byte 0 has version 4, not 5"},
        {"segment size 0", [](auto& a) { putU32(a, 4, 0); }, true, 0x1000D, "structure: the segment at byte 0 has size 0"},
        {"segment past the file", [](auto& a) { putU32(a, 4, u32At(a, 4) + 1); }, true, 0x1000D, "structure: the segment at byte 0 ("},
        {"segment size below the directory", [](auto& a) { putU32(a, 4, kDirectoryAt + 32); }, true, 0x1000D, "structure: the segment at byte 0 ("},
        {"huge entry count", [](auto& a) { putU32(a, 8, 0xFFFFFFFF); }, true, 0x1000D, "structure: the segment at byte 0 ("},
        {"entry offset past the segment", [](auto& a) { putU32(a, kDirectoryAt + 8, u32At(a, 4) + 10); }, true, 0x1000D, "structure: entry 0 of the segment at byte 0 lies outside it"},
        {"entry offset inside the directory", [](auto& a) { putU32(a, kDirectoryAt + 8, 20); }, true, 0x1000D, "structure: entry 0 "},
        {"entry size past the segment", [](auto& a) { putU32(a, kDirectoryAt + 12, u32At(a, 4)); }, true, 0x1000D, "structure: entry 0 "},
        {"offset and size wrap 32 bits",
         [](auto& a) {
             // 0xFFFFFFF0 + 0x20 is 0x100000010, which in 32 bits is 0x10 and would look in range.
             putU32(a, kDirectoryAt + 8, 0xFFFFFFF0);
             putU32(a, kDirectoryAt + 12, 0x20);
         },
         true, 0x1000D, "structure: entry 0 "},
        {"name of 512 characters", [secondRecord](auto& a) { a[secondRecord + 511] = 'n'; }, false, 0x1000D, "structure: entry 1 "},
        {"name runs to the segment's end", [](auto& a) { putU32(a, kDirectoryAt + 32 + 8, u32At(a, 4) - 3); }, true,
         0x1000D, "structure: entry 1 "},
        {"truncated header", [](auto& a) { a.resize(600); }, false, 0x1000D, "structure: the segment header at byte 0 is cut short"},
        {"truncated data", [](auto& a) { a.resize(a.size() - 1); }, false, 0x1000D, "structure: the segment at byte 0 ("},
        {"trailing bytes", [](auto& a) { a.push_back('N'); a.push_back('A'); }, false, 0x1000D, "structure: 2 stray bytes at byte "},
        {"second segment with bad magic", [](auto& a) { a.insert(a.end(), 2000, 0x55); }, false, 0x1000D, "structure: no segment starts at byte "},
    };
    const std::string path = folder + "/t-000000.pan";
    for (const Case& c : cases) {
        std::vector<uint8_t> archive = good;
        c.edit(archive);
        if (c.resign) {
            ASSERT_TRUE(signPanSegment(archive, testKey(), error)) << c.what << ": " << error;
        }
        writeBytes(path, archive);
        // The code is cleared first so the one checked comes from this open.
        setLastErrorCode(0);
        CPanLumpSource source;
        EXPECT_FALSE(source.open(path.c_str(), 0)) << c.what;
        EXPECT_EQ(getLastErrorCode(), c.code) << c.what;
        EXPECT_EQ(source.refusal().rfind(c.refusal, 0), 0u) << c.what << ": " << source.refusal();
        // A refused open leaves no entries behind.
        EXPECT_TRUE(source.directory.empty()) << c.what;
    }

    writeBytes(path, good);
    CPanLumpSource source;
    EXPECT_TRUE(source.open(path.c_str(), 0));
    // The same source, just opened successfully, is refused for an offset one byte past the file's
    // end.
    EXPECT_FALSE(source.open(path.c_str(), static_cast<uint32_t>(good.size() + 1)));
    EXPECT_EQ(getLastErrorCode(), 0x1000D);
    EXPECT_FALSE(source.open((folder + "/missing-000000.pan").c_str(), 0));
    EXPECT_EQ(getLastErrorCode(), 0x1000D);
    // Valid bytes under a name with an empty stem before -000000 are still refused.
    writeBytes(folder + "/-000000.pan", good);
    setLastErrorCode(0);
    EXPECT_FALSE(source.open((folder + "/-000000.pan").c_str(), 0));
    EXPECT_EQ(getLastErrorCode(), 0x1000D);
}

} // namespace

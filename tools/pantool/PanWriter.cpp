// The archive writer: the counterpart of the engine's archive reader (src/assets/PanLumpSource.cpp
// draws the layout).
#include "pantool/PanWriter.h"

#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "assets/FileLumpSource.h"
#include "assets/LumpKind.h"
#include "assets/PanLumpSource.h"
#include "assets/PanSignature.h"
#include "foundation/AtomicFile.h"
#include "foundation/Base64.h"
#include "foundation/FileSystem.h"
#include "foundation/PathMapping.h"
#include "foundation/Scramblers.h"
#include "pantool/DefinitionLines.h"

namespace {

// Little-endian: 0x01020304 is stored as the bytes 04 03 02 01 at at..at+3. The caller must make
// sure those four bytes exist.
void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void appendU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.resize(bytes.size() + 4);
    // The vector grows first, so putU32 writes into the four new bytes.
    putU32(bytes, bytes.size() - 4, value);
}

// Reads back the little-endian layout putU32 writes.
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8
           | static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct BnFree {
    void operator()(BIGNUM* n) const { BN_free(n); }
};

std::vector<uint8_t> bigEndianOf(const BIGNUM* n)
{
    // BN_bn2bin writes the minimal big-endian form, so 65537 gives the three bytes 01 00 01 and
    // zero gives no bytes.
    std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, bytes.data());
    return bytes;
}

std::vector<uint8_t> keyParameter(EVP_PKEY* key, const char* name)
{
    BIGNUM* value = nullptr;
    // Returns empty when the key lacks the parameter, which panKeyText treats as "not an RSA key".
    if (EVP_PKEY_get_bn_param(key, name, &value) != 1)
        return {};
    // Takes ownership so the BIGNUM is freed on every return path.
    std::unique_ptr<BIGNUM, BnFree> owned(value);
    return bigEndianOf(owned.get());
}

bool putTextField(std::vector<uint8_t>& segment, uint32_t at, const std::string& text, std::string& error)
{
    // The text must be shorter than the field so at least one 0 byte follows it.
    if (text.size() >= kPanTextFieldSize) {
        error = "key too large: its text needs " + std::to_string(text.size()) + " characters of 511";
        return false;
    }
    // The whole field is zeroed first, so no bytes from an earlier value remain after a shorter
    // text.
    std::memset(segment.data() + at, 0, kPanTextFieldSize);
    std::memcpy(segment.data() + at, text.data(), text.size());
    return true;
}

std::string fileNameOf(const std::string& path)
{
    // Cuts after the last '\\', '/' or ':': "cls/Foo.sob" gives "Foo.sob" and "C:Foo" gives "Foo".
    // A path with none of these is returned whole.
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Why a lump's file (an engine path) could not be packed, naming it as the host does.
std::string unreadableFileText(const std::string& enginePath)
{
    std::string hostPath;
    // The error_code overloads below report failure through failure instead of throwing. The
    // checks go from "cannot name" to "missing" to "empty", falling back to "cannot be read".
    if (!toHostPath(enginePath.c_str(), hostPath))
        return enginePath + " cannot be named on this system";
    std::error_code failure;
    if (!std::filesystem::exists(hostPath, failure))
        return hostPath + " does not exist";
    if (std::filesystem::is_regular_file(hostPath, failure) && std::filesystem::file_size(hostPath, failure) == 0)
        return hostPath + " is empty";
    return hostPath + " cannot be read";
}

// The most a segment may take: its size is a signed 32-bit number to the reader.
constexpr uint64_t kMaxSegmentBytes = 0x7FFFFFFF;
constexpr char kSegmentTooLarge[] = "segment larger than 2 GB";

// The bytes a segment of lumpCount lumps takes besides the lumps' own: its header and directory.
uint64_t segmentFrameBytes(size_t lumpCount)
{
    // The header is followed by one directory entry per lump; the result is 64-bit so a huge count
    // cannot wrap.
    return kPanHeaderSize + static_cast<uint64_t>(kPanEntrySize) * lumpCount;
}

// The bytes a lump takes in a segment: its name with the name's 0, then its data.
uint64_t lumpBytes(const std::string& name, uint64_t dataSize)
{
    // A lump named "A" with 3 data bytes takes 1 + 1 + 3 = 5 bytes.
    return name.size() + 1 + dataSize;
}

} // namespace

void panScramblePermutation(const std::string& key, unsigned char permutation[256])
{
    buildPermutationTable(key.c_str(), 0, permutation, nullptr);
}

std::string encodePanNumbers(const std::vector<std::vector<uint8_t>>& numbers, int extraWords)
{
    std::vector<unsigned char> bytes;
    auto appendWord = [&bytes](unsigned word) {
        bytes.push_back(static_cast<unsigned char>(word));
        bytes.push_back(static_cast<unsigned char>(word >> 8));
    };
    for (const std::vector<uint8_t>& number : numbers) {
        std::vector<unsigned> digits;
        // Splits the big-endian bytes into 16-bit digits, least significant first, pairing bytes
        // from the end. For 01 00 01, end 3 gives 0x0001 from bytes 1 and 2, then end 1 gives 0x01
        // from byte 0, so the digits are [1, 1].
        for (size_t end = number.size(); end > 0; end = end >= 2 ? end - 2 : 0)
            digits.push_back(end >= 2 ? (number[end - 2] << 8 | number[end - 1]) : number[end - 1]);
        // High zero digits are dropped, so the count word gives the significant length; an empty
        // or all-zero number encodes as a count of 0.
        while (!digits.empty() && digits.back() == 0)
            digits.pop_back();
        // Each number is written as its digit count, then its digits, each as a little-endian
        // 16-bit word.
        appendWord(static_cast<unsigned>(digits.size()));
        for (unsigned digit : digits)
            appendWord(digit);
    }
    for (int i = 0; i < extraWords; ++i)
        appendWord(0);
    // Base64 needs 4 characters per 3 bytes; the extra 8 cover a final partial group and the
    // terminator.
    std::string text(bytes.size() / 3 * 4 + 8, '\0');
    const int length = base64Encode(bytes.data(), static_cast<int>(bytes.size()), text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(length));
    return text;
}

std::vector<uint8_t> panSignedBytes(const std::vector<uint8_t>& segment)
{
    // The signed span is the header plus as many directory entries as the header's count at offset
    // 8 says, so lump names and data are not signed directly. They are covered through the digests
    // stored in each entry.
    const uint64_t length = kPanHeaderSize + static_cast<uint64_t>(kPanEntrySize) * u32At(segment, 8);
    // Capped at the segment's size so a count larger than the segment holds cannot read past its
    // end.
    std::vector<uint8_t> bytes(segment.begin(), segment.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(length, segment.size())));
    // Zeroes 2 × kPanTextFieldSize bytes from the signature text, blanking both text fields so the
    // signature covers neither itself nor the key text.
    std::memset(bytes.data() + kPanSignatureTextAt, 0, 2 * kPanTextFieldSize);
    return bytes;
}

std::string panKeyText(EVP_PKEY* key)
{
    const std::vector<uint8_t> exponent = keyParameter(key, OSSL_PKEY_PARAM_RSA_E);
    const std::vector<uint8_t> modulus = keyParameter(key, OSSL_PKEY_PARAM_RSA_N);
    if (exponent.empty() || modulus.empty())
        return "";
    // Exponent first, then modulus, followed by two zero words.
    return encodePanNumbers({exponent, modulus}, 2);
}

bool signPanSegment(std::vector<uint8_t>& segment, EVP_PKEY* key, std::string& error)
{
    // The digest is taken before the text fields are filled, from the zeroed copy, so refilling
    // them later does not change what was signed.
    const std::vector<uint8_t> signedBytes = panSignedBytes(segment);
    uint8_t digest[kRipemd160Size];
    ripemd160Digest(signedBytes.data(), signedBytes.size(), digest);
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    size_t length = 0;
    // The first EVP_PKEY_sign, with a null buffer, only asks for the signature length. With PKCS#1
    // padding and no digest type set, the raw 20-byte RIPEMD-160 is what gets padded and signed.
    if (!context || EVP_PKEY_sign_init(context.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0
        || EVP_PKEY_sign(context.get(), nullptr, &length, digest, sizeof digest) <= 0) {
        error = "the key cannot sign";
        return false;
    }
    std::vector<uint8_t> signature(length);
    if (EVP_PKEY_sign(context.get(), signature.data(), &length, digest, sizeof digest) <= 0) {
        error = "signing failed";
        return false;
    }
    // The second call may report a shorter length than the first, so the vector is trimmed to it.
    signature.resize(length);
    const std::string keyText = panKeyText(key);
    if (keyText.empty()) {
        error = "not an RSA key";
        return false;
    }
    // The signature is written before the key text; if the key text then fails to fit, the segment
    // is left with a signature but no key, and the caller must discard it.
    return putTextField(segment, kPanSignatureTextAt, encodePanNumbers({signature}, 0), error)
           && putTextField(segment, kPanKeyTextAt, keyText, error);
}

std::vector<uint8_t> buildPanSegment(const std::vector<PanLumpInput>& lumps, const unsigned char permutation[256],
                                     EVP_PKEY* key, std::string& error)
{
    // The size is computed in full before anything is built, so an oversized segment is refused
    // without copying lump data.
    uint64_t total = segmentFrameBytes(lumps.size());
    for (const PanLumpInput& lump : lumps) {
        if (lump.name.size() > kPanMaxNameLength) {
            error = "lump " + std::to_string(lump.id) + ": name longer than 511 characters";
            return {};
        }
        total += lumpBytes(lump.name, lump.data.size());
    }
    // total fits in 31 bits past this point, so the uint32_t casts below cannot truncate it.
    if (total > kMaxSegmentBytes) {
        error = kSegmentTooLarge;
        return {};
    }
    // The header and directory start zeroed, which leaves offset 16, the digest slots and both
    // text fields at 0 until they are filled.
    std::vector<uint8_t> segment(kPanHeaderSize + kPanEntrySize * lumps.size(), 0);
    segment.reserve(static_cast<size_t>(total));
    putU32(segment, 0, kPanSegmentMagic);
    putU32(segment, 4, static_cast<uint32_t>(total));
    putU32(segment, 8, static_cast<uint32_t>(lumps.size()));
    putU32(segment, 12, kPanVersion);
    putU32(segment, 16, 0);
    for (size_t i = 0; i < lumps.size(); ++i) {
        const PanLumpInput& lump = lumps[i];
        const size_t entry = kPanHeaderSize + kPanEntrySize * i;
        putU32(segment, entry, lump.id);
        putU32(segment, entry + 4, lump.kind);
        // The entry stores the offset where the lump's name begins, which is the current end of
        // the segment. The first lump of two starts at kPanHeaderSize + 2 × kPanEntrySize.
        putU32(segment, entry + 8, static_cast<uint32_t>(segment.size()));
        putU32(segment, entry + 12, static_cast<uint32_t>(lump.data.size()));
        segment.insert(segment.end(), lump.name.begin(), lump.name.end());
        segment.push_back(0);
        const size_t dataAt = segment.size();
        for (uint8_t byte : lump.data)
            segment.push_back(permutation[byte]);
        panLumpDigest(segment.data() + dataAt, static_cast<uint32_t>(lump.data.size()), segment.data() + entry + 16);
    }
    // Signing comes last because the directory it covers includes the offsets and digests filled
    // in above.
    if (!signPanSegment(segment, key, error))
        return {};
    return segment;
}

bool writePanArchive(const std::string& path, const std::vector<std::vector<PanLumpInput>>& segments, EVP_PKEY* key,
                     std::string& error)
{
    // Every segment is scrambled with the same permutation, derived from the archive's own path.
    const std::string scrambleKey = panArchiveKey(path.c_str());
    if (scrambleKey.empty()) {
        error = path + ": the archive name gives an empty scrambling key";
        return false;
    }
    unsigned char permutation[256];
    panScramblePermutation(scrambleKey, permutation);
    std::vector<uint8_t> archive;
    for (const std::vector<PanLumpInput>& lumps : segments) {
        std::vector<uint8_t> segment = buildPanSegment(lumps, permutation, key, error);
        if (segment.empty()) {
            // The segment's reason gains the path only here, so buildPanSegment's messages do not
            // name the file.
            error = path + ": " + error;
            return false;
        }
        // The first segment is moved rather than copied; later ones are appended directly after
        // it.
        if (archive.empty())
            archive = std::move(segment);
        else
            archive.insert(archive.end(), segment.begin(), segment.end());
    }
    const std::string_view bytes(reinterpret_cast<const char*>(archive.data()), archive.size());
    // Nothing reaches path until every segment has been built and signed.
    if (!replaceFileAtomically(path, bytes, 0666)) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

std::vector<uint8_t> bindPanArchive(const std::vector<uint8_t>& executable, const std::vector<uint8_t>& archive)
{
    std::vector<uint8_t> bound(executable);
    bound.insert(bound.end(), archive.begin(), archive.end());
    // The trailer is the magic, then the executable's size, which is also the offset where the
    // archive starts in the bound file. Both are little-endian.
    appendU32(bound, kPanBoundMagic);
    appendU32(bound, static_cast<uint32_t>(executable.size()));
    return bound;
}

bool readPanLumpsFromDefinitions(const std::string& definitionsPath, const std::string& typesPath,
    const std::string& archivePath, std::vector<PanLumpInput>& lumps, std::string& error)
{
    // The hook is installed at most once, so repeated calls keep the one already in place.
    if (!installedLumpKindHook())
        installLumpKindHook(lumpKindHook);
    LumpDefinitionLines lines;
    // The strict check runs first so that faults are reported with a file and line before the
    // source's more lenient load sees the files.
    if (!checkPanDefinitions(definitionsPath, typesPath, lines, error))
        return false;
    CFileLumpSource source;
    if (!source.load(definitionsPath.c_str(), typesPath.c_str())) {
        error = "cannot read " + definitionsPath + " with the types of " + typesPath;
        return false;
    }
    const auto unreadable = [&](uint32_t id, const std::string& file) {
        // lines holds every id that checkPanDefinitions accepted, which gives the fault its
        // ASSETS.DEF line.
        error = definitionsPath + ":" + std::to_string(lines[id]) + ": lump " + std::to_string(id) + ": "
            + unreadableFileText(file);
        return false;
    };
    // Every lump is named and measured before any is read: a segment too large to pack is refused
    // without reading gigabytes first.
    lumps.clear();
    uint64_t total = segmentFrameBytes(source.entries.size());
    for (const auto& [id, entry] : source.entries) {
        PanLumpInput& lump = lumps.emplace_back();
        lump.id = id;
        lump.kind = static_cast<uint32_t>(lumpKindHook(static_cast<int>(entry.kind), false));
        const char* symbol = source.lumpName(id);
        // Lumps of kind LUMP_SOB are named by their file name; others are named by their symbol,
        // or by an empty name when there is none.
        lump.name = entry.kind == LUMP_SOB ? fileNameOf(entry.text) : std::string(symbol ? symbol : "");
        if (lump.name.size() > kPanMaxNameLength)
            lump.name.resize(kPanMaxNameLength);
        // Inline text counts one byte more than its characters. For files, a size of 0 is refused
        // below as unreadable and goes through unreadableFileText.
        const uint64_t size = entry.isInline ? entry.text.size() + 1 : fileSizeOf(entry.text.c_str());
        if (size == 0)
            return unreadable(id, entry.text);
        total += lumpBytes(lump.name, size);
    }
    // The same 2 GB limit as buildPanSegment, checked here before any lump is read.
    if (total > kMaxSegmentBytes) {
        error = archivePath + ": " + kSegmentTooLarge;
        return false;
    }
    for (PanLumpInput& lump : lumps) {
        const uint32_t size = source.lumpSize(lump.id);
        uint32_t kind = 0;
        lump.data.resize(size);
        // Data is sized from the source, and a size of 0 or a failed read is reported against the
        // lump's file.
        if (size == 0 || !source.readLump(lump.id, lump.data.data(), &kind))
            return unreadable(lump.id, source.entries.at(lump.id).text);
    }
    return true;
}

// The caller owns the returned key and frees it with EVP_PKEY_free. The file is closed on return
// either way.
EVP_PKEY* loadPanPrivateKey(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    return file ? PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr) : nullptr;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return false;
    // bytes is cleared only once the file has opened; on a failed open it keeps its old contents.
    bytes.clear();
    uint8_t chunk[65536];
    size_t got;
    // Reads in 64 KiB chunks until fread returns 0, then ferror tells a read error apart from the
    // end of the file.
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    return !std::ferror(file.get());
}

bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    // When the write falls short, the unique_ptr closes the file on return.
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return false;
    // The file is released before fclose so its result can be checked, since a buffered write can
    // fail only at close.
    return std::fclose(file.release()) == 0;
}

// Big-number texts and RSA verification of archive segments over OpenSSL libcrypto.
//
// The checks use libcrypto's big numbers, PKCS#1 padding check, RIPEMD-160 and SHA-256 directly.
// Through the EVP or RSA interfaces the first check of a process would read the system's OpenSSL
// configuration and set up the provider's or engine's algorithm tables: some milliseconds of
// every start of a signed title, for one public-key operation.
//
// A text field is 512 bytes holding NUL-terminated standard Base64 of 16-bit little-endian words.
// A number is its digit count followed by that many digits, least significant first, at most 256
// digits, the most significant digit not zero:
//
//   key text:       [count][e digits...] [count][n digits...] [word] [word]
//   signature text: [count][s digits...]
#include "assets/PanSignature.h"

// The padding check and the digest functions are declared without deprecation marks at this
// interface level.
#define OPENSSL_API_COMPAT 0x10100000L
#include <openssl/bn.h>
#include <openssl/ripemd.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <set>

#include "assets/PanFormat.h"
#include "foundation/Base64.h"

namespace {

std::set<std::string> g_trustedKeys;

// The 16-bit words of a text field; false when the field holds no terminator.
bool decodeWords(const char* field, std::vector<uint16_t>& words)
{
    const void* end = std::memchr(field, '\0', kPanTextFieldSize);
    if (!end)
        return false;
    const int length = static_cast<int>(static_cast<const char*>(end) - field);
    std::vector<unsigned char> bytes(static_cast<size_t>(length) + 1);
    const int decoded = base64Decode(field, length, bytes.data(), length);
    words.clear();
    for (int i = 0; i + 1 < decoded; i += 2)
        words.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    return true;
}

// One number at words[position], as big-endian bytes; position moves past it.
bool readNumber(const std::vector<uint16_t>& words, size_t& position, std::vector<uint8_t>& number)
{
    if (position >= words.size())
        return false;
    const size_t count = words[position++];
    if (count == 0 || count > kPanMaxDigits || count > words.size() - position)
        return false;
    if (words[position + count - 1] == 0)
        return false;
    number.clear();
    for (size_t i = count; i-- > 0;) {
        number.push_back(static_cast<uint8_t>(words[position + i] >> 8));
        number.push_back(static_cast<uint8_t>(words[position + i]));
    }
    position += count;
    // A top digit below 256 leaves a zero byte in front; numbers are kept without one.
    number.erase(number.begin(), std::find_if(number.begin(), number.end(), [](uint8_t b) { return b != 0; }));
    return true;
}

struct BnFree {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
struct BnCtxFree {
    void operator()(BN_CTX* context) const { BN_CTX_free(context); }
};
using BigNum = std::unique_ptr<BIGNUM, BnFree>;

BigNum toBigNum(const std::vector<uint8_t>& bigEndian)
{
    return BigNum(BN_bin2bn(bigEndian.data(), static_cast<int>(bigEndian.size()), nullptr));
}

// The RSA public operation on a signature below the modulus, refused where libcrypto's own RSA
// public decryption refuses it: an even modulus, or an exponent not below the modulus. (Its
// limits for keys above 3072 bits are out of reach: a key text holds a modulus of less than
// 3000 bits.) The block of a signature, as many bytes as the modulus, or empty.
std::vector<uint8_t> openSignature(const BIGNUM* s, const BIGNUM* e, const BIGNUM* n)
{
    if (BN_ucmp(n, e) <= 0)
        return {};
    std::unique_ptr<BN_CTX, BnCtxFree> context(BN_CTX_new());
    BigNum block(BN_new());
    if (!context || !block || BN_mod_exp_mont(block.get(), s, e, n, context.get(), nullptr) != 1)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(n)));
    if (BN_bn2binpad(block.get(), bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
        return {};
    return bytes;
}

bool isTrusted(const std::vector<uint8_t>& modulus)
{
    return g_trustedKeys.empty() || g_trustedKeys.count(panKeyFingerprint(modulus)) != 0;
}

// Exponents no RSA key has, refused beyond what libcrypto refuses. The fingerprint covers the
// modulus only, so without this check the trusted modulus with e = 1 would accept the padded
// digest itself as its signature; with an odd e of 3 or more, a signature for a trusted modulus
// is an e-th root of the padded digest modulo it, which is what RSA rests on.
PanSignatureCheck checkExponent(const std::vector<uint8_t>& exponent)
{
    if (exponent.empty() || (exponent.size() == 1 && exponent[0] < 3))
        return PanSignatureCheck::ExponentBelowThree;
    if ((exponent.back() & 1) == 0)
        return PanSignatureCheck::EvenExponent;
    return PanSignatureCheck::Valid;
}

} // namespace

bool decodePanKeyText(const char* field, PanPublicKey& key)
{
    std::vector<uint16_t> words;
    size_t position = 0;
    return decodeWords(field, words) && readNumber(words, position, key.exponent)
           && readNumber(words, position, key.modulus) && words.size() - position >= 2;
}

bool decodePanSignatureText(const char* field, std::vector<uint8_t>& signature)
{
    std::vector<uint16_t> words;
    size_t position = 0;
    return decodeWords(field, words) && readNumber(words, position, signature);
}

void ripemd160Digest(const uint8_t* data, size_t length, uint8_t digest[kRipemd160Size])
{
    RIPEMD160(data, length, digest);
}

PanSignatureCheck checkPanSignature(const uint8_t* signedBytes, size_t length, const char* signatureField, const char* keyField)
{
    PanPublicKey key;
    std::vector<uint8_t> signature;
    if (!decodePanKeyText(keyField, key) || !decodePanSignatureText(signatureField, signature))
        return PanSignatureCheck::UnreadableText;
    if (const PanSignatureCheck exponent = checkExponent(key.exponent); exponent != PanSignatureCheck::Valid)
        return exponent;
    if (!isTrusted(key.modulus))
        return PanSignatureCheck::UntrustedKey;
    BigNum n = toBigNum(key.modulus);
    BigNum e = toBigNum(key.exponent);
    BigNum s = toBigNum(signature);
    if (!n || !e || !s || BN_cmp(s.get(), n.get()) >= 0)
        return PanSignatureCheck::WrongSignature;
    const std::vector<uint8_t> block = openSignature(s.get(), e.get(), n.get());
    // Block type 01 padding around what must be a bare digest.
    uint8_t recovered[kRipemd160Size];
    const int blockSize = static_cast<int>(block.size());
    if (block.empty()
        || RSA_padding_check_PKCS1_type_1(recovered, sizeof recovered, block.data(), blockSize, blockSize)
               != static_cast<int>(kRipemd160Size))
        return PanSignatureCheck::WrongSignature;
    uint8_t digest[kRipemd160Size];
    ripemd160Digest(signedBytes, length, digest);
    return std::memcmp(digest, recovered, kRipemd160Size) == 0 ? PanSignatureCheck::Valid : PanSignatureCheck::DigestMismatch;
}

PanSignatureCheck checkPanSegmentSignature(const uint8_t* segment, size_t length)
{
    if (length < kPanHeaderSize)
        return PanSignatureCheck::UnreadableText;
    char signatureField[kPanTextFieldSize];
    char keyField[kPanTextFieldSize];
    std::memcpy(signatureField, segment + kPanSignatureTextAt, kPanTextFieldSize);
    std::memcpy(keyField, segment + kPanKeyTextAt, kPanTextFieldSize);
    std::vector<uint8_t> signedBytes(segment, segment + length);
    std::memset(signedBytes.data() + kPanSignatureTextAt, 0, 2 * kPanTextFieldSize);
    return checkPanSignature(signedBytes.data(), signedBytes.size(), signatureField, keyField);
}

std::string panKeyFingerprint(const std::vector<uint8_t>& modulus)
{
    // SHA256() itself fetches the digest through the EVP interface.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256_CTX context;
    SHA256_Init(&context);
    SHA256_Update(&context, modulus.data(), modulus.size());
    SHA256_Final(digest, &context);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 15]);
    }
    return text;
}

bool panKeysPinned()
{
    return !g_trustedKeys.empty();
}

void setPanTrustedKeys(const char* fingerprints)
{
    g_trustedKeys.clear();
    if (!fingerprints)
        return;
    std::string current;
    for (const char* p = fingerprints;; ++p) {
        const char c = *p;
        if (c == '\0' || c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r' || c == '\n') {
            if (!current.empty())
                g_trustedKeys.insert(current);
            current.clear();
            if (c == '\0')
                break;
            continue;
        }
        current.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
}

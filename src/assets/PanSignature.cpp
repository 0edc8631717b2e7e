// Big-number texts and RSA verification of archive segments over OpenSSL libcrypto.
//
// A text field is 512 bytes holding NUL-terminated standard Base64 of 16-bit little-endian words.
// A number is its digit count followed by that many digits, least significant first, at most 256
// digits, the most significant digit not zero:
//
//   key text:       [count][e digits...] [count][n digits...] [word] [word]
//   signature text: [count][s digits...]
#include "assets/PanSignature.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <set>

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
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct ParamBuildFree {
    void operator()(OSSL_PARAM_BLD* build) const { OSSL_PARAM_BLD_free(build); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
struct MdFree {
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
using BigNum = std::unique_ptr<BIGNUM, BnFree>;

BigNum toBigNum(const std::vector<uint8_t>& bigEndian)
{
    return BigNum(BN_bin2bn(bigEndian.data(), static_cast<int>(bigEndian.size()), nullptr));
}

std::unique_ptr<EVP_PKEY, PkeyFree> publicKeyOf(const PanPublicKey& key)
{
    BigNum n = toBigNum(key.modulus);
    BigNum e = toBigNum(key.exponent);
    std::unique_ptr<OSSL_PARAM_BLD, ParamBuildFree> build(OSSL_PARAM_BLD_new());
    if (!n || !e || !build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get())
        || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        return nullptr;
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(build.get()));
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* made = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0
        || EVP_PKEY_fromdata(context.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return nullptr;
    return std::unique_ptr<EVP_PKEY, PkeyFree>(made);
}

// The RIPEMD-160 implementation: the default provider has it from OpenSSL 3.0.7 on; older
// releases keep it in the legacy provider, which is loaded once when needed.
EVP_MD* fetchRipemd160()
{
    static std::unique_ptr<EVP_MD, MdFree> md = [] {
        EVP_MD* found = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
        if (!found && OSSL_PROVIDER_load(nullptr, "legacy"))
            found = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
        return std::unique_ptr<EVP_MD, MdFree>(found);
    }();
    return md.get();
}

bool isTrusted(const std::vector<uint8_t>& modulus)
{
    return g_trustedKeys.empty() || g_trustedKeys.count(panKeyFingerprint(modulus)) != 0;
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

bool ripemd160Digest(const uint8_t* data, size_t length, uint8_t digest[kRipemd160Size])
{
    EVP_MD* md = fetchRipemd160();
    unsigned size = 0;
    return md && EVP_Digest(data, length, digest, &size, md, nullptr) == 1 && size == kRipemd160Size;
}

PanSignatureCheck checkPanSignature(const uint8_t* signedBytes, size_t length, const char* signatureField, const char* keyField)
{
    PanPublicKey key;
    std::vector<uint8_t> signature;
    if (!decodePanKeyText(keyField, key) || !decodePanSignatureText(signatureField, signature))
        return PanSignatureCheck::UnreadableText;
    if (!isTrusted(key.modulus))
        return PanSignatureCheck::UntrustedKey;
    BigNum n = toBigNum(key.modulus);
    BigNum s = toBigNum(signature);
    if (!n || !s || BN_cmp(s.get(), n.get()) >= 0)
        return PanSignatureCheck::WrongSignature;
    const int modulusBytes = BN_num_bytes(n.get());
    std::vector<uint8_t> padded(static_cast<size_t>(modulusBytes));
    if (BN_bn2binpad(s.get(), padded.data(), modulusBytes) != modulusBytes)
        return PanSignatureCheck::WrongSignature;

    auto publicKey = publicKeyOf(key);
    if (!publicKey)
        return PanSignatureCheck::WrongSignature;
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(EVP_PKEY_CTX_new_from_pkey(nullptr, publicKey.get(), nullptr));
    if (!context || EVP_PKEY_verify_recover_init(context.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0)
        return PanSignatureCheck::WrongSignature;
    std::vector<uint8_t> recovered(padded.size());
    size_t recoveredLength = recovered.size();
    if (EVP_PKEY_verify_recover(context.get(), recovered.data(), &recoveredLength, padded.data(), padded.size()) <= 0
        || recoveredLength != kRipemd160Size)
        return PanSignatureCheck::WrongSignature;
    uint8_t digest[kRipemd160Size];
    if (!ripemd160Digest(signedBytes, length, digest))
        return PanSignatureCheck::WrongSignature;
    return std::memcmp(digest, recovered.data(), kRipemd160Size) == 0 ? PanSignatureCheck::Valid : PanSignatureCheck::DigestMismatch;
}

std::string panKeyFingerprint(const std::vector<uint8_t>& modulus)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (EVP_Digest(modulus.data(), modulus.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < size; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 15]);
    }
    return text;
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

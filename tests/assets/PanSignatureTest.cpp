// The signature check's RSA step against libcrypto's own RSA public decryption (EVP_PKEY_verify_recover
// with PKCS#1 padding), on blocks made with a key's private operation: every block and key, well
// formed or not, gets the verdict libcrypto's RSA gives it, but for our own refusals, marked as
// such: keys whose exponent no RSA key has (below 3, or even), which libcrypto takes.
#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/PanSignature.h"
#include "pantool/PanWriter.h"
#include "support/PanFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Deleter that lets std::unique_ptr free a BIGNUM with BN_free, so every early return below
// releases what was allocated.
struct BnFree {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
using BigNum = std::unique_ptr<BIGNUM, BnFree>;
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

// Gives the big-endian bytes of n with no leading zero bytes, so the length can be shorter than
// the modulus, and zero gives an empty vector.
Bytes bytesOf(const BIGNUM* n)
{
    Bytes bytes(static_cast<size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, bytes.data());
    return bytes;
}

// Reads one named number from the key. If the read fails, a non-fatal test failure is recorded and
// an empty vector is returned.
Bytes keyNumber(EVP_PKEY* key, const char* name)
{
    BIGNUM* value = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &value), 1) << name;
    BigNum owned(value);
    return owned ? bytesOf(owned.get()) : Bytes();
}

// The raw private operation: block ^ d mod n, block as many bytes as the modulus.
Bytes privateOperation(EVP_PKEY* key, const Bytes& block)
{
    // With RSA_NO_PADDING the input must be exactly the modulus length and numerically below the
    // modulus; anything else fails the EXPECT and leaves the output unspecified.
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    Bytes out(block.size());
    size_t length = out.size();
    EXPECT_TRUE(context && EVP_PKEY_sign_init(context.get()) > 0
                && EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING) > 0
                && EVP_PKEY_sign(context.get(), out.data(), &length, block.data(), block.size()) > 0);
    // Trims the output to the length libcrypto reports writing.
    out.resize(length);
    return out;
}

// libcrypto's verdict: the digest its RSA public decryption recovers from the signature, compared.
PanSignatureCheck libcryptoVerdict(const Bytes& exponent, const Bytes& modulus, const Bytes& signature, const Bytes& digest)
{
    // Builds a public-only RSA key from the raw exponent and modulus bytes, so malformed keys
    // reach libcrypto just as they reach our check.
    BigNum n(BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
    BigNum e(BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr));
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get());
    OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get());
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(build.get()), OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> maker(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* made = nullptr;
    // A key libcrypto will not build gets the same verdict as a bad block, so both sides can be
    // compared on the enum alone.
    if (EVP_PKEY_fromdata_init(maker.get()) <= 0 || EVP_PKEY_fromdata(maker.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return PanSignatureCheck::WrongSignature;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(made);
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // bytesOf strips leading zeros, so the signature is right-aligned into a modulus-length
    // buffer; for example, a 255-byte value under a 256-byte modulus gets one leading zero.
    Bytes padded(modulus.size(), 0);
    if (signature.size() > padded.size())
        return PanSignatureCheck::WrongSignature;
    std::copy(signature.begin(), signature.end(), padded.end() - static_cast<ptrdiff_t>(signature.size()));
    Bytes recovered(padded.size());
    size_t length = recovered.size();
    // PKCS#1 recovery checks the 00 01 FF…FF 00 frame itself. Requiring exactly RIPEMD-160's 20
    // bytes turns a well-framed 19- or 21-byte payload into WrongSignature rather than
    // DigestMismatch.
    if (EVP_PKEY_verify_recover_init(context.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0
        || EVP_PKEY_verify_recover(context.get(), recovered.data(), &length, padded.data(), padded.size()) <= 0
        || length != kRipemd160Size)
        return PanSignatureCheck::WrongSignature;
    recovered.resize(length);
    return recovered == digest ? PanSignatureCheck::Valid : PanSignatureCheck::DigestMismatch;
}

// Encodes the key and the signature the way PanWriter lays out text fields, NUL-filled to the
// field size. It hands checkPanSignature the signed bytes themselves, while libcryptoVerdict
// receives their digest.
PanSignatureCheck ourVerdict(const Bytes& exponent, const Bytes& modulus, const Bytes& signature, const Bytes& signedBytes)
{
    std::string keyText = encodePanNumbers({exponent, modulus}, 2);
    std::string signatureText = encodePanNumbers({signature}, 0);
    keyText.resize(kPanTextFieldSize, '\0');
    signatureText.resize(kPanTextFieldSize, '\0');
    return checkPanSignature(signedBytes.data(), signedBytes.size(), signatureText.c_str(), keyText.c_str());
}

// 00 01 FF... 00 data, as many bytes as size.
Bytes typeOneBlock(size_t size, const Bytes& data)
{
    // Requires size ≥ data.size() + 3. For size 64 and 20 data bytes: bytes 0–1 are 00 01, bytes
    // 2–42 are FF, byte 43 is the 00 separator, and bytes 44–63 hold the data.
    Bytes block(size, 0xFF);
    block[0] = 0;
    block[1] = 1;
    block[size - data.size() - 1] = 0;
    std::copy(data.begin(), data.end(), block.end() - static_cast<ptrdiff_t>(data.size()));
    return block;
}

// Expectations compare names rather than enum values, so a failure prints readable verdicts; "?"
// covers values outside the switch.
const char* verdictName(PanSignatureCheck verdict)
{
    switch (verdict) {
    case PanSignatureCheck::Valid: return "valid";
    case PanSignatureCheck::UnreadableText: return "unreadable text";
    case PanSignatureCheck::ExponentBelowThree: return "exponent below 3";
    case PanSignatureCheck::EvenExponent: return "even exponent";
    case PanSignatureCheck::UntrustedKey: return "untrusted key";
    case PanSignatureCheck::WrongSignature: return "wrong signature";
    case PanSignatureCheck::DigestMismatch: return "digest mismatch";
    }
    return "?";
}

} // namespace

TEST(PanSignature, BlocksAndKeysGetTheVerdictOfLibcryptosRsa)
{
    setPanTrustedKeys(nullptr);
    // The digest of 700 bytes of 0x5A is the one every case signs. Flipping one bit of byte 7
    // gives a digest that differs only in content, not in length.
    const Bytes signedBytes(700, 0x5A);
    Bytes digest(kRipemd160Size);
    ripemd160Digest(signedBytes.data(), signedBytes.size(), digest.data());
    Bytes otherDigest = digest;
    otherDigest[7] ^= 1;

    EVP_PKEY* const key = testKey();
    const Bytes e = keyNumber(key, OSSL_PKEY_PARAM_RSA_E);
    const Bytes n = keyNumber(key, OSSL_PKEY_PARAM_RSA_N);
    // k is the modulus length in bytes, and therefore the block length every private operation on
    // the test key needs.
    const size_t k = n.size();
    const auto signedWith = [&](EVP_PKEY* signer, const Bytes& block) { return privateOperation(signer, block); };
    // An RSA modulus is odd, so n + 1 is even and n + 2 lies above n.
    const auto plus = [](const Bytes& number, unsigned addend) {
        BigNum value(BN_bin2bn(number.data(), static_cast<int>(number.size()), nullptr));
        BN_add_word(value.get(), addend);
        return bytesOf(value.get());
    };

    // A 2048-bit exponent does not fit a key text beside a 2048-bit modulus: a 512-bit key.
    std::unique_ptr<EVP_PKEY, PkeyFree> smallKey(EVP_RSA_gen(512));
    ASSERT_TRUE(smallKey);
    const Bytes smallModulus = keyNumber(smallKey.get(), OSSL_PKEY_PARAM_RSA_N);
    const Bytes largeExponent = [&] {
        const auto number = [&](const char* name) {
            const Bytes bytes = keyNumber(smallKey.get(), name);
            return BigNum(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
        };
        BigNum p = number(OSSL_PKEY_PARAM_RSA_FACTOR1), q = number(OSSL_PKEY_PARAM_RSA_FACTOR2);
        BigNum exponent = number(OSSL_PKEY_PARAM_RSA_E), phi(BN_new());
        std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), BN_CTX_free);
        // p and q are decremented in place, so phi = (p−1)(q−1) is formed and then doubled. The
        // exponent is congruent to e modulo phi, and for a 512-bit key it exceeds n.
        BN_sub_word(p.get(), 1);
        BN_sub_word(q.get(), 1);
        BN_mul(phi.get(), p.get(), q.get(), context.get());
        BN_lshift1(phi.get(), phi.get());
        BN_add(exponent.get(), exponent.get(), phi.get());
        return bytesOf(exponent.get());
    }();

    // Even exponents that open a signature as the padded digest m, over a prime modulus p where m
    // has a square root r: e = 2 opens r, and e = 2 x 65537 opens r ^ (65537^-1 mod p - 1).
    struct EvenExponentSignatures {
        // The prime modulus and the two signatures that open under e = 2 and e = 2·65537.
        Bytes modulus, forTwo, forTwice65537;
    };
    const EvenExponentSignatures evenSigned = [&] {
        std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), BN_CTX_free);
        // A 64-byte block starts 00 01, so m < 2^504, which is below any 512-bit prime the
        // generator returns.
        const Bytes block = typeOneBlock(64, digest);
        BigNum m(BN_bin2bn(block.data(), static_cast<int>(block.size()), nullptr)), e(BN_new());
        BN_set_word(e.get(), 65537);
        for (;;) {
            // Fresh numbers on each attempt. BN_mod_sqrt fails when m has no square root modulo p,
            // and BN_mod_inverse fails when 65537 divides p−1; either failure makes the loop try
            // another prime.
            BigNum p(BN_new()), r(BN_new()), pMinusOne(BN_new()), d(BN_new()), s(BN_new());
            if (BN_generate_prime_ex(p.get(), 512, 0, nullptr, nullptr, nullptr) != 1) {
                ADD_FAILURE() << "no prime";
                // When no prime can be made, a failure is recorded and the empty parts are
                // returned, so the even-exponent cases still run.
                return EvenExponentSignatures{};
            }
            BN_copy(pMinusOne.get(), p.get());
            BN_sub_word(pMinusOne.get(), 1);
            if (BN_mod_sqrt(r.get(), m.get(), p.get(), context.get())
                && BN_mod_inverse(d.get(), e.get(), pMinusOne.get(), context.get())
                && BN_mod_exp(s.get(), r.get(), d.get(), p.get(), context.get()) == 1)
                return EvenExponentSignatures{bytesOf(p.get()), bytesOf(r.get()), bytesOf(s.get())};
            ERR_clear_error(); // m is no square modulo this prime
        }
    }();

    struct Case {
        // The inputs are lambdas, evaluated inside the loop once every capture is ready.
        const char* what;
        std::function<Bytes()> exponent, modulus, signature;
        // When set, ourOwnRefusal replaces libcrypto's verdict only for our check.
        PanSignatureCheck expected; // libcrypto's verdict
        std::optional<PanSignatureCheck> ourOwnRefusal = std::nullopt;
    };
    const auto ours = [&] { return e; };
    const auto ourModulus = [&] { return n; };
    // Yields a case input that builds the well-formed block for the test key, applies the edit and
    // signs the result, so each malformed block still goes through the real private key.
    const auto blockWith = [&](std::function<void(Bytes&)> edit) {
        return [&, edit] {
            Bytes block = typeOneBlock(k, digest);
            edit(block);
            return signedWith(key, block);
        };
    };
    // Each case names one departure from a well-formed block or key. Overwriting byte k−21 removes
    // the 00 that separates the padding from the digest.
    const Case cases[] = {
        {"well formed", ours, ourModulus, blockWith([](Bytes&) {}), PanSignatureCheck::Valid},
        {"another digest", ours, ourModulus, [&] { return signedWith(key, typeOneBlock(k, otherDigest)); },
         PanSignatureCheck::DigestMismatch},
        {"block type 02", ours, ourModulus, blockWith([](Bytes& b) { b[1] = 2; }), PanSignatureCheck::WrongSignature},
        {"leading byte not zero", ours, ourModulus, blockWith([](Bytes& b) { b[0] = 1; }), PanSignatureCheck::WrongSignature},
        {"a padding byte not FF", ours, ourModulus, blockWith([](Bytes& b) { b[5] = 0xFE; }), PanSignatureCheck::WrongSignature},
        {"no zero after the padding", ours, ourModulus, blockWith([&](Bytes& b) { b[k - kRipemd160Size - 1] = 0xFF; }),
         PanSignatureCheck::WrongSignature},
        {"a 21-byte digest", ours, ourModulus,
         [&] {
             // The extra leading byte keeps the PKCS#1 frame valid but makes the payload 21 bytes
             // long.
             Bytes longer = digest;
             longer.insert(longer.begin(), 0x33);
             return signedWith(key, typeOneBlock(k, longer));
         },
         PanSignatureCheck::WrongSignature},
        {"a 19-byte digest", ours, ourModulus,
         [&] { return signedWith(key, typeOneBlock(k, Bytes(digest.begin() + 1, digest.end()))); },
         PanSignatureCheck::WrongSignature},
        {"seven padding bytes", ours, ourModulus,
         [&] { return signedWith(key, typeOneBlock(k, Bytes(k - 10, 0x44))); }, PanSignatureCheck::WrongSignature},
        {"signature equal to the modulus", ours, ourModulus, ourModulus, PanSignatureCheck::WrongSignature},
        {"signature above the modulus", ours, ourModulus, [&] { return plus(n, 2); }, PanSignatureCheck::WrongSignature},
        {"even modulus", ours, [&] { return plus(n, 1); }, blockWith([](Bytes&) {}), PanSignatureCheck::WrongSignature},
        // e + 2 phi(n) opens what d signs as e does, but it is not below n.
        {"exponent above the modulus", [&] { return largeExponent; }, [&] { return smallModulus; },
         [&] { return signedWith(smallKey.get(), typeOneBlock(smallModulus.size(), digest)); },
         PanSignatureCheck::WrongSignature},
        // Our own refusals: no key pair has these exponents, and with e = 1 the fingerprint of a
        // trusted modulus would vouch for a signature anyone can write.
        {"exponent 1, the padded digest as its own signature", [] { return Bytes{1}; }, ourModulus,
         [&] { return typeOneBlock(k, digest); }, PanSignatureCheck::Valid, PanSignatureCheck::ExponentBelowThree},
        {"exponent 2 over a prime", [] { return Bytes{2}; }, [&] { return evenSigned.modulus; },
         [&] { return evenSigned.forTwo; }, PanSignatureCheck::Valid, PanSignatureCheck::ExponentBelowThree},
        {"exponent 2 x 65537 over a prime", [] { return Bytes{0x02, 0x00, 0x02}; }, [&] { return evenSigned.modulus; },
         [&] { return evenSigned.forTwice65537; }, PanSignatureCheck::Valid, PanSignatureCheck::EvenExponent},
    };
    // Keys, moduli and signatures are computed once per case and fed to both checks.
    for (const Case& c : cases) {
        const Bytes exponent = c.exponent(), modulus = c.modulus(), signature = c.signature();
        const PanSignatureCheck theirs = libcryptoVerdict(exponent, modulus, signature, digest);
        const PanSignatureCheck mine = ourVerdict(exponent, modulus, signature, signedBytes);
        // This checks the table against what libcrypto actually does.
        EXPECT_EQ(verdictName(theirs), std::string(verdictName(c.expected))) << c.what << ": libcrypto";
        // Our verdict must equal our own refusal where one is set, and otherwise libcrypto's
        // actual verdict rather than the table's expectation.
        EXPECT_EQ(verdictName(mine), std::string(verdictName(c.ourOwnRefusal.value_or(theirs)))) << c.what;
    }
}

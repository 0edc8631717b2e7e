// Signature checks of PAN archive segments: the Base64 big-number texts of a segment header, RSA
// verification (PKCS#1 v1.5 block type 01 around a raw RIPEMD-160 digest) and the optional list
// of trusted key fingerprints (pinned keys).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes of each text field of a segment header.
constexpr size_t kPanTextFieldSize = 512;
// Digits of one number at most (16 bits each: 4096 bits).
constexpr unsigned kPanMaxDigits = 256;
constexpr size_t kRipemd160Size = 20;

struct PanPublicKey {
    std::vector<uint8_t> exponent; // big-endian
    std::vector<uint8_t> modulus;  // big-endian
};

// The key of a key text: exponent, modulus and the two further words. False when the field has
// no terminator, a count is 0 or above 256, digits run past the decoded text, a number has a
// leading zero digit, or the two further words are missing.
bool decodePanKeyText(const char* field, PanPublicKey& key);
// The signature value of a signature text, big-endian; false on the faults above.
bool decodePanSignatureText(const char* field, std::vector<uint8_t>& signature);

// RIPEMD-160 of data.
void ripemd160Digest(const uint8_t* data, size_t length, uint8_t digest[kRipemd160Size]);

enum class PanSignatureCheck {
    Valid,
    UnreadableText,     // a text field that is not a number text (see decodePanKeyText)
    ExponentBelowThree, // no RSA key has one; with 1 any block opens as itself
    EvenExponent,       // no RSA key has one
    UntrustedKey,       // a key whose fingerprint is not in the trusted list
    WrongSignature,     // the signature does not open with the key
    DigestMismatch,     // the signature opens, but over other bytes: the segment was changed after signing
};

// Whether the two texts of a segment sign length bytes (its header and directory with both text
// fields zeroed) with a trusted key, and if not, why. A key whose exponent is below 3 or even is
// refused whether keys are pinned or not.
PanSignatureCheck checkPanSignature(const uint8_t* signedBytes, size_t length, const char* signatureField, const char* keyField);
// The same for a segment's header and directory as stored (length is 1044 + 32 x its entry
// count), text fields included.
PanSignatureCheck checkPanSegmentSignature(const uint8_t* segment, size_t length);

// The fingerprint of a key: SHA-256 of its modulus's big-endian bytes, lower-case hex.
std::string panKeyFingerprint(const std::vector<uint8_t>& modulus);
// Trusted key fingerprints, separated by blanks, commas or semicolons; null or an empty text
// trusts the key that each archive carries, as the format does by itself.
void setPanTrustedKeys(const char* fingerprints);
// Whether a list of trusted keys is set: archives must then show who made them, so their lumps
// and their INI block are checked in full (CPanLumpSource, the INI loader).
bool panKeysPinned();

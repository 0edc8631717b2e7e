// Writing PAN archives: segments of scrambled lumps with MD5 digests, signed with an RSA key
// (PKCS#1 v1.5 type 01 around the raw RIPEMD-160 of the header and directory), and executables
// carrying a bound archive behind a "DNIB" trailer.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assets/PanFormat.h"

struct PanLumpInput {
    uint32_t id = 0;
    uint32_t kind = 0; // as stored in the archive
    std::string name;  // at most 511 characters
    std::vector<uint8_t> data;
};

// The byte permutation that scrambles the lumps of an archive keyed like the reader keys it.
void panScramblePermutation(const std::string& key, unsigned char permutation[256]);

// One signed segment holding lumps in the order given, scrambled through permutation. Empty on
// failure, with the reason in error.
std::vector<uint8_t> buildPanSegment(const std::vector<PanLumpInput>& lumps, const unsigned char permutation[256],
                                     EVP_PKEY* key, std::string& error);
// The text field that carries an RSA key's public half in a segment; empty when key is no RSA key.
// A key whose text has kPanTextFieldSize characters or more cannot sign an archive.
std::string panKeyText(EVP_PKEY* key);
// Signs a segment's header and directory as they stand (entry count from the header): fills the
// two text fields. False when the texts would not fit their fields or signing failed.
bool signPanSegment(std::vector<uint8_t>& segment, EVP_PKEY* key, std::string& error);
// The header and directory of a segment with both text fields zeroed: the bytes that are signed.
std::vector<uint8_t> panSignedBytes(const std::vector<uint8_t>& segment);
// A text field's Base64 of numbers (big-endian bytes) as digit counts and 16-bit digits,
// followed by extraWords zero words.
std::string encodePanNumbers(const std::vector<std::vector<uint8_t>>& numbers, int extraWords);

// An archive of one segment per list, scrambled with the key that path gives (its base name
// before the first '-'), written beside path and renamed over it once whole
// (replaceFileAtomically): whatever fails, a file already at path stays as it was. False with the
// reason, which names path, in error.
bool writePanArchive(const std::string& path, const std::vector<std::vector<PanLumpInput>>& segments, EVP_PKEY* key,
                     std::string& error);
// executable + archive + "DNIB" + the archive's offset.
std::vector<uint8_t> bindPanArchive(const std::vector<uint8_t>& executable, const std::vector<uint8_t>& archive);

// The lumps an ASSETS.DEF tree lists, with IDS.DEF for its type words, for the archive at
// archivePath: class files are named by their file name, other lumps by their symbol name; kinds
// are stored in the archive's form. Both files are checked first (checkPanDefinitions); a fault, or
// a lump file that cannot be read (named as the host names it), is reported in error with the file
// and line; lumps too large together for one segment, before any is read, naming archivePath.
bool readPanLumpsFromDefinitions(const std::string& definitionsPath, const std::string& typesPath,
    const std::string& archivePath, std::vector<PanLumpInput>& lumps, std::string& error);

// A private key from a PEM file (as "openssl genrsa" writes it), or null.
EVP_PKEY* loadPanPrivateKey(const std::string& path);

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Archive fixtures for tests: an RSA key made by the openssl command line when first needed (never
// stored in the source tree), and small archives written with the archive tool's library.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pantool/PanWriter.h"
#include "support/FileTestKit.h"

// The path of a 2048-bit PEM key that "openssl genrsa" wrote for this test program; a second
// call with another name makes another key.
const std::string& testKeyPath(const std::string& name = "key");
// The key of testKeyPath, owned by the fixture.
EVP_PKEY* testKey(const std::string& name = "key");

// A lump of size bytes whose byte i is (i * 7 + id) & 0xFF.
PanLumpInput patternLump(uint32_t id, uint32_t size, uint32_t kind = 10, const std::string& name = "");

// Writes an archive of the given segments to folder/fileName; fails the calling test on error.
std::string writeTestArchive(const std::string& folder, const std::string& fileName,
                             const std::vector<std::vector<PanLumpInput>>& segments, const std::string& keyName = "key");

std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);
// Runs a shell command line; returns its exit status.
int runShellStatus(const std::string& commandLine);

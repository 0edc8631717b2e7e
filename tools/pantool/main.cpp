// pantool: writes signed PAN archives from an ASSETS.DEF tree and binds archives to executables.
//
//   pantool build <ASSETS.DEF> <IDS.DEF> <key.pem> <title-000000.pan>
//   pantool bind <executable> <archive.pan> <output>
//   pantool fingerprint <key.pem>
//
// The key is an RSA private key in PEM form of 2048 bits up to about 2900 (its public half must fit
// the archive's 511-character key text), for example from "openssl genrsa -out key.pem 2048".
// Wrong use exits with status 2 and the usage; a fault in the input files exits with 1 and names
// the file (and the line, in the definition files). A build that fails leaves an archive already
// at its output path as it was.
#include <openssl/core_names.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/PanLumpSource.h"
#include "assets/PanSignature.h"
#include "pantool/PanWriter.h"

namespace {

const char kUsage[] = "usage: pantool build <ASSETS.DEF> <IDS.DEF> <key.pem> <archive.pan>\n"
                      "       pantool bind <executable> <archive.pan> <output>\n"
                      "       pantool fingerprint <key.pem>\n"
                      "       pantool --help\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

std::unique_ptr<EVP_PKEY, PkeyFree> loadKey(const char* path)
{
    std::unique_ptr<EVP_PKEY, PkeyFree> key(loadPanPrivateKey(path));
    if (!key)
        std::fprintf(stderr, "pantool: cannot read the private key %s\n", path);
    return key;
}

// Signing keys shorter than this are refused: they can be factored.
constexpr int kMinimumKeyBits = 2048;

int build(char** args)
{
    std::vector<PanLumpInput> lumps;
    std::string error;
    if (!readPanLumpsFromDefinitions(args[0], args[1], args[3], lumps, error)) {
        std::fprintf(stderr, "pantool: %s\n", error.c_str());
        return 1;
    }
    auto key = loadKey(args[2]);
    if (!key)
        return 1;
    if (!EVP_PKEY_is_a(key.get(), "RSA")) {
        std::fprintf(stderr, "pantool: %s is not an RSA key\n", args[2]);
        return 1;
    }
    if (EVP_PKEY_get_bits(key.get()) < kMinimumKeyBits) {
        std::fprintf(stderr, "pantool: %s: a %d-bit key is too short to sign with (at least %d bits)\n", args[2],
            EVP_PKEY_get_bits(key.get()), kMinimumKeyBits);
        return 1;
    }
    if (const size_t keyText = panKeyText(key.get()).size(); keyText >= kPanTextFieldSize) {
        std::fprintf(stderr, "pantool: %s: a %d-bit key is too large: its text needs %zu characters of %zu\n", args[2],
            EVP_PKEY_get_bits(key.get()), keyText, kPanTextFieldSize - 1);
        return 1;
    }
    if (!writePanArchive(args[3], {lumps}, key.get(), error)) {
        std::fprintf(stderr, "pantool: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %zu lumps\n", args[3], lumps.size());
    return 0;
}

// Reads a whole input file; false after saying why it could not.
bool readInput(const char* path, std::vector<uint8_t>& bytes)
{
    if (readWholeFile(path, bytes))
        return true;
    std::fprintf(stderr, "pantool: %s %s\n", path, std::filesystem::exists(path) ? "cannot be read" : "does not exist");
    return false;
}

int bind(char** args)
{
    std::vector<uint8_t> executable;
    std::vector<uint8_t> archive;
    if (!readInput(args[0], executable) || !readInput(args[1], archive))
        return 1;
    if (panArchiveKey(args[1]) != panArchiveKey(args[2])) {
        std::fprintf(stderr, "pantool: %s and %s have different scrambling keys (names before '-')\n", args[1], args[2]);
        return 1;
    }
    if (!writeWholeFile(args[2], bindPanArchive(executable, archive))) {
        std::fprintf(stderr, "pantool: cannot write %s\n", args[2]);
        return 1;
    }
    return 0;
}

int fingerprint(char** args)
{
    auto key = loadKey(args[0]);
    if (!key)
        return 1;
    BIGNUM* modulus = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &modulus) != 1) {
        std::fprintf(stderr, "pantool: %s is not an RSA key\n", args[0]);
        return 1;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(modulus)));
    BN_bn2bin(modulus, bytes.data());
    BN_free(modulus);
    std::printf("%s\n", panKeyFingerprint(bytes).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 6 && std::strcmp(argv[1], "build") == 0)
        return build(argv + 2);
    if (argc == 5 && std::strcmp(argv[1], "bind") == 0)
        return bind(argv + 2);
    if (argc == 3 && std::strcmp(argv[1], "fingerprint") == 0)
        return fingerprint(argv + 2);
    return usage();
}

/*
 * Decides whether a file carries a valid Ed25519 signature under a given raw public key. The key
 * comes from hexadecimal text, and a malformed one turns into an empty string, which the length
 * test in VerifyFileSignature rejects. Every failure on the way, from opening the file to setting
 * up OpenSSL, ends in false.
 */
#include "update/signature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace sv::update {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string PublicKeyFromHex(std::string_view hex) {
    // The exact length also guarantees that hex[i + 1] exists for each pair.
    if (hex.size() != 2 * kPublicKeyBytes) return {};
    std::string key;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        key.push_back(static_cast<char>(hi * 16 + lo));
    }
    return key;
}

std::string BuiltInPublicKey() {
#ifdef SUMVELLE_UPDATE_PUBLIC_KEY
    return PublicKeyFromHex(SUMVELLE_UPDATE_PUBLIC_KEY);
#else
    return {};
#endif
}

bool VerifyFileSignature(const std::string& path, std::string_view signature,
                         std::string_view publicKey) {
    if (signature.size() != kSignatureBytes || publicKey.size() != kPublicKeyBytes) return false;
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    // Asked of the open descriptor, not the path, so the check and the mapping concern the same
    // file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // Ed25519 signs the whole message at once; a mapping spares a copy of a large file.
    void* map = size ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    ::close(fd);
    // An empty file is not mapped, since mmap refuses length 0; it is verified as an empty
    // message.
    if (size && map == MAP_FAILED) return false;
    const auto* data = static_cast<const unsigned char*>(size ? map : "");

    bool valid = false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
        publicKey.size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (key && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1) {
        // Compared with 1 because OpenSSL may report errors as negative values, which would count
        // as true.
        valid = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()),
                                 signature.size(), data, size) == 1;
    }
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    // Only after the verification, which reads straight from the mapping.
    if (size) ::munmap(map, size);
    return valid;
}

}  // namespace sv::update

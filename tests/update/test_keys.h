/*
 * Generates a key pair on construction, keeping the raw public half as bytes for the verifier and
 * the private half behind an OpenSSL handle that Sign uses and the destructor frees.
 */
#pragma once
// A fresh Ed25519 key pair for tests: the program's own key stays out of them.
#include <openssl/evp.h>

#include <string>

#include "update/signature.h"

namespace sv::update::test {

struct KeyPair {
    std::string publicKey;
    EVP_PKEY* key = nullptr;
    KeyPair() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
        std::size_t len = kPublicKeyBytes;
        publicKey.resize(len);
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(publicKey.data()), &len);
    }
    ~KeyPair() { EVP_PKEY_free(key); }
    // A copy would share the handle, and both destructors would free it.
    KeyPair(const KeyPair&) = delete;
    KeyPair& operator=(const KeyPair&) = delete;
    std::string Sign(const std::string& message) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // Ed25519 does its own hashing, so the digest stays null and the message is signed in one
        // call.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        std::string sig(kSignatureBytes, '\0');
        std::size_t len = sig.size();
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
        EVP_MD_CTX_free(ctx);
        return sig;
    }
};

}  // namespace sv::update::test

#pragma once
// Installers run only with a valid detached Ed25519 signature, checked against the
// public key the program was built with.

#include <string>
#include <string_view>

namespace sv::update {

constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

// The raw 32-byte key from 64 hexadecimal digits; empty when malformed.
std::string PublicKeyFromHex(std::string_view hex);
// The key compiled into the program (empty when the build has none: nothing verifies).
std::string BuiltInPublicKey();

// True when signature is a valid Ed25519 signature of the file's whole content under
// publicKey. False for a missing or unreadable file, a wrong-sized key or signature.
bool VerifyFileSignature(const std::string& path, std::string_view signature,
                         std::string_view publicKey);

}  // namespace sv::update

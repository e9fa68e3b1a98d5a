/*
 * Signs and checks module bytes with libsodium's Ed25519 functions and converts keys to and from
 * hex. A secret key is held here as the 32-byte seed; publicKeyOf() and sign() expand it for the
 * length of one call. The functions that use libsodium start it themselves, so callers need no
 * set-up and may use them in any order.
 */
#include "gamemodule/ModuleSignature.h"

#include <sodium.h>

#include <stdexcept>

namespace vorn::gamemodule {

namespace {

void startSodium() {
  // Idempotent and safe to call from any thread.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // No digit has this value, so parseKey() can tell a bad character from '0'.
  return -1;
}

// Serves both kinds of key. They are the same array type, so the compiler does not notice a public
// key passed where a secret one belongs.
std::optional<std::array<std::uint8_t, ModuleSignature::KEY_BYTES>> parseKey(std::string_view hex) {
  constexpr std::string_view space = " \t\r\n";
  const auto first = hex.find_first_not_of(space);
  if (first == std::string_view::npos) return std::nullopt;
  // Trims both ends: in " ab\n" first is 1 and the last kept character is at 2, so 2 - 1 + 1 = 2
  // characters remain. White space between digits is not removed and fails in hexDigit().
  hex = hex.substr(first, hex.find_last_not_of(space) - first + 1);
  if (hex.size() != 2 * ModuleSignature::KEY_BYTES) return std::nullopt;
  std::array<std::uint8_t, ModuleSignature::KEY_BYTES> key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int hi = hexDigit(hex[2 * i]), lo = hexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Two digits make one byte, the high one first: "a7" gives 10 << 4 | 7 = 167.
    key[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return key;
}

// libsodium's secret key is the seed followed by the public key.
struct ExpandedKey {
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> bytes{};
  // Wipes the key on every way out of the scope; sodium_memzero is used because a plain memset
  // before the end of an object's life may be optimised away.
  ~ExpandedKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

}  // namespace

std::optional<ModuleSignature::PublicKey> ModuleSignature::parsePublicKey(std::string_view hex) { return parseKey(hex); }

std::optional<ModuleSignature::SecretKey> ModuleSignature::parseSecretKey(std::string_view hex) { return parseKey(hex); }

std::string ModuleSignature::toHex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string ModuleSignature::check(std::span<const std::uint8_t> module, std::span<const std::uint8_t> signature,
                                   const PublicKey& key) {
  static_assert(crypto_sign_BYTES == SIGNATURE_BYTES && crypto_sign_PUBLICKEYBYTES == KEY_BYTES);
  // Must come before the verification, which takes a bare pointer without a length and reads 64
  // bytes from it.
  if (signature.size() != SIGNATURE_BYTES)
    return "the signature is " + std::to_string(signature.size()) + " bytes long, not " +
           std::to_string(SIGNATURE_BYTES);
  startSodium();
  if (crypto_sign_verify_detached(signature.data(), module.data(), module.size(), key.data()) != 0)
    return "the signature does not match the module's bytes and the build's public key";
  return {};
}

ModuleSignature::KeyPair ModuleSignature::generate() {
  startSodium();
  KeyPair pair{};
  // Any 32 random bytes are a valid seed, so no draw has to be rejected.
  randombytes_buf(pair.secret.data(), pair.secret.size());
  pair.publicKey = publicKeyOf(pair.secret);
  return pair;
}

ModuleSignature::PublicKey ModuleSignature::publicKeyOf(const SecretKey& secret) {
  static_assert(crypto_sign_SEEDBYTES == KEY_BYTES);
  startSodium();
  PublicKey pk{};
  ExpandedKey sk;
  crypto_sign_seed_keypair(pk.data(), sk.bytes.data(), secret.data());
  return pk;
}

ModuleSignature::Signature ModuleSignature::sign(std::span<const std::uint8_t> module, const SecretKey& secret) {
  startSodium();
  PublicKey pk{};
  ExpandedKey sk;
  crypto_sign_seed_keypair(pk.data(), sk.bytes.data(), secret.data());
  Signature sig{};
  // The null pointer declines the length, which is fixed for a detached signature.
  crypto_sign_detached(sig.data(), nullptr, module.data(), module.size(), sk.bytes.data());
  return sig;
}

}  // namespace vorn::gamemodule

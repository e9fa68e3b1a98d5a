#pragma once
// The game module's signature. The module is native code that arrives over
// the network, so it runs only once its bytes are proven to be the makers':
//
//  - an Ed25519 detached signature (RFC 8032), 64 raw bytes, over the exact
//    bytes of the module file, published as a resource of its own under the
//    module's name + ".sig" ("VornMobileClasses.swf.sig");
//  - checked against the build's public key, 32 bytes written as 64 hex
//    digits (the build setting modulePublicKey);
//  - made with the matching private key, the 32-byte RFC 8032 seed, kept in
//    a key file as 64 hex digits on one line.
//
// The makers' tools (vornzone-tool keygen, vornpack --sign-key) and the
// launcher all go through this class, so what one signs the other accepts,
// and any other Ed25519 implementation agrees with both.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorn::gamemodule {

class ModuleSignature {
 public:
  ModuleSignature() = delete;

  static constexpr const char* SUFFIX = ".sig";
  static constexpr std::size_t SIGNATURE_BYTES = 64;
  static constexpr std::size_t KEY_BYTES = 32;

  using PublicKey = std::array<std::uint8_t, KEY_BYTES>;
  using SecretKey = std::array<std::uint8_t, KEY_BYTES>;
  using Signature = std::array<std::uint8_t, SIGNATURE_BYTES>;

  struct KeyPair {
    SecretKey secret;
    PublicKey publicKey;
  };

  // "VornMobileClasses.swf" -> "VornMobileClasses.swf.sig".
  static std::string signatureName(const std::string& moduleName) { return moduleName + SUFFIX; }

  // Exactly 64 hex digits (either case; surrounding white space, such as a
  // key file's line break, is ignored). None for anything else.
  static std::optional<PublicKey> parsePublicKey(std::string_view hex);
  static std::optional<SecretKey> parseSecretKey(std::string_view hex);
  static std::string toHex(std::span<const std::uint8_t> bytes);

  // Empty when signature is a good signature of module by key; otherwise
  // why not, in a text that names the signature.
  static std::string check(std::span<const std::uint8_t> module, std::span<const std::uint8_t> signature,
                           const PublicKey& key);

  static KeyPair generate();
  static PublicKey publicKeyOf(const SecretKey& secret);
  static Signature sign(std::span<const std::uint8_t> module, const SecretKey& secret);
};

}  // namespace vorn::gamemodule

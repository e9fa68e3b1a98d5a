// The signature format the makers' tools and the launcher share: Ed25519
// (RFC 8032) over the exact module bytes, 64 raw bytes, keys as 64 hex digits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamemodule/ModuleSignature.h"

using vorn::gamemodule::ModuleSignature;

namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(ModuleSignature, AgreesWithTheFirstTestVectorOfRfc8032) {
  // RFC 8032, 7.1, TEST 1: the empty message.
  auto secret = ModuleSignature::parseSecretKey("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  ASSERT_TRUE(secret);
  const auto pub = ModuleSignature::publicKeyOf(*secret);
  EXPECT_EQ(ModuleSignature::toHex(pub), "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const auto sig = ModuleSignature::sign({}, *secret);
  EXPECT_EQ(ModuleSignature::toHex(sig),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
  EXPECT_EQ(ModuleSignature::check({}, sig, pub), "");
}

TEST(ModuleSignature, EveryChangeOfModuleSignatureOrKeyIsRefusedWithAReasonNamingTheSignature) {
  const auto keys = ModuleSignature::generate();
  const auto other = ModuleSignature::generate();
  const auto module = bytes(std::string(4096, 'm') + "the module's code");
  const auto good = ModuleSignature::sign(module, keys.secret);
  ASSERT_EQ(ModuleSignature::check(module, good, keys.publicKey), "");

  auto flipped = module;
  flipped[100] ^= 0x01;
  auto truncated = module;
  truncated.pop_back();
  auto extended = module;
  extended.push_back(0);
  auto badSig = std::vector<std::uint8_t>(good.begin(), good.end());
  badSig[10] ^= 0x80;
  const auto foreign = ModuleSignature::sign(module, other.secret);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> module;
    std::vector<std::uint8_t> signature;
    ModuleSignature::PublicKey key;
  };
  const std::vector<std::uint8_t> goodSig(good.begin(), good.end());
  const Case cases[] = {
      {"a byte of the module flipped", flipped, goodSig, keys.publicKey},
      {"the module cut by one byte", truncated, goodSig, keys.publicKey},
      {"a byte added to the module", extended, goodSig, keys.publicKey},
      {"a bit of the signature flipped", module, badSig, keys.publicKey},
      {"signed by another key", module, {foreign.begin(), foreign.end()}, keys.publicKey},
      {"checked against another key", module, goodSig, other.publicKey},
      {"a signature one byte short", module, {good.begin(), good.end() - 1}, keys.publicKey},
      {"a signature one byte long", module, [&] { auto s = goodSig; s.push_back(0); return s; }(), keys.publicKey},
      {"an empty signature", module, {}, keys.publicKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string why = ModuleSignature::check(c.module, c.signature, c.key);
    EXPECT_NE(why.find("signature"), std::string::npos) << why;
  }
}

TEST(ModuleSignature, KeysAreExactly64HexDigits) {
  const std::string key = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
  struct Case {
    std::string text;
    bool ok;
  };
  std::string upper = key;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {key, true},
      {upper, true},
      {key + "\n", true},  // a key file's line
      {"  " + key + "\r\n", true},
      {key.substr(1), false},
      {key + "0", false},
      {key.substr(0, 63) + "g", false},
      {key.substr(0, 32) + " " + key.substr(32), false},
      {"", false},
      {std::string(64, ' '), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = ModuleSignature::parsePublicKey(c.text);
    EXPECT_EQ(parsed.has_value(), c.ok);
    if (parsed) {
      EXPECT_EQ(ModuleSignature::toHex(*parsed), key);
    }
  }
}

TEST(ModuleSignature, ANewKeyPairSignsWhatItsPublicHalfAccepts) {
  const auto a = ModuleSignature::generate();
  const auto b = ModuleSignature::generate();
  EXPECT_NE(a.secret, b.secret);
  EXPECT_EQ(ModuleSignature::publicKeyOf(a.secret), a.publicKey);
  const auto module = bytes("\x7f" "ELF and then some");
  EXPECT_EQ(ModuleSignature::check(module, ModuleSignature::sign(module, a.secret), a.publicKey), "");
  // Deterministic: the same bytes and key give the same signature.
  EXPECT_EQ(ModuleSignature::sign(module, a.secret), ModuleSignature::sign(module, a.secret));
}

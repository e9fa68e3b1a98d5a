// The makers' side of module signing: vornzone-tool keygen and vornpack
// --sign-key, with the signatures checked by the launcher's own check and,
// where the openssl command is there, by an outside Ed25519 implementation.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "gamemodule/ModuleSignature.h"
#include "e2e/support/E2eSupport.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;
using vorn::gamemodule::ModuleSignature;
using vorn::test::readFile;
using vorn::test::writeFile;

namespace {

using Outcome = vorn::e2e::ShellRun;
std::string quote(const std::string& s) { return vorn::test::shellQuote(s); }

// Each argument is quoted on its own, so paths with spaces arrive whole. The redirect merges
// stderr into the output, which lets the tests search one string for messages of either stream.
Outcome tool(const std::string& name, const std::vector<std::string>& args) {
  std::string command = quote(std::string(VORN_BIN_DIR) + "/" + name);
  for (const auto& a : args) command += " " + quote(a);
  return vorn::e2e::shell(command + " 2>&1");
}

// The view borrows the string's bytes: the string has to outlive the call it is passed to.
std::span<const std::uint8_t> span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class ModuleSigningTest : public ::testing::Test {
 protected:
  ModuleSigningTest() {
    // A real module (ELF) and an interface bundle that is none.
    fs::create_directories(dir / "assets");
    // The ELF file takes a .swf name on purpose. blocks.swf below has the same extension but plain
    // text inside, so signing one and not the other shows that the extension does not decide.
    fs::copy_file(std::string(VORN_MODULE_DIR) + "/testmod_plain_twice.so", dir / "assets/VornMobileClasses.swf");
    writeFile(dir / "assets/lib/graphics/gui/swf/blocks.swf", std::string(3000, 'b'));
    writeFile(dir / "assets/locale.js", "{}");
  }
  // Writes <prefix>.key and <prefix>.pub in the temporary folder. The output begins with the
  // public key in hex, two digits for each of its 32 bytes, so the first 64 characters are the
  // key.
  std::string keygen(const std::string& prefix) {
    auto r = tool("vornzone-tool", {"keygen", "--out", (dir / prefix).string()});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out.substr(0, 64);
  }
  json map(const std::string& out) { return json::parse(readFile(dir / out / "vorn/rewriterMobile.js")); }
  // Goes from the logical name to the stored file name through the map and reads that file. The
  // operator[] of a const json needs an existing key, so name must be in m.
  std::string stored(const std::string& out, const json& m, const std::string& name) {
    return readFile(dir / out / "vorn" / m[name]["name"].get<std::string>());
  }
  vorn::test::TempDir dir;
};

}  // namespace

TEST_F(ModuleSigningTest, KeygenWritesAPrivateKeyOnlyItsOwnerReadsAndTheMatchingPublicKey) {
  const std::string printed = keygen("keys/demo");
  const std::string key = readFile(dir / "keys/demo.key");
  const std::string pub = readFile(dir / "keys/demo.pub");
  // 64 characters of key and the closing newline. The whole text goes to parseSecretKey below,
  // which has to accept that newline.
  ASSERT_EQ(key.size(), 65u);
  EXPECT_EQ(key.back(), '\n');
  EXPECT_EQ(pub, printed + "\n");
  auto secret = ModuleSignature::parseSecretKey(key);
  ASSERT_TRUE(secret);
  // Deriving the public key from the stored secret proves that the two files are one pair and not
  // just well formed.
  EXPECT_EQ(ModuleSignature::toHex(ModuleSignature::publicKeyOf(*secret)), printed);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "keys/demo.key").c_str(), &st), 0);
  // The mask drops the file type bits of st_mode, leaving the permissions: read and write for the
  // owner, nothing for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A key is never lost by accident.
  auto again = tool("vornzone-tool", {"keygen", "--out", (dir / "keys/demo").string()});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.out.find("already exists"), std::string::npos) << again.out;
  // The refusal must also leave the old bytes in place, which the exit status alone would not
  // show.
  EXPECT_EQ(readFile(dir / "keys/demo.key"), key);
  auto forced = tool("vornzone-tool", {"keygen", "--out", (dir / "keys/demo").string(), "--force"});
  EXPECT_EQ(forced.status, 0) << forced.out;
  EXPECT_NE(readFile(dir / "keys/demo.key"), key);
  // A missing --out is a usage error with status 64, apart from the status 1 of a run that was
  // refused.
  EXPECT_EQ(tool("vornzone-tool", {"keygen"}).status, 64);
}

// Packs one module and two other assets with a key, then follows the signature through the map,
// the stored files and the level lists.
TEST_F(ModuleSigningTest, VornpackSignsEveryModuleItPacksAndNothingElse) {
  const std::string pub = keygen("k");
  // The module is in list 4 only and locale.js in list 19 only, so the lists can show whether the
  // signature follows its module or lands everywhere.
  writeFile(dir / "levels.json", R"({"4": ["VornMobileClasses.swf"], "19": ["locale.js"]})");
  auto r = tool("vornpack", {"--assets", (dir / "assets").string(), "--out", (dir / "out").string(), "--sign-key",
                             (dir / "k.key").string(), "--levels", (dir / "levels.json").string()});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("signed VornMobileClasses.swf as VornMobileClasses.swf.sig"), std::string::npos) << r.out;
  auto m = map("out");
  ASSERT_TRUE(m.contains("VornMobileClasses.swf.sig")) << m.dump();
  // An Ed25519 signature is 64 bytes long.
  EXPECT_EQ(m["VornMobileClasses.swf.sig"]["size"], 64);
  EXPECT_FALSE(m.contains("lib/graphics/gui/swf/blocks.swf.sig"));
  EXPECT_FALSE(m.contains("locale.js.sig"));

  const std::string module = stored("out", m, "VornMobileClasses.swf");
  const std::string sig = stored("out", m, "VornMobileClasses.swf.sig");
  // The signature is a file of its own: the module's bytes are packed unchanged.
  EXPECT_EQ(module, readFile(dir / "assets/VornMobileClasses.swf"));
  EXPECT_EQ(ModuleSignature::check(span(module), span(sig), *ModuleSignature::parsePublicKey(pub)), "");

  // The signature goes where its module goes.
  auto list4 = json::parse(readFile(dir / "out/vorn/rewriterMobile_4.js"));
  auto list19 = json::parse(readFile(dir / "out/vorn/rewriterMobile_19.js"));
  EXPECT_TRUE(list4.contains("VornMobileClasses.swf.sig"));
  EXPECT_FALSE(list19.contains("VornMobileClasses.swf.sig"));

  // Packing again gives the same bytes: the signature is deterministic.
  auto again = tool("vornpack", {"--assets", (dir / "assets").string(), "--out", (dir / "out2").string(), "--sign-key",
                                 (dir / "k.key").string(), "--levels", (dir / "levels.json").string()});
  ASSERT_EQ(again.status, 0) << again.out;
  // The map holds the size and SHA-256 of each stored file, so equal maps mean equal signatures
  // without comparing the files one by one.
  EXPECT_EQ(readFile(dir / "out2/vorn/rewriterMobile.js"), readFile(dir / "out/vorn/rewriterMobile.js"));

  // An outside Ed25519 verifier agrees: the public key wrapped as the DER
  // SubjectPublicKeyInfo of RFC 8410.
  if (vorn::test::runShell("command -v openssl >/dev/null").status != 0) GTEST_SKIP() << "no openssl command";
  std::string der = "\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21";
  // The zero byte is added apart from the literal because a std::string built from a C string ends
  // at the first zero. The prefix is then 12 bytes, and with the 32 of the key the file has 44.
  der += '\0';
  const auto key = *ModuleSignature::parsePublicKey(pub);
  der.append(reinterpret_cast<const char*>(key.data()), key.size());
  writeFile(dir / "pub.der", der);
  writeFile(dir / "module", module);
  writeFile(dir / "module.sig", sig);
  // With -rawin openssl takes the module itself as input and not a digest made beforehand, as
  // Ed25519 signs the message and does its own hashing.
  auto verified = vorn::test::runShell(
      "openssl pkeyutl -verify -pubin -keyform DER -inkey " + quote((dir / "pub.der").string()) + " -rawin -in " +
      quote((dir / "module").string()) + " -sigfile " + quote((dir / "module.sig").string()) + " 2>&1");
  EXPECT_EQ(verified.status, 0) << verified.out;
  EXPECT_NE(verified.out.find("Signature Verified Successfully"), std::string::npos) << verified.out;
}

TEST_F(ModuleSigningTest, VornpackRefusesBadKeysAndSecondSignaturesAndWarnsOfUnsignedModules) {
  // The printed public key is not needed here; the call is made for k.key, which the last signing
  // run uses.
  keygen("k");
  writeFile(dir / "not-a-key", "hello\n");
  auto badKey = tool("vornpack", {"--assets", (dir / "assets").string(), "--out", (dir / "out").string(),
                                  "--sign-key", (dir / "not-a-key").string()});
  EXPECT_EQ(badKey.status, 1);
  EXPECT_NE(badKey.out.find("does not hold a private key"), std::string::npos) << badKey.out;
  // The key is read before any output is made, so a bad one leaves no half-written content folder.
  EXPECT_FALSE(fs::exists(dir / "out/vorn")) << "nothing written";
  auto noKey = tool("vornpack", {"--assets", (dir / "assets").string(), "--out", (dir / "out").string(),
                                 "--sign-key", (dir / "missing.key").string()});
  EXPECT_EQ(noKey.status, 1);

  // A module without a signature is only worth a warning: the pack still succeeds and the map gets
  // no .sig entry.
  auto unsignedPack = tool("vornpack", {"--assets", (dir / "assets").string(), "--out", (dir / "plain").string()});
  ASSERT_EQ(unsignedPack.status, 0) << unsignedPack.out;
  EXPECT_NE(unsignedPack.out.find("VornMobileClasses.swf is a module and has no signature"), std::string::npos)
      << unsignedPack.out;
  EXPECT_FALSE(map("plain").contains("VornMobileClasses.swf.sig"));

  // This file stays among the assets for both runs below, so it must not be written before the
  // unsigned pack above, which expects no signature.
  writeFile(dir / "assets/VornMobileClasses.swf.sig", std::string(64, 's'));
  auto twice = tool("vornpack", {"--assets", (dir / "assets").string(), "--out", (dir / "out").string(),
                                 "--sign-key", (dir / "k.key").string()});
  // Signing would give a second file for a logical name the assets already use, so the run stops
  // instead of choosing one.
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.out.find("already hold VornMobileClasses.swf.sig"), std::string::npos) << twice.out;
  // Without a key, a signature among the assets is packed as it is.
  auto asIs = tool("vornpack", {"--assets", (dir / "assets").string(), "--out", (dir / "as-is").string()});
  ASSERT_EQ(asIs.status, 0) << asIs.out;
  EXPECT_EQ(asIs.out.find("has no signature"), std::string::npos) << asIs.out;
  // The 64 letters come back unchanged, so the packer did not put a signature of its own in their
  // place.
  EXPECT_EQ(stored("as-is", map("as-is"), "VornMobileClasses.swf.sig"), std::string(64, 's'));
}

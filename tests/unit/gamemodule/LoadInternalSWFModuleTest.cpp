// The game module runs only with a good signature: read through the resource
// map (stored copy or server), checked, then run from memory; a module that
// fails the check never runs and loses its stored copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "gamemodule/LoadInternalSWFModule.h"
#include "gamemodule/ModuleSignature.h"
#include "platform/modules/ClassSpace.h"
#include "unit/resources/ResourceTestSupport.h"

using namespace vorn;
using gamemodule::LoadInternalSWFModule;
using gamemodule::ModuleSignature;
using Answer = platform::testing::ScriptedHttpTransport::Answer;
namespace fs = std::filesystem;

namespace {

constexpr const char* kModule = "VornMobileClasses.swf";
constexpr const char* kSig = "VornMobileClasses.swf.sig";
constexpr const char* kStoredModule = "VornMobileClasses.a1b2c3d4.swf";
constexpr const char* kStoredSig = "VornMobileClasses.swf.e5f6a7b8.sig";
constexpr const char* kServer = "https://vornzone.example/vorn/";

std::string moduleFile(const std::string& variant) {
  return test::readFile(std::string(VORN_MODULE_DIR) + "/testmod_" + variant + ".so");
}

std::span<const std::uint8_t> span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class LoadInternalSWFModuleTest : public test::ResourceTest {
 protected:
  LoadInternalSWFModuleTest() {
    settings->modulePublicKey = ModuleSignature::toHex(keys.publicKey);
    ::setenv("VORN_TEST_MODULE_MARKER", marker().c_str(), 1);
  }
  ~LoadInternalSWFModuleTest() override { ::unsetenv("VORN_TEST_MODULE_MARKER"); }

  fs::path marker() const { return dir.path() / "ran"; }
  std::string ran() const { return fs::exists(marker()) ? test::readFile(marker()) : std::string(); }

  std::string sign(const std::string& bytes, const ModuleSignature::SecretKey& key) const {
    auto sig = ModuleSignature::sign(span(bytes), key);
    return {reinterpret_cast<const char*>(sig.data()), sig.size()};
  }
  std::string sign(const std::string& bytes) const { return sign(bytes, keys.secret); }

  // The map names the module and, unless told otherwise, its signature.
  void makeMap(bool withSignature = true) {
    std::string map = std::string("{\"") + kModule + "\": {\"name\": \"" + kStoredModule + "\", \"size\": 1}";
    if (withSignature) map += std::string(", \"") + kSig + "\": {\"name\": \"" + kStoredSig + "\", \"size\": 64}";
    map += "}";
    rewriter = resources::URLRewriter::fromText(map, kServer, settings);
    rewriter->prepare(0);
    context->urlRewriter = rewriter;
  }
  // A stored copy: its file and its record in the downloaded registry.
  void keep(const std::string& name, const std::string& storedName, const std::optional<std::string>& bytes) {
    if (bytes) test::writeFile(storage(storedName), *bytes);
    rewriter->downloadedRegistry()->set(name, {{"name", storedName}});
  }
  void storeBoth(const std::string& module, const std::optional<std::string>& sig) {
    makeMap(sig.has_value());
    keep(kModule, kStoredModule, module);
    if (sig) keep(kSig, kStoredSig, sig);
    store()->flush();
  }

  std::shared_ptr<LoadInternalSWFModule> run() {
    auto command = std::make_shared<LoadInternalSWFModule>(context, kModule);
    command->addEventListener(LoadInternalSWFModule::START, [this](platform::Event&) { ++starts; });
    command->execute();
    for (int i = 0; i < 200 && !command->ended(); ++i) loop.advance(1);
    return command;
  }

  bool recorded(const std::string& name) {
    const auto saved = persisted();
    return saved.contains("downloaded") && saved["downloaded"].contains(name);
  }

  ModuleSignature::KeyPair keys = ModuleSignature::generate();
  std::shared_ptr<core::PreloadContext> context = newRecord();
  std::shared_ptr<resources::URLRewriter> rewriter;
  int starts = 0;
};

}  // namespace

TEST_F(LoadInternalSWFModuleTest, AStoredModuleWithAGoodSignatureRunsFromMemory) {
  const std::string module = moduleFile("marker_stored");
  storeBoth(module, sign(module));
  auto command = run();
  ASSERT_EQ(command->state(), platform::AsyncCommand::State::Completed) << command->failReason();
  EXPECT_EQ(core::AbstractPreloadContextCommand::contextOf(command->result()), context);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ran(), "test.marker.Stored\n");
  EXPECT_TRUE(platform::ClassSpace::instance().isDefined("test.marker.Stored"));
  EXPECT_TRUE(http.requests().empty());
  // Step by step, in order.
  int last = -1;
  for (const char* line : {"LoadInternalSWFModule.execute()", "VornMobileClasses.swf downloaded: true",
                           "LoadInternalSWFModule: VornMobileClasses.swf from app-storage:/VornMobileClasses.a1b2c3d4.swf",
                           "LoadInternalSWFModule.urlLoaderCompleteHandler(event)",
                           "LoadInternalSWFModule: VornMobileClasses.swf.sig from app-storage:/VornMobileClasses.swf.e5f6a7b8.sig",
                           "LoadInternalSWFModule: the signature of VornMobileClasses.swf is good",
                           "LoadInternalSWFModule.loaderCompleteHandler(e)"}) {
    int at = -1;
    for (std::size_t i = 0; i < console.lines().size(); ++i)
      if (console.lines()[i] == line) at = static_cast<int>(i);
    EXPECT_GT(at, last) << line;
    last = at;
  }
  EXPECT_TRUE(recorded(kModule));
  EXPECT_TRUE(recorded(kSig));
}

TEST_F(LoadInternalSWFModuleTest, AModuleNotYetDownloadedIsReadAndCheckedFromTheServer) {
  const std::string module = moduleFile("marker_served");
  makeMap();
  http.on(std::string(kServer) + kStoredModule, Answer::ok(module));
  http.on(std::string(kServer) + kStoredSig, Answer::ok(sign(module)));
  auto command = run();
  ASSERT_EQ(command->state(), platform::AsyncCommand::State::Completed) << command->failReason();
  EXPECT_EQ(ran(), "test.marker.Served\n");
  EXPECT_TRUE(console.contains("VornMobileClasses.swf downloaded: false"));
  const auto urls = http.urls();
  EXPECT_NE(std::find(urls.begin(), urls.end(), std::string(kServer) + kStoredModule), urls.end());
  EXPECT_NE(std::find(urls.begin(), urls.end(), std::string(kServer) + kStoredSig), urls.end());
}

TEST_F(LoadInternalSWFModuleTest, WhateverIsWrongWithTheSignatureNothingRunsAndTheStoredCopiesAreForgotten) {
  const std::string module = moduleFile("marker_rejected");
  const std::string good = sign(module);
  std::string flipped = module;
  flipped[flipped.size() / 2] ^= 0x01;
  struct Case {
    const char* name;
    std::string module;
    std::optional<std::string> signature;  // none: the map has no signature
    bool signatureFile = true;             // false: recorded, but its file is gone
  };
  const Case cases[] = {
      {"no signature in the map", module, std::nullopt},
      {"a recorded signature whose file is gone", module, good, false},
      {"a byte of the module flipped", flipped, good},
      {"the module cut short", module.substr(0, module.size() - 1), good},
      {"signed by another key", module, sign(module, ModuleSignature::generate().secret)},
      {"the signature of other bytes", module, sign(flipped)},
      {"a signature of 63 bytes", module, good.substr(0, 63)},
      {"a signature of 65 bytes", module, good + "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::LocalStore::closeAll();
    fs::remove_all(dir.path() / "storage");
    fs::remove_all(dir.path() / "store");
    console.clear();
    makeMap(c.signature.has_value());
    keep(kModule, kStoredModule, c.module);
    if (c.signature) keep(kSig, kStoredSig, c.signatureFile ? c.signature : std::nullopt);
    store()->flush();

    auto command = run();
    ASSERT_EQ(command->state(), platform::AsyncCommand::State::Failed);
    EXPECT_NE(command->failReason().find("signature"), std::string::npos) << command->failReason();
    EXPECT_EQ(ran(), "") << "no byte of a rejected module may run";
    EXPECT_FALSE(platform::ClassSpace::instance().isDefined("test.marker.Rejected"));
    EXPECT_TRUE(console.contains("LoadInternalSWFModule: VornMobileClasses.swf is not run:"));
    // Forgotten in the store as the next start reads it, and gone from disk.
    EXPECT_FALSE(recorded(kModule));
    EXPECT_FALSE(recorded(kSig));
    EXPECT_FALSE(fs::exists(storage(kStoredModule)));
    EXPECT_FALSE(fs::exists(storage(kStoredSig)));
  }
}

TEST_F(LoadInternalSWFModuleTest, WithoutTheBuildsKeyNoModuleIsReadAndTheStoredCopiesStay) {
  const std::string module = moduleFile("marker_rejected");
  for (const char* key : {"", "not a key", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511"}) {
    SCOPED_TRACE(key);
    settings->modulePublicKey = key;
    storeBoth(module, sign(module));
    console.clear();
    auto command = run();
    ASSERT_EQ(command->state(), platform::AsyncCommand::State::Failed);
    EXPECT_NE(command->failReason().find("signature key"), std::string::npos) << command->failReason();
    EXPECT_FALSE(console.contains("LoadInternalSWFModule.urlLoaderCompleteHandler(event)"));
    EXPECT_EQ(ran(), "");
    EXPECT_TRUE(recorded(kModule));
    EXPECT_TRUE(recorded(kSig));
  }
}

TEST_F(LoadInternalSWFModuleTest, AModuleThatCannotBeReadOrRunFailsWithTheLoadersTextAndKeepsItsRecords) {
  // Read: recorded, but the file is gone.
  storeBoth("", std::nullopt);
  fs::remove(storage(kStoredModule));
  auto unreadable = run();
  ASSERT_EQ(unreadable->state(), platform::AsyncCommand::State::Failed);
  EXPECT_TRUE(console.contains("LoadInternalSWFModule.urlLoaderErrorHandler(event)"));
  EXPECT_EQ(unreadable->failReason().find("signature"), std::string::npos) << unreadable->failReason();
  EXPECT_TRUE(recorded(kModule));

  // Run: signed, but without an entry.
  const std::string noEntry = moduleFile("noentry");
  storeBoth(noEntry, sign(noEntry));
  auto refused = run();
  ASSERT_EQ(refused->state(), platform::AsyncCommand::State::Failed);
  EXPECT_TRUE(console.contains("LoadInternalSWFModule: the signature of VornMobileClasses.swf is good"));
  EXPECT_TRUE(console.contains("LoadInternalSWFModule.ioErrorHandler(event)"));
  EXPECT_NE(refused->failReason().find("vorn_module_init"), std::string::npos) << refused->failReason();
  EXPECT_TRUE(recorded(kModule));
  EXPECT_TRUE(recorded(kSig));
}

TEST_F(LoadInternalSWFModuleTest, WithoutAResourceMapItFailsAtOnce) {
  auto command = run();
  ASSERT_EQ(command->state(), platform::AsyncCommand::State::Failed);
  EXPECT_NE(command->failReason().find("no resource map"), std::string::npos);
}

// A level list from the server, followed to where it goes: the level list
// stage fetches it, decodes it, keeps it in the store and gives it to the
// resource map. Whatever the server sends, the stage must end (complete or
// fail, never throw and never hang); a completed stage leaves exactly the
// decoded object in the store, in the same object after a reload from the
// store's own encoding, and its member names in the map's level list.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "core/LauncherContext.h"
#include "core/PreloadContext.h"
#include "platform/log/DebugConsole.h"
#include "platform/store/LocalStore.h"
#include "platform/store/StoreCodec.h"
#include "platform/testing/ManualLoop.h"
#include "platform/testing/ScriptedHttpTransport.h"
#include "platform/values/Xml.h"
#include "resources/LevelList.h"
#include "resources/URLRewriter.h"
#include "resources/commands/LoadAndParseLevelRewriterCommand.h"

using namespace vorn;
using Answer = platform::testing::ScriptedHttpTransport::Answer;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Set up once per process: a store in a folder of its own (in memory where
// the machine has /dev/shm), the loop, the transport and an empty map.
struct World {
  platform::testing::ManualLoop loop;
  platform::testing::ScriptedHttpTransport http;
  std::shared_ptr<core::PreloadContext> context = std::make_shared<core::PreloadContext>();
  std::string body;

  World() {
    platform::DebugConsole::setStderrEnabled(false);
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    const auto dir = base / ("vorn-fuzz-level-list-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    platform::LocalStore::setDirectory(dir);
    context->parseXML(*platform::parseXml("<c><domain>http://h</domain><serverPath>/vorn/</serverPath></c>"));
    context->launcher = std::make_shared<core::LauncherContext>();
    resources::URLRewriter::instance =
        resources::URLRewriter::create(resources::ResourceTable(), "http://h/vorn/", context->launcher);
    // The gzip variant is missing; the plain list is the input.
    http.setHandler([this](const platform::URLRequest& r) -> std::optional<Answer> {
      if (r.url.find(".js.gz") != std::string::npos) return Answer::withStatus(404);
      return Answer::ok(body);
    });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  std::string expanded;
  const std::string_view text = fuzz::expandInput(data, size, expanded);
  world.body.assign(text);

  auto store = platform::LocalStore::open("vornzone");
  // Always fetched: the list of the run before is not this one.
  store->remove("levelRewriterUrl");
  auto command = resources::LoadAndParseLevelRewriterCommand::create(world.context, 3);
  bool completed = false, failed = false;
  command->onComplete([&](platform::CommandEvent&) { completed = true; });
  command->onFail([&](platform::CommandEvent&) { failed = true; });
  command->execute();
  // The loader's retries are timers: run them out.
  world.loop.drain();
  for (int i = 0; i < 50 && !completed && !failed && world.loop.advanceToNextTimer(); ++i) {
  }
  require(completed != failed);

  // What the stage decodes is the loader's text, which has one byte-order
  // mark taken off, as the runtime's text loader does.
  std::string_view loaded = text;
  if (loaded.substr(0, 3) == "\xEF\xBB\xBF") loaded.remove_prefix(3);
  const auto decoded = resources::LevelList::decode(loaded);
  require(completed == decoded.has_value());
  if (!completed) return 0;
  const nlohmann::json kept = store->get("neededForLevelHash");
  require(kept == *decoded);
  // The store's own encoding of the value reads back as the same value.
  std::string batch(1, platform::StoreCodec::batchRecord);
  platform::StoreCodec::putSet(batch, "neededForLevelHash", kept);
  std::vector<platform::StoreOp> ops;
  require(platform::StoreCodec::parseBatch(batch, ops) && ops.size() == 1);
  // The batch hands the value over as the CBOR it holds, or as a tree.
  nlohmann::json back = ops[0].value;
  if (!ops[0].encoded.empty()) require(platform::StoreCodec::parseValue(ops[0].encoded, back));
  require(back == kept);
  const auto& names = resources::URLRewriter::instance->neededForLevelHash;
  require(names.size() == decoded->size());
  for (auto it = decoded->begin(); it != decoded->end(); ++it) require(names.contains(it.key()));
  return 0;
}

#include "resources/commands/StageSupport.h"

#include "platform/loop/Loop.h"
#include "platform/net/URLLoader.h"
#include "platform/store/LocalStore.h"
#include "shell/PreloadContext.h"
#include "shell/Tracer.h"

namespace vorn::resources {

std::shared_ptr<platform::LocalStore> StageSupport::store() { return platform::LocalStore::open(STORE_NAME); }

void StageSupport::flush(const std::string& who) {
  try {
    store()->flush();
  } catch (const std::exception& e) {
    shell::Tracer::add(who + ": the store was not persisted: " + e.what());
  }
}

std::string StageSupport::serverPath(const shell::PreloadContext& context) { return context.serverPath().value_or(""); }

void StageSupport::retire(std::shared_ptr<platform::URLLoader> loader) {
  if (!loader) return;
  loader->close();
  if (platform::Loop* loop = platform::Loop::currentOrNull()) loop->post([loader] {});
}

}  // namespace vorn::resources

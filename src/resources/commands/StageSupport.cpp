/*
 * Stateless helpers for the resource stages; the store is opened by name on each call, not kept
 * here.
 */
#include "resources/commands/StageSupport.h"

#include "platform/loop/Loop.h"
#include "platform/net/URLLoader.h"
#include "platform/store/LocalStore.h"
#include "core/PreloadContext.h"
#include "core/Tracer.h"

namespace vorn::resources {

std::shared_ptr<platform::LocalStore> StageSupport::store() { return platform::LocalStore::open(STORE_NAME); }

void StageSupport::flush(const std::string& who) {
  try {
    store()->flush();
  } catch (const std::exception& e) {
    core::Tracer::add(who + ": the store was not persisted: " + e.what());
  }
}

std::string StageSupport::serverPath(const core::PreloadContext& context) { return context.serverPath().value_or(""); }

void StageSupport::retire(std::shared_ptr<platform::URLLoader> loader) {
  if (!loader) return;
  loader->close();
  // The empty task's captured copy keeps the loader alive until the loop drops the task, so a
  // caller still inside the loader's dispatch can return first.
  if (platform::Loop* loop = platform::Loop::currentOrNull()) loop->post([loader] {});
}

}  // namespace vorn::resources

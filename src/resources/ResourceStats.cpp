/*
 * Passes each action to one process-wide sink, created empty on first use, or to the tracer while
 * that sink is empty.
 */
#include "resources/ResourceStats.h"

#include "shell/Tracer.h"

namespace vorn::resources {

namespace {
ResourceStats::Sink& sink() {
  static ResourceStats::Sink s;
  return s;
}
}  // namespace

void ResourceStats::send(const std::string& action) {
  if (auto& s = sink()) {
    s(action);
    return;
  }
  shell::Tracer::add("ResourceStats.send: " + action);
}

void ResourceStats::setSink(Sink s) { sink() = std::move(s); }

}  // namespace vorn::resources

/*
 * Turns an address into a file path and loads the module there into a class space, all within
 * execute(). A bad address and a failed load both end in loadingErrorHandler(), which logs the
 * text and fails the command.
 */
#include "gamemodule/LoadSWFCommand.h"

#include "platform/fs/FileSystem.h"
#include "platform/modules/ClassSpace.h"
#include "core/Tracer.h"

namespace vorn::gamemodule {

namespace {
constexpr std::string_view kAppPrefix = "app:/";
constexpr std::string_view kStoragePrefix = "app-storage:/";
}  // namespace

LoadSWFCommand::LoadSWFCommand(std::string url, platform::ClassSpace* classSpace)
    : _url(std::move(url)), _classSpace(classSpace) {}

std::string LoadSWFCommand::resolveAddress(const std::string& url) {
  using platform::FileSystem;
  // The prefix is cut off and the rest resolved below the folder: "app:/a.swf" gives "a.swf" in
  // the application directory. The order of the two tests does not matter, as "app-storage:/" does
  // not begin with "app:/".
  if (url.starts_with(kAppPrefix))
    return FileSystem::resolveBelow(FileSystem::applicationDirectory(), url.substr(kAppPrefix.size())).string();
  if (url.starts_with(kStoragePrefix))
    return FileSystem::resolveBelow(FileSystem::storageRoot(), url.substr(kStoragePrefix.size())).string();
  return url;
}

void LoadSWFCommand::execute() {
  // A call made while the command runs, for instance from a class space callback, is ignored.
  if (state() == State::Running) return;
  markRunning();
  std::string path;
  try {
    path = resolveAddress(_url);
  } catch (const std::exception& e) {
    // A refused name becomes an ordinary failure of the command, so callers of execute() need not
    // catch it.
    loadingErrorHandler(e.what());
    return;
  }
  platform::ClassSpace& space = _classSpace ? *_classSpace : platform::ClassSpace::instance();
  platform::ModuleLoadResult result = space.loadModuleFile(path);
  if (!result.ok) {
    loadingErrorHandler(result.error.empty() ? "the module " + _url + " was not loaded" : result.error);
    return;
  }
  notifyComplete();
}

void LoadSWFCommand::loadingErrorHandler(const std::string& text) {
  core::Tracer::add("LoadSWFCommand.loadingErrorHandler", text);
  notifyFail("LoadSWFCommand " + text);
}

}  // namespace vorn::gamemodule

/*
 * Fetches the game module and its detached signature one after the other, and hands the module to
 * the class space only when the signature fits its bytes. run() settles the resource map and the
 * key, read() starts each load, and the completion handlers chain the module, the signature and
 * runModule(). One loader slot and one listener group serve both loads in turn, while _moduleBytes
 * carries the module across the second. Whatever goes wrong with the signature ends in
 * verificationFailed(), which also drops the stored copies.
 */
#include "gamemodule/LoadInternalSWFModule.h"

#include <vector>

#include "core/StoreKeys.h"
#include "core/Tracer.h"
#include "platform/events/ErrorEvent.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/DebugConsole.h"
#include "platform/modules/ClassSpace.h"
#include "platform/net/URLLoader.h"
#include "platform/store/LocalStore.h"
#include "resources/URLRewriter.h"

namespace vorn::gamemodule {

using platform::DebugConsole;
using platform::ErrorEvent;
using platform::Event;

LoadInternalSWFModule::LoadInternalSWFModule(std::shared_ptr<core::PreloadContext> context, std::string name,
                                             platform::ClassSpace* classSpace)
    : AbstractPreloadContextCommand(std::move(context)), _name(std::move(name)), _classSpace(classSpace) {}

LoadInternalSWFModule::~LoadInternalSWFModule() = default;

void LoadInternalSWFModule::run() {
  DebugConsole::write("LoadInternalSWFModule.execute()");
  dispatchEvent(Event(START));
  // The context's map goes first, the global one is the fallback. It is kept in a member so that
  // both addresses and a later clean-up come from the same map, even if the global instance is
  // replaced while a load is under way.
  _rewriter = context()->urlRewriter ? context()->urlRewriter : resources::URLRewriter::instance;
  if (!_rewriter) {
    notifyFail("LoadInternalSWFModule: there is no resource map to find " + _name + " in");
    return;
  }
  DebugConsole::write(_name + " downloaded: " + (_rewriter->downloaded(_name) ? "true" : "false"));

  // Without the build's key no module can be proven to be ours, so none is
  // read at all; the stored copies are not to blame and stay.
  auto key = ModuleSignature::parsePublicKey(context()->settings().modulePublicKey);
  if (!key) {
    const std::string why = "the build gives no module signature key (modulePublicKey, 64 hex digits); " + _name +
                            " is never run unchecked";
    core::Tracer::add("LoadInternalSWFModule: " + why);
    notifyFail(why);
    return;
  }
  _key = *key;
  read(_name, &LoadInternalSWFModule::urlLoaderCompleteHandler, &LoadInternalSWFModule::urlLoaderErrorHandler);
}

// Starts one load and takes the two handlers for its outcome. A refused address calls failed
// before read() returns, so the command may already have failed by then: callers make this their
// last step and touch nothing afterwards.
void LoadInternalSWFModule::read(const std::string& name, void (LoadInternalSWFModule::*done)(),
                                 void (LoadInternalSWFModule::*failed)(const ErrorEvent&)) {
  const std::string url = _rewriter->getURLByName(name);
  DebugConsole::write("LoadInternalSWFModule: " + name + " from " + url);
  // The old listeners go before their loader is replaced, so no late event of the module's load
  // can reach the handlers of the signature's.
  _loaderListeners.reset();
  _urlLoader = std::make_shared<platform::URLLoader>();
  _urlLoader->dataFormat = platform::URLLoader::DataFormat::Binary;
  _loaderListeners.listen(*_urlLoader, Event::COMPLETE, [this, done](Event&) {
    // Holds the command for the length of the handler: a listener told of the end may drop the
    // last other reference to it.
    auto keep = shared_from_this();
    (this->*done)();
  });
  for (const char* type : {ErrorEvent::IO_ERROR, ErrorEvent::SECURITY_ERROR})
    _loaderListeners.listen<ErrorEvent>(*_urlLoader, type, [this, failed](ErrorEvent& e) {
      auto keep = shared_from_this();
      (this->*failed)(e);
    });
  try {
    _urlLoader->load(platform::URLRequest(url));
  } catch (const std::exception& e) {
    // An address the loaders refuse (a name that leaves its folder) is a
    // failed read like any other.
    ErrorEvent error(ErrorEvent::IO_ERROR, "Error #2032: Stream Error. URL: " + url + " (" + e.what() + ")", 2032);
    (this->*failed)(error);
  }
}

void LoadInternalSWFModule::urlLoaderCompleteHandler() {
  DebugConsole::write("LoadInternalSWFModule.urlLoaderCompleteHandler(event)");
  // Taken out of the loader first, because read() puts a new loader in its place.
  _moduleBytes = std::move(_urlLoader->bytes());
  read(ModuleSignature::signatureName(_name), &LoadInternalSWFModule::signatureCompleteHandler,
       &LoadInternalSWFModule::signatureErrorHandler);
}

// The module itself could not be read, so nothing has been checked and the stored records stay as
// they are.
void LoadInternalSWFModule::urlLoaderErrorHandler(const ErrorEvent& e) {
  DebugConsole::write("LoadInternalSWFModule.urlLoaderErrorHandler(event)");
  _loaderListeners.reset();
  _urlLoader.reset();
  notifyFail(e.text);
}

void LoadInternalSWFModule::signatureCompleteHandler() {
  platform::ByteArray signature = std::move(_urlLoader->bytes());
  _loaderListeners.reset();
  _urlLoader.reset();
  runModule(signature);
}

// An unreadable signature counts as a failed check, not as a plain read error: a module without
// one is treated like a module with a wrong one.
void LoadInternalSWFModule::signatureErrorHandler(const ErrorEvent& e) {
  _loaderListeners.reset();
  _urlLoader.reset();
  verificationFailed("its signature " + ModuleSignature::signatureName(_name) + " could not be read (" + e.text + ")");
}

void LoadInternalSWFModule::runModule(const platform::ByteArray& signature) {
  // An empty text means the signature is good; any other text is the reason, and it goes on into
  // the log and the failure message.
  const std::string why = ModuleSignature::check(_moduleBytes.span(), signature.span(), _key);
  if (!why.empty()) {
    verificationFailed(why);
    return;
  }
  DebugConsole::write("LoadInternalSWFModule: the signature of " + _name + " is good");
  platform::ClassSpace& space = _classSpace ? *_classSpace : platform::ClassSpace::instance();
  // From memory: the bytes that were checked are the bytes that run.
  platform::ModuleLoadResult result = space.loadModuleBytes(_moduleBytes.span(), _name);
  _moduleBytes = {};
  // The signature was good, so a module that will not load keeps its stored copies: the bytes are
  // the signed ones, and fetching them again would not change them.
  if (!result.ok) {
    DebugConsole::write("LoadInternalSWFModule.ioErrorHandler(event)");
    notifyFail(result.error.empty() ? _name + " could not be run" : result.error);
    return;
  }
  DebugConsole::write("LoadInternalSWFModule.loaderCompleteHandler(e)");
  completeWithContext();
}

// The records are dropped before notifyFail() tells the listeners, so a retry started from there
// does not meet the rejected copies in the registries.
void LoadInternalSWFModule::verificationFailed(const std::string& why) {
  _moduleBytes = {};
  core::Tracer::add("LoadInternalSWFModule: " + _name + " is not run: " + why);
  forgetStoredCopies();
  notifyFail("the game module " + _name + " failed its signature check: " + why);
}

// Removes up to four records: two names in each of two registries. Errors in deleting a file or
// saving the store are only logged, so the caller still gets to report the failed check.
void LoadInternalSWFModule::forgetStoredCopies() {
  auto store = platform::LocalStore::open(core::StoreKeys::STORE_NAME);
  // The rewriter answers from the registry it took; the store may hold a
  // newer one by now. Both forget the module.
  std::vector<std::shared_ptr<platform::StoreObject>> registries = {store->object(core::StoreKeys::DOWNLOADED)};
  // Compares the objects, not their contents: a rewriter that holds the store's own registry
  // object adds no second entry.
  if (const auto& taken = _rewriter->downloadedRegistry(); taken && taken != registries[0]) registries.push_back(taken);
  const auto root = context()->settings().useCacheDirectory ? platform::FileSystem::cacheDirectory()
                                                            : platform::FileSystem::storageRoot();
  bool forgot = false;
  for (const std::string& name : {_name, ModuleSignature::signatureName(_name)}) {
    for (const auto& registry : registries) {
      if (!registry->has(name)) continue;
      // A copy, taken before erase() removes the entry, since the file's stored name is read from
      // it below.
      const nlohmann::json record = registry->get(name);
      registry->erase(name);
      forgot = true;
      // The file goes too: a later map may give the module another stored
      // name, and nothing would remove this one then.
      if (!record.is_object() || !record.contains("name") || !record["name"].is_string()) continue;
      const std::string stored = record["name"].get<std::string>();
      try {
        // The stored name comes from a record, so it is resolved against the root first; without a
        // path below it, only the record goes.
        if (auto path = platform::FileSystem::tryResolveBelow(root, stored)) platform::FileSystem::remove(*path);
      } catch (const std::exception& e) {
        core::Tracer::add("LoadInternalSWFModule: " + stored + " was not deleted:", e.what());
      }
    }
  }
  // With no record found, as when both were read straight from the server, there is nothing to
  // save.
  if (!forgot) return;
  try {
    store->flush();
  } catch (const std::exception& e) {
    core::Tracer::add("LoadInternalSWFModule: the store was not saved:", e.what());
  }
  core::Tracer::add("LoadInternalSWFModule: " + _name + " and its signature are no longer recorded as downloaded; " +
                    "the next update fetches them again");
}

}  // namespace vorn::gamemodule

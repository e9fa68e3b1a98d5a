#pragma once
// Stage C's game module: the module file is found through the run's
// resource map (the stored copy once downloaded, the server's otherwise),
// read whole as bytes, and run in the launcher's own class space only after
// its signature has been checked.
//
// The signature is the resource ModuleSignature::signatureName(name), read
// the same way, and must be a good Ed25519 signature of the exact bytes by
// the build's module key (LauncherContext::modulePublicKey). A missing
// signature, one of the wrong length, a wrong one, a module changed in any
// byte or signed by another key: nothing of the module runs, and the
// command fails with a reason that names the signature. The stored copies
// of the module and its signature then lose their records in the store's
// "downloaded" registry (and their files), and the store is flushed, so the
// next update fetches both again instead of failing on the same bytes for
// ever. A build without a valid key runs no module at all.
//
// Completes once the module's entry has run (or its classes were already
// there); fails with the load error's text when the module cannot be read
// or run. Sends "start" when it starts.

#include <memory>
#include <string>

#include "core/AbstractPreloadContextCommand.h"
#include "gamemodule/ModuleSignature.h"
#include "platform/events/ListenerGroup.h"
#include "platform/values/ByteArray.h"

namespace vorn::platform {
class ClassSpace;
class ErrorEvent;
class URLLoader;
}  // namespace vorn::platform
namespace vorn::resources {
class URLRewriter;
}

namespace vorn::gamemodule {

class LoadInternalSWFModule : public core::AbstractPreloadContextCommand {
 public:
  static constexpr const char* START = "start";

  // classSpace: where the module runs; the launcher's own when null.
  LoadInternalSWFModule(std::shared_ptr<core::PreloadContext> context, std::string name,
                        platform::ClassSpace* classSpace = nullptr);
  ~LoadInternalSWFModule() override;

  const std::string& name() const { return _name; }

 protected:
  void run() override;

 private:
  void read(const std::string& name, void (LoadInternalSWFModule::*done)(),
            void (LoadInternalSWFModule::*failed)(const platform::ErrorEvent&));
  void urlLoaderCompleteHandler();
  void urlLoaderErrorHandler(const platform::ErrorEvent& e);
  void signatureCompleteHandler();
  void signatureErrorHandler(const platform::ErrorEvent& e);
  void runModule(const platform::ByteArray& signature);
  void verificationFailed(const std::string& why);
  void forgetStoredCopies();

  std::string _name;
  platform::ClassSpace* _classSpace;
  std::shared_ptr<resources::URLRewriter> _rewriter;
  ModuleSignature::PublicKey _key{};
  std::shared_ptr<platform::URLLoader> _urlLoader;
  platform::ByteArray _moduleBytes;
  platform::ListenerGroup _loaderListeners;
};

}  // namespace vorn::gamemodule

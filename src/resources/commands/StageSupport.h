#pragma once
// What the resource stages share: the store they keep their records in, a
// flush that logs instead of throwing, the context's server path as text,
// and the hand-off of a loader that may be dispatching the current notice.

#include <memory>
#include <string>

namespace vorn::platform {
class LocalStore;
class URLLoader;
}  // namespace vorn::platform
namespace vorn::core {
class PreloadContext;
}

namespace vorn::resources {

class StageSupport {
 public:
  StageSupport() = delete;

  static constexpr const char* STORE_NAME = "vornzone";

  static std::shared_ptr<platform::LocalStore> store();
  // A store that refuses to persist keeps the change in memory and retries
  // on the next flush; the stage goes on and the log says so.
  static void flush(const std::string& who);
  // Empty when the context has no domain: loads of a bare name then fail
  // like those of any unreachable address.
  static std::string serverPath(const core::PreloadContext& context);
  // Releases a loader on a later loop turn.
  static void retire(std::shared_ptr<platform::URLLoader> loader);
};

}  // namespace vorn::resources

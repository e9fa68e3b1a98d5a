#pragma once
// Loads a packaged module file into a class space (the launcher's own unless
// told otherwise), so the classes it defines become available by name: the
// font module of the start-up, for one. Completes without a result once the
// module is in; fails with "LoadSWFCommand " + the load error's text.
//
// Addresses: "app:/name" (the packaged application directory),
// "app-storage:/name" (the storage root), both through the path check, or a
// file path as it is.

#include <string>

#include "platform/commands/AsyncCommand.h"

namespace vorn::platform {
class ClassSpace;
}

namespace vorn::gamemodule {

class LoadSWFCommand : public platform::AsyncCommand {
 public:
  explicit LoadSWFCommand(std::string url, platform::ClassSpace* classSpace = nullptr);

  void execute() override;

  const std::string& url() const { return _url; }

  // The file an address names; throws platform::PathError for a name that
  // leaves its folder.
  static std::string resolveAddress(const std::string& url);

 private:
  void loadingErrorHandler(const std::string& text);

  std::string _url;
  platform::ClassSpace* _classSpace;
};

}  // namespace vorn::gamemodule

#pragma once
// Stage B's second step: the string file "locale.js". The stored name the
// resource map gives it decides: when the downloaded registry already
// records that name, the stored copy is read; otherwise the file is
// downloaded (no cache-busting: a new stored name is a new file), recorded
// and then read. The texts are merged into the string table.
//
// Completes without a result, also when the map has no "locale.js" or the
// stored copy cannot be read (the built-in strings stay). Fails when the
// context has no resource map, when the download fails ("locale.js not
// loaded from server") or when the file does not decode; a file that does
// not decode also loses its registry record, so the next run downloads it
// afresh rather than failing on the same bytes. A stored name that could
// not lie below the storage root is treated like a missing entry.

#include <memory>
#include <string>

#include "core/AbstractPreloadContextCommand.h"
#include "resources/commands/LocalTextRead.h"

namespace vorn::platform {
class ErrorEvent;
}

namespace vorn::resources {

class DownloadResourceCommand;

class LoadAndParseLocaleCommand : public core::AbstractPreloadContextCommand {
 public:
  static constexpr const char* LOCALE_NAME = "locale.js";

  static std::shared_ptr<LoadAndParseLocaleCommand> create(std::shared_ptr<core::PreloadContext> context);


 protected:
  explicit LoadAndParseLocaleCommand(std::shared_ptr<core::PreloadContext> context);
  void run() override;

 private:
  void download();
  void readLocal();
  void localCompleteHandler(std::string_view text);
  void localErrorHandler(const platform::ErrorEvent& event);

  std::string storedName_;
  std::shared_ptr<DownloadResourceCommand> download_;
  LocalTextRead localRead_;
};

}  // namespace vorn::resources

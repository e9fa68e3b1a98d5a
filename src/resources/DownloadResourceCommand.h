#pragma once
// Downloads one file from the server into the storage root under its path:
// server path + path (+ ".gz" with gz, then "?time=" and the calendar time in
// milliseconds with uncache). The storage root is the cache directory with
// useCacheDirectory, otherwise the application storage.
//
// The path is checked before anything is requested: a path that would leave
// the storage root (an absolute name, "..", a backslash, a control
// character) or, unless launcherFile, lands on a place the launcher keeps
// for itself fails the command and nothing is written. The file is written
// whole or not at all, so a failed load or write leaves an existing file of
// that name as it was.
//
// With expectedSha256 set, a body whose SHA-256 differs is not written: a
// server that answers 200 with an error page, or a body cut short by a
// closed connection, must not become the file the map names.
//
// Completes without a result once the file is written; fails with
// "DownloadResourceCommand " and the error notice's text form otherwise.

#include <array>
#include <cstdint>
#include <optional>
#include <filesystem>
#include <memory>
#include <string>

#include "core/DownloadLimits.h"
#include "platform/commands/AsyncCommand.h"
#include "platform/events/ListenerGroup.h"
#include "platform/events/EventDispatcher.h"
#include "platform/net/URLLoader.h"

namespace vorn::platform {
class ErrorEvent;
}

namespace vorn::resources {

class DownloadResourceCommand : public platform::AsyncCommand {
 public:
  static std::shared_ptr<DownloadResourceCommand> create(std::string path, std::string serverPath,
                                                         std::int32_t size = 0);

  std::string name;      // free for the caller: the logical name the download serves
  bool gz = false;       // fetch the gzip variant and unpack it
  bool uncache = false;  // add a cache-busting query
  bool useCacheDirectory = false;  // below the cache directory, not the storage root
  // The path is a file the launcher keeps for itself (the resource map's
  // copy), not a stored name from outside, which may never be one.
  bool launcherFile = false;
  core::DownloadLimits limits;     // with gz: what the unpacked file may be
  std::optional<std::array<std::uint8_t, 32>> expectedSha256;  // the map's digest of the file, if known

  const std::string& path() const { return path_; }
  const std::string& serverPath() const { return serverPath_; }
  std::int32_t size() const { return size_; }
  // The loader in use while the download runs. A loader set before execute()
  // is used instead of a new one.
  const std::shared_ptr<platform::URLLoader>& loader() const { return loader_; }
  void setLoader(std::shared_ptr<platform::URLLoader> loader) { loader_ = std::move(loader); }
  // The address execute() loads (a fresh time with uncache on every call).
  std::string requestUrl() const;
  // The storage root the file goes below.
  static std::filesystem::path storageRoot(bool useCacheDirectory);

  void execute() override;

 protected:
  DownloadResourceCommand(std::string path, std::string serverPath, std::int32_t size);

 private:
  void completeHandler();
  void errorHandler(const platform::ErrorEvent& event);
  void finish();

  std::string path_;
  std::string serverPath_;
  std::int32_t size_ = 0;
  std::shared_ptr<platform::URLLoader> loader_;
  std::filesystem::path target_;
  // The loader's completion and errors, dropped together.
  platform::ListenerGroup loaderListeners_;
};

}  // namespace vorn::resources

#pragma once
// Stage B's first step: the resource map. The stored copy
// ("rewriterMobile.js" in the storage root) is read when it was downloaded
// for the context's version; otherwise, or when it cannot be read, it is
// downloaded again (with a cache-busting query) and then read. The map
// becomes the context's urlRewriter and hash, URLRewriter::instance and the
// bundle manager's resolver.
//
// Completes with the context as its result. Fails when the download fails
// ("rewriterMobile.js not loaded from server"), when the map does not decode
// (the decoder's message), or on the fourth failed read of the stored copy.
// A copy that does not decode also loses its "version" record, so the next
// run of the stage downloads a fresh one instead of failing on the same
// bytes again.

#include <functional>
#include <memory>
#include <string>

#include "core/AbstractPreloadContextCommand.h"
#include "resources/URLRewriter.h"
#include "resources/commands/LocalTextRead.h"

namespace vorn::platform {
class ErrorEvent;
}

namespace vorn::resources {

class DownloadResourceCommand;

class LoadAndParseRewriterCommand : public core::AbstractPreloadContextCommand {
 public:
  static constexpr const char* FILE_NAME = URLRewriter::MAP_FILE;
  static constexpr int MAX_LOCAL_READ_FAILURES = 3;

  static std::shared_ptr<LoadAndParseRewriterCommand> create(std::shared_ptr<core::PreloadContext> context);

  int localReadFailures() const { return localReadFailures_; }

  // Reads and decodes the stored copy on the worker pool from now on, for
  // run() to take when the versions agree: on a warm start the decoding
  // overlaps the version request and the store's opening, and stays off
  // the event thread. Called by the owner before execute(). The copy is
  // taken only while its file is unchanged since it was read; otherwise,
  // and when it did not decode, run() reads the file as it always does.
  // The table decoded from the text is kept beside the copy (MapImage) once
  // taken, and the next read ahead reads that instead, as long as the copy
  // is the very file it was made of.
  void readAhead();

 protected:
  explicit LoadAndParseRewriterCommand(std::shared_ptr<core::PreloadContext> context);
  void run() override;

 private:
  void download();
  void readLocal();
  // False, with the reason, when the read could not start.
  bool startLocalRead(std::string& whyNot);
  void localCompleteHandler(std::string_view text);
  void localErrorHandler(const platform::ErrorEvent& event);
  // The map from a decoding that fills the report; a throw is a map that
  // does not decode.
  void install(const std::function<std::shared_ptr<URLRewriter>(ResourceMapReport&)>& decode);
  void takeReadAhead();

  struct Ahead;
  std::shared_ptr<Ahead> ahead_;
  bool waitingForAhead_ = false;

  std::shared_ptr<DownloadResourceCommand> download_;
  LocalTextRead localRead_;
  int localReadFailures_ = 0;
};

}  // namespace vorn::resources

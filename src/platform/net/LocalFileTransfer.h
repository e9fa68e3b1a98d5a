#pragma once
// Loads of "app-storage:/name" (below the storage root), "app-cache:/name"
// (below the cache directory) and "app:/name" (the packaged application
// directory) through the same notices as HTTP: the file
// is read on the worker pool and reported on a later loop turn as open, one
// block of data and completion, or as an I/O error for a missing file or a
// name the path check refuses.

#include <memory>
#include <string_view>

#include "platform/net/HttpTransport.h"

namespace vorn::platform {

class LocalFileTransfer {
 public:
  static bool handles(std::string_view url);
  static std::unique_ptr<HttpTransfer> start(const URLRequest& request, HttpTransferSink& sink);
};

}  // namespace vorn::platform

#pragma once
// An HTTP loader in byte mode that unpacks a gzip response before any other
// listener sees it: its own completion listener runs first and replaces the
// data with the unpacked content. A response without the gzip magic passes
// unchanged. When unpacking fails (a damaged member, or a response too short
// to hold the magic, an empty one included) the completion notice goes no
// further and an "ioError" with the failure's text and code takes its place,
// so every listener sees either unpacked data or an error. The unpacked
// content is bounded by maxUnpacked, whatever the member claims.

#include <optional>

#include "core/DownloadLimits.h"
#include "platform/net/URLLoader.h"

namespace vorn::resources {

class CompressedURLLoader : public platform::URLLoader {
 public:
  explicit CompressedURLLoader(const std::optional<platform::URLRequest>& request = std::nullopt);

  // The most bytes the unpacked content may have; more fails the unpacking
  // (an "ioError") before more memory is taken.
  std::size_t maxUnpacked = core::DownloadLimits{}.entryCap;

 private:
  void completeHandler(platform::Event& event);
};

}  // namespace vorn::resources

#pragma once
// The statistics actions of the resource stages, and the one place through
// which the stages report them, so the stages name the statistics facility
// in a single spot and tests can watch what they report.

#include <functional>
#include <string>

namespace vorn::resources {

class ResourceStats {
 public:
  ResourceStats() = delete;

  static constexpr const char* LOCALE_LOADED = "localeLoaded";
  static constexpr const char* LOCALE_LOAD_ERROR = "localeError";
  static constexpr const char* LOCALE_PARSE_ERROR = "localeParseError";
  static constexpr const char* LOCALE_DOWNLOADED = "localeDownloaded";
  static constexpr const char* LOCALE_DOWNLOAD_ERROR = "localeDownloadError";
  static constexpr const char* REWRITER_LOADED = "rewriterLoaded";
  static constexpr const char* REWRITER_LOAD_ERROR = "rewriterError";
  static constexpr const char* REWRITER_PARSE_ERROR = "rewriterParseError";
  static constexpr const char* REWRITER_DOWNLOADED = "rewriterDownloaded";
  static constexpr const char* REWRITER_DOWNLOAD_ERROR = "rewriterDownloadError";
  static constexpr const char* LEVEL_REWRITER_PARSE_ERROR = "levelRewriterParseError";
  static constexpr const char* LEVEL_REWRITER_LOAD_ERROR = "levelRewriterLoadError";

  using Sink = std::function<void(const std::string& action)>;

  static void send(const std::string& action);
  // Where actions go. The default reports them to the statistics facility;
  // an empty function restores it.
  static void setSink(Sink sink);
};

}  // namespace vorn::resources

#pragma once
// Reads the packaged configuration "mobile-config.xml" from the application
// directory into the context (four attempts; never fails: after the last one
// the context stays without a domain). A text that is not a well-formed XML
// document counts as a failed attempt.

#include "startup/RetriedTextLoadCommand.h"

namespace vorn::startup {

class LoadAndParseConfigCommand : public RetriedTextLoadCommand {
 public:
  static constexpr const char* CONFIG_URL = "app:/mobile-config.xml";

  explicit LoadAndParseConfigCommand(std::shared_ptr<core::PreloadContext> context);

 protected:
  std::optional<std::string> nextUrl(std::string& whyNot) override;
  void accept(const std::string& text) override;
  void loaded() override;
  void gaveUp() override;
};

}  // namespace vorn::startup

#pragma once
// Reads the server's version file into the context: serverPath +
// "version.xml?" + the calendar time in milliseconds (a fresh number on every
// request, so no cache between us and the server answers an old version).
// Four attempts; never fails: after the last one the version stays what it
// was ("v0"). Without a domain there is no address: every attempt fails at
// once. A text that is not a well-formed XML document, or whose root holds no
// text, counts as a failed attempt.

#include "startup/RetriedTextLoadCommand.h"

namespace vorn::startup {

class LoadVersionCommand : public RetriedTextLoadCommand {
 public:
  static constexpr const char* VERSION_FILE = "version.xml";

  explicit LoadVersionCommand(std::shared_ptr<core::PreloadContext> context);

 protected:
  std::optional<std::string> nextUrl(std::string& whyNot) override;
  void accept(const std::string& text) override;
  void loaded() override;
  void gaveUp() override;
};

}  // namespace vorn::startup

#pragma once
// The text system's faces. Text renders only with registered faces: a text
// field whose family has no registered face lays out with no glyphs and
// draws nothing, as the runtime does for text limited to embedded fonts.
// Within a registered family the closest style is used (the exact one,
// else the other slant, else the other weight, else any).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/FontFace.h"

namespace vorn::platform {

class FontRegistry {
 public:
  static FontRegistry& instance();

  // Registers a face from the bytes of a TrueType/OpenType file (copied).
  // A second face for the same family and style replaces the first.
  // Throws std::invalid_argument for bytes FreeType cannot read.
  void registerFace(const std::string& family, std::vector<std::uint8_t> bytes, bool bold = false,
                    bool italic = false);
  // Throws std::invalid_argument when the file cannot be read.
  void registerFile(const std::string& family, const std::string& path, bool bold = false, bool italic = false);

  bool hasFamily(const std::string& family) const;
  const FontFace* find(const std::string& family, bool bold, bool italic) const;
  std::vector<std::string> families() const;
  // Changes whenever a face is registered, so laid-out text can tell it is
  // stale.
  std::uint64_t generation() const { return generation_; }

  // Tests only: forgets every face.
  void resetForTesting();

 private:
  FontRegistry() = default;
  std::vector<std::unique_ptr<FontFace>> faces_;
  std::vector<std::unique_ptr<FontFace>> retired_;  // Cairo may still use them
  std::uint64_t generation_ = 1;
};

}  // namespace vorn::platform

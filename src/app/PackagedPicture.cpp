/*
 * Reads a whole file below the application directory into memory and decodes it to bitmap data.
 */
#include "app/PackagedPicture.h"

#include <span>

#include "platform/display/BitmapData.h"
#include "platform/fs/FileSystem.h"
#include "core/Tracer.h"

namespace vorn::app {

std::shared_ptr<platform::BitmapData> loadPackagedPicture(const std::string& relativePath) {
  using platform::FileSystem;
  // Resolving, reading and decoding share one try, so a std::exception from any of them ends in
  // the same log line and null.
  try {
    const auto path = FileSystem::resolveBelow(FileSystem::applicationDirectory(), relativePath);
    const std::string bytes = FileSystem::readFile(path);
    return platform::BitmapData::decode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  } catch (const std::exception& e) {
    core::Tracer::add("The packaged picture " + relativePath + " is not available:", e.what());
    return nullptr;
  }
}

}  // namespace vorn::app

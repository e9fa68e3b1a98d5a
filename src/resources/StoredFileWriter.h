#pragma once
// Puts one downloaded archive entry into the storage root and records it in
// the downloaded registry: written whole under its stored name (a temporary
// file and a rename, so no half-written file ever carries the name), then the
// record, then the store flushed, so an update cut short at any instant keeps
// every file it recorded and records no file it did not finish.
//
// An entry is only taken when it is the file the map names: the map must
// list it, its stored name must be a safe relative name, and its content must
// have the map's size (when the map gives one) and SHA-256 (when the map
// gives one). Anything else is left unwritten and unrecorded, and the next
// update asks for it again.

#include <filesystem>
#include <memory>

#include "resources/MapChecksums.h"
#include "resources/ResourceProperty.h"
#include "resources/tar/TarFile.h"

namespace vorn::platform {
class LocalStore;
class StoreObject;
}  // namespace vorn::platform

namespace vorn::resources {

class StoredFileWriter {
 public:
  enum class Outcome { Recorded, NotInMap, UnsafeName, WrongSize, WrongChecksum, WriteFailed };

  StoredFileWriter(std::filesystem::path root, std::shared_ptr<platform::LocalStore> store,
                   std::shared_ptr<platform::StoreObject> registry);

  void setChecksums(MapChecksums checksums) { checksums_ = std::move(checksums); }

  // entry: the map's entry for the file's name, or null. The file's buffer
  // is released in every case.
  Outcome write(TarFile& file, const ResourceProperty* entry);

  static const char* describe(Outcome outcome);

 private:
  std::filesystem::path root_;
  std::shared_ptr<platform::LocalStore> store_;
  std::shared_ptr<platform::StoreObject> registry_;
  MapChecksums checksums_;
};

}  // namespace vorn::resources

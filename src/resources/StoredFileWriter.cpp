#include "resources/StoredFileWriter.h"

#include "platform/fs/FileSystem.h"
#include "platform/store/LocalStore.h"
#include "shell/Tracer.h"

namespace vorn::resources {

using shell::Tracer;

StoredFileWriter::StoredFileWriter(std::filesystem::path root, std::shared_ptr<platform::LocalStore> store,
                                   std::shared_ptr<platform::StoreObject> registry)
    : root_(std::move(root)), store_(std::move(store)), registry_(std::move(registry)) {}

const char* StoredFileWriter::describe(Outcome outcome) {
  switch (outcome) {
    case Outcome::Recorded: return "recorded";
    case Outcome::NotInMap: return "not in the resource map";
    case Outcome::UnsafeName: return "its stored name may not go below the storage root";
    case Outcome::WrongSize: return "its size is not the map's";
    case Outcome::WrongChecksum: return "its SHA-256 is not the map's";
    case Outcome::WriteFailed: return "it could not be written";
  }
  return "";
}

StoredFileWriter::Outcome StoredFileWriter::write(TarFile& file, const ResourceProperty* entry) {
  struct Release {
    TarFile& f;
    ~Release() { f.data.clear(); }
  } release{file};

  if (!entry) return Outcome::NotInMap;
  auto path = platform::FileSystem::tryResolveBelow(root_, entry->md5Name);
  if (!path) return Outcome::UnsafeName;
  // A size of 0 is what the map reader records for a size it did not get;
  // an empty file never comes as an archive entry anyway.
  if (entry->size != 0 && file.data.length() != entry->size) return Outcome::WrongSize;
  if (const auto* want = checksums_.find(entry->key)) {
    if (MapChecksums::of(file.data.span()) != *want) return Outcome::WrongChecksum;
  }
  try {
    platform::FileSystem::writeFileAtomic(*path, file.data.view());
  } catch (const platform::FileError& e) {
    Tracer::add("DownloadTarResourcesCommand: " + std::string(e.what()));
    return Outcome::WriteFailed;
  }
  file.data.clear();
  registry_->set(file.name, nlohmann::json{{"name", std::string(entry->md5Name)}});
  try {
    store_->flush();
  } catch (const platform::StoreError& e) {
    // The record stays in the store and reaches the disk with a later flush.
    Tracer::add("DownloadTarResourcesCommand: the store was not flushed: " + std::string(e.what()));
  }
  return Outcome::Recorded;
}

}  // namespace vorn::resources

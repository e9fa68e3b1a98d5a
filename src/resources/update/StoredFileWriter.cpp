#include "resources/update/StoredFileWriter.h"

#include "platform/fs/FileSystem.h"
#include "platform/loop/Loop.h"
#include "platform/store/LocalStore.h"
#include "core/Tracer.h"

namespace vorn::resources {

using core::Tracer;

StoredFileWriter::StoredFileWriter(std::filesystem::path root, std::shared_ptr<platform::LocalStore> store,
                                   std::shared_ptr<platform::StoreObject> registry)
    : root_(std::move(root)), store_(std::move(store)), registry_(std::move(registry)) {}

const char* StoredFileWriter::describe(Outcome outcome) {
  switch (outcome) {
    case Outcome::Recorded: return "recorded";
    case Outcome::NotInMap: return "not in the resource map";
    case Outcome::UnsafeName: return "its stored name is not a place below the storage root for stored files";
    case Outcome::WrongSize: return "its size is not the map's";
    case Outcome::WrongChecksum: return "its SHA-256 is not the map's";
    case Outcome::WriteFailed: return "it could not be written";
  }
  return "";
}

std::optional<StoredFileWriter::Outcome> StoredFileWriter::refuse(const TarFile& file, const ResourceProperty* entry,
                                                                 std::filesystem::path* path) const {
  if (!entry) return Outcome::NotInMap;
  auto p = platform::FileSystem::tryResolveStoredName(root_, entry->md5Name);
  if (!p) return Outcome::UnsafeName;
  // A size of 0 is what the map reader records for a size it did not get;
  // an empty file never comes as an archive entry anyway.
  if (entry->size != 0 && file.data.length() != entry->size) return Outcome::WrongSize;
  *path = std::move(*p);
  return std::nullopt;
}

void StoredFileWriter::record(const std::string& name, const std::string& storedName) {
  registry_->set(name, nlohmann::json{{"name", storedName}});
  try {
    store_->flush();
  } catch (const platform::StoreError& e) {
    // The record stays in the store and reaches the disk with a later flush.
    Tracer::add("StoredFileWriter: the store was not flushed: " + std::string(e.what()));
  }
}

StoredFileWriter::Outcome StoredFileWriter::write(TarFile& file, const ResourceProperty* entry) {
  struct Release {
    TarFile& f;
    ~Release() { f.data.clear(); }
  } release{file};
  std::filesystem::path path;
  if (auto no = refuse(file, entry, &path)) return *no;
  if (const auto* want = checksums_.find(entry->key)) {
    if (MapChecksums::of(file.data.span()) != *want) return Outcome::WrongChecksum;
  }
  try {
    platform::FileSystem::writeFileAtomic(path, file.data.view());
  } catch (const platform::FileError& e) {
    Tracer::add("StoredFileWriter: " + std::string(e.what()));
    return Outcome::WriteFailed;
  }
  file.data.clear();
  record(file.name, std::string(entry->md5Name));
  return Outcome::Recorded;
}

void StoredFileWriter::submit(std::shared_ptr<TarFile> file, const ResourceProperty* entry, Done done) {
  std::filesystem::path path;
  if (auto no = refuse(*file, entry, &path)) {
    file->data.clear();
    if (done) done(*no);
    return;
  }
  const std::size_t bytes = file->data.length();
  platform::Loop* loop = platform::Loop::currentOrNull();
  if (!loop || room_->files.load() >= MAX_PENDING_FILES || room_->bytes.load() + bytes > MAX_PENDING_BYTES) {
    Outcome o = write(*file, entry);
    if (done) done(o);
    return;
  }
  // The entry's texts live in the map's table, which may go before the pool
  // is done: the job keeps copies.
  std::optional<MapChecksums::Digest> want;
  if (const auto* d = checksums_.find(entry->key)) want = *d;
  auto outcome = std::make_shared<Outcome>(Outcome::Recorded);
  auto error = std::make_shared<std::string>();
  ++pendingFiles_;
  room_->files += 1;
  room_->bytes += bytes;
  loop->runInBackground(
      [file, path, want, outcome, error, room = room_, bytes] {
        if (want && MapChecksums::of(file->data.span()) != *want) {
          *outcome = Outcome::WrongChecksum;
        } else {
          try {
            platform::FileSystem::writeFileAtomic(path, file->data.view());
          } catch (const platform::FileError& e) {
            *outcome = Outcome::WriteFailed;
            *error = e.what();
          }
        }
        file->data.clear();
        room->bytes -= bytes;
        room->files -= 1;
      },
      [self = shared_from_this(), file, stored = std::string(entry->md5Name), outcome, error,
       done = std::move(done)](std::exception_ptr e) {
        --self->pendingFiles_;
        if (e) {
          *outcome = Outcome::WriteFailed;
          *error = platform::Loop::describe(e);
        }
        if (!error->empty()) Tracer::add("StoredFileWriter: " + *error);
        if (*outcome == Outcome::Recorded) self->record(file->name, stored);
        if (done) done(*outcome);
      });
}

}  // namespace vorn::resources

#include "resources/update/StoredFileWriter.h"

#include "core/Tracer.h"
#include "platform/fs/FileSystem.h"
#include "platform/loop/Loop.h"
#include "platform/store/LocalStore.h"
#include "resources/ResourceTable.h"

namespace vorn::resources {

using core::Tracer;

// One write on its way through the pool. The entry points into the map's
// table, which the writer keeps while the job is under way.
struct StoredFileWriter::Job {
  std::shared_ptr<TarFile> file;
  const ResourceProperty* entry = nullptr;
  const MapChecksums::Digest* want = nullptr;
  std::size_t bytes = 0;
  Outcome outcome = Outcome::Recorded;
  std::string error;
  Done done;
};

StoredFileWriter::StoredFileWriter(std::filesystem::path root, std::shared_ptr<platform::LocalStore> store,
                                   std::shared_ptr<platform::StoreObject> registry,
                                   std::shared_ptr<const ResourceTable> map)
    : root_(std::move(root)), store_(std::move(store)), registry_(std::move(registry)), map_(std::move(map)) {}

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

std::optional<StoredFileWriter::Outcome> StoredFileWriter::refuse(const TarFile& file,
                                                                 const ResourceProperty* entry) const {
  if (!entry) return Outcome::NotInMap;
  // Names below the root that the launcher keeps for itself are refused like
  // names outside it.
  if (!platform::FileSystem::tryResolveStoredName(root_, entry->md5Name)) return Outcome::UnsafeName;
  // A size of 0 is what the map reader records for a size it did not get;
  // an empty file never comes as an archive entry anyway.
  if (entry->size != 0 && file.data.length() != entry->size) return Outcome::WrongSize;
  return std::nullopt;
}

const MapChecksums::Digest* StoredFileWriter::digestOf(const ResourceProperty& entry) const {
  return map_ ? map_->sha256(entry) : nullptr;
}

StoredFileWriter::Outcome StoredFileWriter::writeChecked(const TarFile& file, const std::filesystem::path& path,
                                                         const MapChecksums::Digest* want, std::string* error) {
  if (want && MapChecksums::of(file.data.span()) != *want) return Outcome::WrongChecksum;
  try {
    platform::FileSystem::writeFileAtomic(path, file.data.view());
  } catch (const platform::FileError& e) {
    *error = e.what();
    return Outcome::WriteFailed;
  }
  return Outcome::Recorded;
}

void StoredFileWriter::record(const std::string& name, std::string_view storedName) {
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
  if (auto no = refuse(file, entry)) return *no;
  std::string error;
  Outcome o = writeChecked(file, root_ / std::string(entry->md5Name), digestOf(*entry), &error);
  if (!error.empty()) Tracer::add("StoredFileWriter: " + error);
  file.data.clear();
  if (o == Outcome::Recorded) record(file.name, entry->md5Name);
  return o;
}

void StoredFileWriter::submit(std::shared_ptr<TarFile> file, const ResourceProperty* entry, Done done) {
  if (auto no = refuse(*file, entry)) {
    file->data.clear();
    if (done) done(*no);
    return;
  }
  platform::Loop* loop = platform::Loop::currentOrNull();
  if (!loop) {
    Outcome o = write(*file, entry);
    if (done) done(o);
    return;
  }
  auto job = std::make_shared<Job>();
  job->file = std::move(file);
  job->entry = entry;
  job->want = digestOf(*entry);
  job->bytes = job->file->data.length() + FILE_OVERHEAD;
  job->done = std::move(done);
  ++pendingFiles_;
  pendingBytes_ += job->bytes;
  loop->runInBackground(
      [job, root = &root_] {
        // The path is made here too: the loop thread only says whether the
        // name may be one.
        job->outcome = writeChecked(*job->file, *root / std::string(job->entry->md5Name), job->want, &job->error);
        job->file->data.clear();
      },
      [self = shared_from_this(), job](std::exception_ptr e) {
        --self->pendingFiles_;
        self->pendingBytes_ -= job->bytes;
        if (e) {
          job->outcome = Outcome::WriteFailed;
          job->error = platform::Loop::describe(e);
        }
        if (!job->error.empty()) Tracer::add("StoredFileWriter: " + job->error);
        if (job->outcome == Outcome::Recorded) self->record(job->file->name, job->entry->md5Name);
        if (job->done) job->done(job->outcome);
      });
}

}  // namespace vorn::resources

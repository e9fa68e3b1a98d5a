#include "resources/update/StoredFileWriter.h"

#include <algorithm>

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
  std::size_t size = 0;   // the content's
  std::size_t bytes = 0;  // counted against the bound
  Outcome outcome = Outcome::Recorded;
  std::string error;
  Done done;
};

StoredFileWriter::StoredFileWriter(std::filesystem::path root, std::shared_ptr<platform::LocalStore> store,
                                   std::shared_ptr<platform::StoreObject> registry,
                                   std::shared_ptr<const ResourceTable> map)
    : root_(std::move(root)), store_(std::move(store)), registry_(std::move(registry)), map_(std::move(map)) {
  if (!map_) return;
  // Entries sorted by stored name, so a name given twice sits side by side:
  // a pointer per entry while the writer is built, kept only for the names
  // that are shared (as a rule none).
  std::vector<const ResourceProperty*> byStored;
  byStored.reserve(map_->size());
  for (const auto& e : map_->list()) byStored.push_back(&e);
  std::sort(byStored.begin(), byStored.end(),
            [](const ResourceProperty* a, const ResourceProperty* b) { return a->md5Name < b->md5Name; });
  for (std::size_t i = 1; i < byStored.size(); ++i) {
    if (byStored[i]->md5Name != byStored[i - 1]->md5Name) continue;
    auto& names = sharedStored_[byStored[i]->md5Name];
    if (names.empty()) names.push_back(byStored[i - 1]->key);
    names.push_back(byStored[i]->key);
  }
}

bool StoredFileWriter::shared(const ResourceProperty& entry) const {
  // Without the map every name may be another's; with it, only these.
  return !map_ || sharedStored_.count(entry.md5Name) > 0;
}

const char* StoredFileWriter::describe(Outcome outcome) {
  switch (outcome) {
    case Outcome::Recorded: return "recorded";
    case Outcome::NotInMap: return "not in the resource map";
    case Outcome::UnsafeName: return "its stored name is not a place below the storage root for stored files";
    case Outcome::WrongChecksum: return "its SHA-256 is not the map's";
    case Outcome::WriteFailed: return "it could not be written";
    case Outcome::StoredNameTaken: return "its stored name is another logical name's";
  }
  return "";
}

std::optional<StoredFileWriter::Outcome> StoredFileWriter::refuse(const TarFile& /*file*/,
                                                                 const ResourceProperty* entry) const {
  if (!entry) return Outcome::NotInMap;
  // Names below the root that the launcher keeps for itself are refused like
  // names outside it.
  if (!platform::FileSystem::tryResolveStoredName(root_, entry->md5Name)) return Outcome::UnsafeName;
  if (storedNameTaken(*entry)) return Outcome::StoredNameTaken;
  return std::nullopt;
}

bool StoredFileWriter::storedNameTaken(const ResourceProperty& entry) const {
  if (!shared(entry)) return false;
  const MapChecksums::Digest* mine = digestOf(entry);
  // The other name's record promises the bytes its map entry names; equal
  // digests make both records true of the one file.
  auto sameBytes = [&](std::string_view other) {
    const ResourceProperty* o = map_ ? map_->find(other) : nullptr;
    const MapChecksums::Digest* theirs = o ? digestOf(*o) : nullptr;
    return mine && theirs && *mine == *theirs;
  };
  if (auto c = claims_.find(std::string(entry.md5Name)); c != claims_.end() && c->second != entry.key)
    return !sameBytes(c->second);
  auto g = sharedStored_.find(entry.md5Name);
  if (g == sharedStored_.end()) return false;
  for (std::string_view other : g->second) {
    if (other == entry.key) continue;
    auto recorded = registry_->textOf(other, "name");
    if (recorded && *recorded == entry.md5Name && !sameBytes(other)) return true;
  }
  return false;
}

void StoredFileWriter::settled(const TarFile& file, std::size_t bytes, const ResourceProperty& entry, Outcome o) {
  if (o == Outcome::WrongChecksum) ++checksumFailures_;
  if (o != Outcome::Recorded) {
    if (!shared(entry)) return;
    // The stored name is free again for the name that may bring its bytes.
    auto c = claims_.find(std::string(entry.md5Name));
    if (c != claims_.end() && c->second == file.name) claims_.erase(c);
    return;
  }
  // A size of 0 is what the map reader records for a size it did not get.
  if (entry.size != 0 && bytes != entry.size && sizeNoted_.insert(file.name).second)
    Tracer::add("StoredFileWriter: " + file.name + " is " + std::to_string(bytes) + " bytes, the map says " +
                std::to_string(entry.size) + "; recorded, as its archive entry is whole");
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
  if (shared(*entry)) claims_.emplace(std::string(entry->md5Name), file.name);
  const std::size_t bytes = file.data.length();
  std::string error;
  Outcome o = writeChecked(file, root_ / std::string(entry->md5Name), digestOf(*entry), &error);
  if (!error.empty()) Tracer::add("StoredFileWriter: " + error);
  file.data.clear();
  settled(file, bytes, *entry, o);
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
  if (shared(*entry)) claims_.emplace(std::string(entry->md5Name), file->name);
  auto job = std::make_shared<Job>();
  job->file = std::move(file);
  job->entry = entry;
  job->want = digestOf(*entry);
  job->size = job->file->data.length();
  job->bytes = job->size + FILE_OVERHEAD;
  job->done = std::move(done);
  ++pendingFiles_;
  unwrittenFiles_.fetch_add(1, std::memory_order_relaxed);
  unwrittenBytes_.fetch_add(job->bytes, std::memory_order_relaxed);
  // The job's completion below holds the writer, so its members outlive the
  // work.
  loop->runInBackground(
      [job, self = this] {
        struct Release {
          StoredFileWriter& writer;
          Job& job;
          ~Release() {
            // Also when the write threw: the bytes are gone either way.
            job.file->data.clear();
            writer.unwrittenBytes_.fetch_sub(job.bytes, std::memory_order_relaxed);
            writer.unwrittenFiles_.fetch_sub(1, std::memory_order_relaxed);
          }
        } release{*self, *job};
        // The path is made here too: the loop thread only says whether the
        // name may be one.
        job->outcome =
            writeChecked(*job->file, self->root_ / std::string(job->entry->md5Name), job->want, &job->error);
      },
      [self = shared_from_this(), job](std::exception_ptr e) {
        --self->pendingFiles_;
        if (e) {
          job->outcome = Outcome::WriteFailed;
          job->error = platform::Loop::describe(e);
        }
        if (!job->error.empty()) Tracer::add("StoredFileWriter: " + job->error);
        self->settled(*job->file, job->size, *job->entry, job->outcome);
        if (job->outcome == Outcome::Recorded) self->record(job->file->name, job->entry->md5Name);
        if (job->done) job->done(job->outcome);
      });
}

}  // namespace vorn::resources

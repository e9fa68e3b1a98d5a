#include "resources/update/DownloadTarResourcesCommand.h"

#include <algorithm>
#include <unordered_map>

#include "platform/commands/CommandEvent.h"
#include "platform/commands/SequenceCommand.h"
#include "platform/events/ProgressEvent.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/DebugConsole.h"
#include "platform/loop/Loop.h"
#include "platform/store/LocalStore.h"
#include "resources/update/DownloadAndParseTarCommand.h"
#include "resources/update/RegistryCleanup.h"
#include "platform/loop/Parallel.h"
#include "resources/MapImage.h"
#include "resources/ResourceTable.h"
#include "resources/update/StoredFileWriter.h"
#include "resources/update/TarUpdatePlan.h"
#include "resources/URLRewriter.h"
#include "resources/update/UpdateStats.h"
#include "resources/commands/LoadAndParseLevelRewriterCommand.h"
#include "resources/tar/TarParserEvent.h"
#include "core/StoreKeys.h"
#include "core/TimeLogger.h"
#include "core/Tracer.h"

namespace vorn::resources {

namespace fs = std::filesystem;
using platform::CommandEvent;
using platform::DebugConsole;
using platform::Event;
using platform::FileSystem;
using core::StoreKeys;
using core::TimeLogger;
using core::Tracer;

namespace {

void flushStore(platform::LocalStore& store) {
  try {
    store.flush();
  } catch (const platform::StoreError& e) {
    Tracer::add("DownloadTarResourcesCommand: the store was not flushed: " + std::string(e.what()));
  }
}

// The stored name the registry records for a logical name, or the name
// itself when there is no record.
std::string recordedName(platform::LocalStore& store, const std::string& name) {
  auto registry = store.get(StoreKeys::DOWNLOADED);
  if (registry.is_object() && registry.contains(name)) {
    const auto& record = registry[name];
    if (record.is_object() && record.contains("name") && record["name"].is_string()) return record["name"];
  }
  return name;
}

}  // namespace

DownloadTarResourcesCommand::DownloadTarResourcesCommand(std::shared_ptr<core::PreloadContext> context,
                                                         std::uint32_t level, std::uint32_t streamNum)
    : ResourceUpdateCommand(std::move(context)), level_(level), streamNum_(streamNum) {
  Tracer::add("DownloadTarResourcesCommand", level_, streamNum_);
}

DownloadTarResourcesCommand::~DownloadTarResourcesCommand() = default;

fs::path DownloadTarResourcesCommand::storageRoot() const {
  return context()->settings().useCacheDirectory ? FileSystem::cacheDirectory() : FileSystem::storageRoot();
}

double DownloadTarResourcesCommand::progress() const {
  if (total_ == 0) return 0;
  return std::min(1.0, static_cast<double>(loaded_) / static_cast<double>(total_));
}

void DownloadTarResourcesCommand::run() {
  store_ = platform::LocalStore::open(StoreKeys::STORE_NAME);
  auto domain = context()->domain();
  TimeLogger::start(TIME_OPERATION);
  if (!domain) {
    // Without a host nothing can be asked for; what is stored stays as it is.
    Tracer::add("DownloadTarResourcesCommand: no domain to download from");
    endWithError();
    return;
  }
  bundle_ = *domain + "/bundle";
  store_->set(StoreKeys::DOMAIN, *domain);

  if (static_cast<std::int64_t>(lastCompletedLevel) >= static_cast<std::int64_t>(level_)) {
    endSuccessfully();
    return;
  }
  auto keep = shared_from_this();
  listFoldersAhead();
  levelCommand_ = LoadAndParseLevelRewriterCommand::create(context(), level_);
  // A failed level list leaves the list as it was: only the interface and
  // preload sets are wanted then.
  stageListeners_.listen(*levelCommand_, CommandEvent::COMPLETE, [this](Event&) { levelListDone(); });
  stageListeners_.listen(*levelCommand_, CommandEvent::FAIL, [this](Event&) { levelListDone(); });
  levelCommand_->execute();
}

void DownloadTarResourcesCommand::listFoldersAhead() {
  // Only a registry that is an object already (object() would make one of
  // anything else, and the storage move looks at what is there first), and
  // one with records to check.
  bool records = false;
  if (!store_->forEachMemberName(StoreKeys::DOWNLOADED, [&](std::string_view) { records = true; }) || !records) return;
  auto map = currentMap();
  if (!map) return;
  listingAhead_ = true;
  // The folders come from the map, which the pool may read as the loop
  // does: nothing on the loop walks the records for them.
  auto listings = std::make_shared<std::shared_ptr<RegistryCleanup::FolderListings>>();
  platform::Loop::current().runInBackground(
      [listings, map, root = storageRoot(), kept = checkedFoldersFile(), settle = folderSettleNs] {
        auto l = RegistryCleanup::listingsFor(*map, root, CheckedFolders::load(kept), settle);
        if (!l) return;
        constexpr std::size_t kParts = 8;
        platform::runInParallel(kParts, [&](std::size_t part) { RegistryCleanup::list(*l, part, kParts); });
        *listings = std::move(l);
      },
      weak_.bind([listings](DownloadTarResourcesCommand* self, std::exception_ptr error) {
        // A listing that failed leaves the folders unlisted: the clean-up
        // reads them itself.
        if (error) Tracer::add("DownloadTarResourcesCommand: " + platform::Loop::describe(error));
        self->listingAhead_ = false;
        self->listings_ = std::move(*listings);
        if (self->cleanUpWaits_) {
          self->cleanUpWaits_ = false;
          self->cleanUp();
        }
      }));
}

std::filesystem::path DownloadTarResourcesCommand::checkedFoldersFile() {
  // Beside the store's files: a file in a folder of the storage would
  // change the very stamp it keeps.
  return platform::LocalStore::directory() / CheckedFolders::FILE;
}

std::shared_ptr<const ResourceTable> DownloadTarResourcesCommand::currentMap() const {
  auto rewriter = URLRewriter::instance ? URLRewriter::instance : context()->urlRewriter;
  return context()->hash ? context()->hash : rewriter ? rewriter->hash() : nullptr;
}

void DownloadTarResourcesCommand::levelListDone() {
  stageListeners_.reset();
  if (finished_) return;
  storageMove();
}

void DownloadTarResourcesCommand::storageMove() {
  const auto& settings = context()->settings();
  if (!settings.useCacheDirectory) {
    DebugConsole::write("delete dir lib");
    fs::path cacheLib = FileSystem::cacheDirectory() / "lib";
    std::error_code ec;
    if (fs::is_directory(cacheLib, ec)) {
      // Files of an earlier cache-directory root: they go, and with them the
      // registry, so every wanted file is downloaded again into this root.
      DebugConsole::write("ставим заново всё");
      FileSystem::removeInBackground(cacheLib, [](const std::string& error) {
        if (!error.empty()) Tracer::add("DownloadTarResourcesCommand: " + error);
      });
      store_->remove(StoreKeys::DOWNLOADED);
      flushStore(*store_);
    }
    cleanUpAndDownload();
    return;
  }

  if (store_->get(StoreKeys::MOVED_TO_CACHE) == true || settings.iOS) {
    cleanUpAndDownload();
    return;
  }
  fs::path appRoot = FileSystem::storageRoot();
  // The art of the quality not in use has no place in the new root either.
  std::vector<std::string> unusedArt;
  if (settings.lowQuality)
    unusedArt = {"lib/graphics/gfx/characters", "lib/graphics/gfx/creature", "lib/graphics/gfx/effects",
                 "lib/graphics/gfx/world"};
  else
    unusedArt = {"lib/graphics/gfx/low"};
  for (const auto& dir : unusedArt) {
    try {
      FileSystem::remove(appRoot / dir);
    } catch (const std::exception& e) {
      Tracer::add("DownloadTarResourcesCommand: " + std::string(e.what()));
    }
  }
  if (!store_->has(StoreKeys::DOWNLOADED)) {
    cleanUpAndDownload();
    return;
  }
  // The map's copy goes with the table kept beside it.
  const std::string mapCopy = URLRewriter::MAP_FILE;
  std::vector<std::string> items = {"lib", recordedName(*store_, "locale.js"),
                                    recordedName(*store_, "VornMobileClasses.swf"), mapCopy,
                                    mapCopy + MapImage::SUFFIX};
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& item = items[i];
    // The two recorded names are data on the device: never a place the
    // launcher keeps for itself.
    const bool own = i == 0 || i >= 3;
    auto path = own ? FileSystem::tryResolveBelow(appRoot, item) : FileSystem::tryResolveStoredName(appRoot, item);
    if (!path) {
      Tracer::add("DownloadTarResourcesCommand: the recorded name " + item + " is not a stored name");
      continue;
    }
    if (!FileSystem::exists(*path)) continue;
    ++deletionsOutstanding_;
    ++deletionsTotal_;
    FileSystem::removeInBackground(
        *path, weak_.bind([](DownloadTarResourcesCommand* self, const std::string& error) { self->deletionEnded(error); }));
    DebugConsole::write(std::to_string(deletionsTotal_) + " delete " + path->string());
  }
  if (deletionsTotal_ == 0) {
    cleanUpAndDownload();
    return;
  }
  UpdateStats::send(UpdateStats::FILES_START_MOVING);
}

void DownloadTarResourcesCommand::deletionEnded(const std::string& error) {
  auto keep = shared_from_this();
  --deletionsOutstanding_;
  if (!error.empty()) Tracer::add("DownloadTarResourcesCommand: " + error);
  // Once the update has ended (stopped during the move) nothing more is
  // reported: the deletions still end, and the move is still recorded.
  if (!finished_) {
    if (!error.empty()) UpdateStats::send(UpdateStats::FILES_MOVING_ERROR);
    dispatchEvent(platform::ProgressEvent(MOVING_FILES_PROGRESS, deletionsOutstanding_, deletionsTotal_));
  }
  if (deletionsOutstanding_ > 0) return;
  store_->set(StoreKeys::MOVED_TO_CACHE, true);
  flushStore(*store_);
  if (finished_) {
    Tracer::add("DownloadTarResourcesCommand: the old copies are removed (after the update ended)");
    return;
  }
  UpdateStats::send(UpdateStats::FILES_MOVED);
  cleanUpAndDownload();
}

void DownloadTarResourcesCommand::cleanUpAndDownload() {
  auto rewriter = URLRewriter::instance ? URLRewriter::instance : context()->urlRewriter;
  map_ = currentMap();
  if (!rewriter || !map_) {
    // Cleaning up against no map would drop every record and file.
    Tracer::add("DownloadTarResourcesCommand: there is no resource map to update from");
    endWithError();
    return;
  }
  cleanUp();
}

void DownloadTarResourcesCommand::cleanUp() {
  if (finished_) return;
  if (!plan_) {
    TimeLogger::start(CLEANUP_OPERATION);
    auto registry = store_->object(StoreKeys::DOWNLOADED);
    // The records are compared with the map here, while the folders may
    // still be read ahead; the disk is looked at on the worker pool, so
    // that the event thread makes no call per file.
    // The loop waits for the plan; the cores share it.
    plan_ = std::make_shared<RegistryCleanup::Plan>(RegistryCleanup::plan(*registry, *map_, 8));
  }
  if (listingAhead_) {
    // The folders read ahead are nearly in: the check starts with them.
    cleanUpWaits_ = true;
    return;
  }
  auto plan = std::move(plan_);
  plan->listed = std::exchange(listings_, nullptr);
  if (plan->kept.empty() && plan->outdated.empty()) {
    cleanedUp(*plan);
    return;
  }
  // In parts on the pool, which reads the folders side by side; the plan
  // is applied once every part is back.
  constexpr std::size_t kParts = 4;
  auto map = map_;  // the plan points into it
  auto left = std::make_shared<std::size_t>(kParts);
  for (std::size_t part = 0; part < kParts; ++part)
    platform::Loop::current().runInBackground(
        [plan, map, root = storageRoot(), part] { RegistryCleanup::check(*plan, root, part, kParts); },
        weak_.bind([plan, left](DownloadTarResourcesCommand* self, std::exception_ptr error) {
          if (error) plan->errors.push_back(platform::Loop::describe(error));
          if (--*left > 0) return;
          RegistryCleanup::checked(*plan);
          self->cleanedUp(*plan);
        }));
}

void DownloadTarResourcesCommand::cleanedUp(RegistryCleanup::Plan& plan) {
  if (finished_) return;
  auto keep = shared_from_this();
  auto registry = store_->object(StoreKeys::DOWNLOADED);
  auto r = RegistryCleanup::apply(plan, *registry, *store_);
  TimeLogger::stop(CLEANUP_OPERATION);
  if (auto folders = RegistryCleanup::checkedFolders(plan)) {
    // For the next start; a write that fails leaves it to read the folders.
    platform::Loop::current().runInBackground(
        [file = checkedFoldersFile(), folders = std::move(*folders)] {
          CheckedFolders::save(file, folders);
        },
        [](std::exception_ptr error) {
          if (error) Tracer::add("DownloadTarResourcesCommand: the folders found were not kept: " +
                                 platform::Loop::describe(error));
        });
  }
  if (r.outdated || r.vanished)
    DebugConsole::write("deleteOldFiles: " + std::to_string(r.outdated) + " outdated, " + std::to_string(r.vanished) +
                        " vanished, " + std::to_string(r.filesDeleted) + " files deleted");
  Tracer::add(TimeLogger::getOperationLog(CLEANUP_OPERATION));
  // What the clean-up left recorded is known per entry of its map: the
  // choice need not look each name up in the registry.
  auto rewriter = URLRewriter::instance ? URLRewriter::instance : context()->urlRewriter;
  if (rewriter && rewriter->list().data() == map_->list().data()) {
    const auto recorded = RegistryCleanup::recordedAfter(plan, *map_);
    download(&recorded);
  } else {
    download(nullptr);
  }
}

void DownloadTarResourcesCommand::download(const std::vector<bool>* recordedEntries) {
  auto rewriter = URLRewriter::instance ? URLRewriter::instance : context()->urlRewriter;
  auto registry = store_->object(StoreKeys::DOWNLOADED);
  const ResourceProperty* first = rewriter->list().data();
  auto choice = TarUpdatePlan::chooseFiles(
      rewriter->list(),
      [&](const ResourceProperty& e) {
        return recordedEntries ? (*recordedEntries)[static_cast<std::size_t>(&e - first)] : registry->has(e.key);
      },
      [&](std::string_view name) { return rewriter->neededForLevelHash.contains(name); },
      context()->settings().lowQuality);
  for (const auto& name : choice.unsafe)
    Tracer::add("DownloadTarResourcesCommand: " + name + " is not downloaded: its stored name may not go below the storage root");

  total_ = static_cast<std::uint32_t>(choice.names.size());
  asked_ = total_;
  chosen_ = true;
  if (total_ == 0) {
    endSuccessfully();
    return;
  }
  auto groups = TarUpdatePlan::split(std::move(choice.names), streamNum_);
  DebugConsole::write("DownloadTarResourcesCommand.download() " + std::to_string(total_) + " " +
                      std::to_string(groups.size() == 1 ? 1u : streamNum_));

  // A record for each name asked for, without the registry's index and
  // list doubling their way there.
  registry->reserve(registry->size() + total_);
  writer_ = std::make_shared<StoredFileWriter>(storageRoot(), store_, registry, map_);

  sequence_ = std::make_shared<platform::SequenceCommand>();
  stageListeners_.listen(*sequence_, CommandEvent::COMPLETE, [this](Event&) {
    sequenceDone_ = true;
    endWhenSettled();
  });
  stageListeners_.listen(*sequence_, CommandEvent::FAIL, [this](Event&) { endWithError(); });
  const auto limits = context()->settings().downloads;
  for (auto& names : groups) {
    Sub entry;
    entry.outstandingEntries.assign(map_->size(), false);
    const ResourceProperty* first = map_->list().data();
    for (const auto& name : names) {
      if (const auto* e = map_->find(name)) {
        auto slot = entry.outstandingEntries[static_cast<std::size_t>(e - first)];
        if (slot) continue;
        slot = true;
      } else if (!entry.outstandingNames.insert(name).second) {
        continue;
      }
      ++entry.outstanding;
    }
    auto sub = std::make_shared<DownloadAndParseTarCommand>(bundle_, std::move(names));
    sub->timeOutDelay = tarTimeOutDelay;
    sub->checkRecursive = context()->settings().tarCheckRecursive;
    sub->limits = limits;
    // The map says what each file is; a header may not claim much more.
    sub->entryLimit = [map = map_, limits](std::string_view name) {
      const auto* e = map->find(name);
      return limits.entryLimit(e ? e->size : 0);
    };
    auto* raw = sub.get();
    auto& l = entry.listeners;
    l.listen<TarParserEvent>(*sub, TarParserEvent::FILE_PARSED, [this, raw](TarParserEvent& e) { fileParsed(*raw, e); });
    l.listen(*sub, CommandEvent::COMPLETE, [this, raw](Event&) { subDownloadEnded(raw); });
    l.listen(*sub, CommandEvent::FAIL, [this, raw](Event&) { subDownloadEnded(raw); });
    subs_.emplace(raw, std::move(entry));
    sequence_->add(std::move(sub));
  }
  auto keep = shared_from_this();
  auto sequence = sequence_;
  sequence->execute();
}

void DownloadTarResourcesCommand::fileParsed(DownloadAndParseTarCommand& sub, TarParserEvent& event) {
  if (finished_ || !event.file()) return;
  auto keep = shared_from_this();
  const auto& file = event.file();
  auto it = subs_.find(&sub);
  // Only the names asked for count; an entry repeated or not asked for is
  // still the map's file and is stored, but accounts for nothing.
  const ResourceProperty* entry = map_->find(file->name);
  const bool asked = it != subs_.end() && it->second.arrived(*map_, entry, file->name);
  writer_->submit(file, entry,
                  weak_.bind([name = file->name, size = std::uint64_t{file->size}, asked](
                                 DownloadTarResourcesCommand* self, StoredFileWriter::Outcome o) {
                    self->fileStored(name, size, asked, o);
                  }));
  // The disk is behind: the download waits (and with it the server) rather
  // than the loop writing files itself.
  if (writer_->full() && !sub.held()) {
    sub.hold();
    held_ = &sub;
  }
}

void DownloadTarResourcesCommand::fileStored(const std::string& name, std::uint64_t size, bool asked,
                                             StoredFileWriter::Outcome o) {
  if (o != StoredFileWriter::Outcome::Recorded) {
    Tracer::add("DownloadTarResourcesCommand.fileParsed: " + name + " is not stored: " + StoredFileWriter::describe(o));
  } else {
    ++filesStored_;
    bytesStored_ += size;
  }
  if (finished_) return;
  auto keep = shared_from_this();
  if (held_ && writer_->roomAgain()) {
    if (subs_.count(held_)) std::exchange(held_, nullptr)->release();
    else held_ = nullptr;
  }
  // An asked entry is accounted for, stored or not: it arrived.
  if (asked) {
    ++loaded_;
    sendProgress();
  }
  endWhenSettled();
}

bool DownloadTarResourcesCommand::Sub::arrived(const ResourceTable& map, const ResourceProperty* entry,
                                               const std::string& name) {
  if (outstanding == 0) return false;
  if (entry) {
    auto slot = outstandingEntries[static_cast<std::size_t>(entry - map.list().data())];
    if (!slot) return false;
    slot = false;
  } else if (outstandingNames.erase(name) == 0) {
    return false;
  }
  --outstanding;
  return true;
}

void DownloadTarResourcesCommand::subDownloadEnded(DownloadAndParseTarCommand* sub) {
  auto it = subs_.find(sub);
  if (it == subs_.end()) return;
  auto keep = shared_from_this();
  // The names it did not deliver count as done (its own total also drops
  // for entries it was not asked for, so it is not used here).
  loaded_ += static_cast<std::uint32_t>(it->second.outstanding);
  subs_.erase(it);
  if (held_ == sub) held_ = nullptr;
  if (finished_) return;
  sendProgress();
  endWhenSettled();
}

void DownloadTarResourcesCommand::endWhenSettled() {
  if (finished_ || (writer_ && writer_->pending() > 0)) return;
  if (loaded_ >= total_ || sequenceDone_) endSuccessfully();
}

void DownloadTarResourcesCommand::sendProgress() {
  dispatchEvent(platform::ProgressEvent(PROGRESS, loaded_, total_));
}

void DownloadTarResourcesCommand::endSuccessfully() {
  if (finished_) return;
  if (stopping_) {
    // Stopped: the files not yet here are still missing, so the level is not
    // done, and a later update in this run asks for them again.
    endWithError();
    return;
  }
  lastCompletedLevel = static_cast<std::int32_t>(level_);
  Tracer::add("DownloadTarResourcesCommand.updateCompleteHandler");
  finish();
  UpdateStats::send(UpdateStats::TAR_LOADED);
  completeWithContext();
}

void DownloadTarResourcesCommand::endWithError() {
  if (finished_) return;
  Tracer::add("DownloadTarResourcesCommand.updateErrorHandler");
  finish();
  UpdateStats::send(UpdateStats::TAR_ERROR);
  // The caller always goes on: an update ends with completion.
  completeWithContext();
}

void DownloadTarResourcesCommand::finish() {
  // Every file recorded went into the journal, one batch after another: a
  // large update leaves a journal larger than the snapshot, and every later
  // start would replay it. A stopped update ends at once instead.
  if (filesStored_ > 0 && !stopping_) {
    try {
      store_->flushCompacting();
    } catch (const platform::StoreError& e) {
      Tracer::add("DownloadTarResourcesCommand: the store was not flushed: " + std::string(e.what()));
    }
  }
  TimeLogger::stop(TIME_OPERATION);
  Tracer::add(TimeLogger::getOperationLog(TIME_OPERATION));
  // What the player's device received, for whoever reads the console (the
  // demo's summary does); files that came but were not kept do not count.
  DebugConsole::write("DownloadTarResourcesCommand: " + std::to_string(filesStored_) + " files stored, " +
                      std::to_string(bytesStored_) + " bytes");
  stageListeners_.reset();
  finished_ = true;
  stopSubDownloads();
}

void DownloadTarResourcesCommand::stopSubDownloads() {
  // Their listeners go first: what they say while they end reaches nobody.
  subs_.clear();
  held_ = nullptr;
  if (!sequence_) return;
  // The ones not yet run first: stopping the running one moves the sequence
  // on, and it would start the next one before that was stopped. One that is
  // reporting its end right now (the caller) ends by itself.
  auto commands = sequence_->commands();
  for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
    auto sub = std::static_pointer_cast<DownloadAndParseTarCommand>(*it);
    if (!sub->ending()) sub->stop();
  }
}

void DownloadTarResourcesCommand::stop() {
  Tracer::add("DownloadTarResourcesCommand.stop()");
  if (finished_) return;
  auto keep = shared_from_this();
  if (!sequence_) {
    endWithError();
    return;
  }
  stopping_ = true;
  endWithError();
}

}  // namespace vorn::resources

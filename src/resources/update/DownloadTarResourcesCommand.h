#pragma once
// Brings the resources a level needs onto the device: loads the level list,
// moves or cleans up the storage root, works out which files are missing,
// downloads them as tar archives in one or more sub-downloads, writes each
// file as it arrives and records it in the downloaded registry.
//
// It ends once every file asked for is accounted for (recorded, refused, or
// given up when its sub-download ended), without waiting for the archive's
// closing blocks: the player has what was asked for, and a late or missing
// end block must not keep the stage waiting. Ending stops every
// sub-download (its connection closed, its timers cancelled), so nothing of
// the update reports anything after its completion.
//
// It always ends with completion, never with an error: files that did not
// arrive stay out of the registry and are fetched on first use, and the next
// update asks for them again. What went wrong is told by the statistics
// ("tarLoaded" or "tarError", "tarTimeoutError" per archive) and the log.
//
// A progress source: progress() is loaded / total in files, with "progress"
// notices (loaded, total); the one-time move to the cache directory reports
// "movingFilesProgress" (deletions outstanding, deletions started).
//
// Bytes in flight between the network and the disk are bounded: the stream
// holds at most URLStream::MAX_UNREAD (512 kB) beyond the entry the parser
// waits for, curl keeps at most one read back (256 kB) while the stream
// refuses more, and the writes hold StoredFileWriter::MAX_PENDING_BYTES
// (1 MB, with a page counted per file, each let go of by the worker that
// wrote it) before the download is held: about 1.8 MB plus the largest
// file. The loop thread parses and records; every file is written on the
// worker pool.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/events/ListenerGroup.h"
#include "platform/events/WeakFactory.h"
#include "core/ResourceUpdateCommand.h"
#include "resources/update/RegistryCleanup.h"
#include "resources/update/StoredFileWriter.h"

namespace vorn::platform {
class LocalStore;
class SequenceCommand;
class StoreObject;
}  // namespace vorn::platform

namespace vorn::resources {

class DownloadAndParseTarCommand;
class ResourceProperty;
class ResourceTable;
class TarParserEvent;

class DownloadTarResourcesCommand : public core::ResourceUpdateCommand {
 public:
  static constexpr const char* PROGRESS = "progress";
  static constexpr const char* TIME_OPERATION = "DownloadTarResourcesCommand";
  static constexpr const char* CLEANUP_OPERATION = "deleteOldFiles";

  // The level of the last update that ended successfully in this run.
  static inline std::int32_t lastCompletedLevel = -1;

  DownloadTarResourcesCommand(std::shared_ptr<core::PreloadContext> context, std::uint32_t level = 0,
                              std::uint32_t streamNum = 1);
  ~DownloadTarResourcesCommand() override;

  void stop() override;

  bool finished() const override { return finished_; }
  // 0 to 1; 0 until the first file is accounted for.
  double progress() const override;
  std::uint32_t loaded() const { return loaded_; }
  std::uint32_t total() const { return total_; }
  // Files chosen for download (0 until they are chosen, or when none was).
  std::uint32_t asked() const { return asked_; }
  // How long after a folder's last change its listing must start for the
  // next start to take the folder as it was found while its stamp stays
  // (CheckedFolders); set before execute().
  std::int64_t folderSettleNs = CheckedFolders::SETTLE_NS;
  // Where that is kept: in the store's folder.
  static std::filesystem::path checkedFoldersFile();
  // The files were chosen and none was wanted: everything stood recorded.
  bool choseNone() const { return chosen_ && asked_ == 0; }
  std::uint32_t level() const { return level_; }
  // Entries recorded although their size is not the map's (once per name),
  // and entries not recorded because their SHA-256 is not the map's.
  std::size_t sizeDisagreements() const { return writer_ ? writer_->sizeDisagreements() : 0; }
  std::size_t checksumFailures() const { return writer_ ? writer_->checksumFailures() : 0; }

  // The inactivity time-out given to every sub-download.
  std::uint32_t tarTimeOutDelay = 60000;

  // The storage root of the update: the cache directory when the settings
  // keep downloads there, else the storage directory.
  std::filesystem::path storageRoot() const;

  // Tests and tools: forget the levels done in this run.
  static void resetForTesting() { lastCompletedLevel = -1; }

 protected:
  void run() override;

 private:
  // Reads the folders of the map's entries on the pool while the level
  // list loads, when the registry has records to check.
  void listFoldersAhead();
  // The map the update goes by: the context's, or the rewriter's.
  std::shared_ptr<const ResourceTable> currentMap() const;
  void levelListDone();
  void storageMove();
  void startDeletion(const std::filesystem::path& item, const std::string& what);
  void deletionEnded(const std::string& error);
  void cleanUpAndDownload();
  void cleanUp();
  void cleanedUp(RegistryCleanup::Plan& plan);
  // recordedEntries: per entry of the rewriter's list, whether it is
  // recorded (as the clean-up left the registry); nothing: ask the registry.
  void download(const std::vector<bool>* recordedEntries);
  void fileParsed(DownloadAndParseTarCommand& sub, TarParserEvent& event);
  void subDownloadEnded(DownloadAndParseTarCommand* sub);
  void fileStored(const std::string& name, std::uint64_t size, bool asked, StoredFileWriter::Outcome outcome);
  void sendProgress();
  // Ends once the download is over and no written file waits for its record.
  void endWhenSettled();
  void endSuccessfully();
  void endWithError();
  void finish();
  void stopSubDownloads();

  std::uint32_t level_;
  std::uint32_t streamNum_;
  std::string bundle_;
  std::uint32_t loaded_ = 0;
  std::uint32_t total_ = 1;
  std::uint32_t asked_ = 0;
  bool chosen_ = false;
  bool finished_ = false;
  bool stopping_ = false;
  bool sequenceDone_ = false;
  std::int32_t deletionsOutstanding_ = 0;
  std::int32_t deletionsTotal_ = 0;
  // What this update wrote and recorded, for its closing line.
  std::uint32_t filesStored_ = 0;
  std::uint64_t bytesStored_ = 0;

  // The folders read ahead: whether they still are, and the listings once
  // they are in; the clean-up's check waits for them when it comes first,
  // its plan made meanwhile.
  bool listingAhead_ = false;
  std::shared_ptr<const RegistryCleanup::FolderListings> listings_;
  bool cleanUpWaits_ = false;
  std::shared_ptr<RegistryCleanup::Plan> plan_;
  std::shared_ptr<platform::LocalStore> store_;
  std::shared_ptr<const ResourceTable> map_;
  std::shared_ptr<StoredFileWriter> writer_;
  std::shared_ptr<platform::AsyncCommand> levelCommand_;
  std::shared_ptr<platform::SequenceCommand> sequence_;
  // The level list's and the sequence's, dropped when the update ends.
  platform::ListenerGroup stageListeners_;
  // Per sub-download, dropped when it ends: its listeners, and the names it
  // was asked for that have not arrived (each counted once, whatever the
  // archive repeats or adds): a flag per entry of the map, which is where
  // every name asked for comes from, and the names themselves only for any
  // the map does not list.
  struct Sub {
    platform::ListenerGroup listeners;
    std::vector<bool> outstandingEntries;
    std::unordered_set<std::string> outstandingNames;
    std::size_t outstanding = 0;
    // Whether the name was outstanding; it is not any more. entry: the
    // map's entry for the name, or null.
    bool arrived(const ResourceTable& map, const ResourceProperty* entry, const std::string& name);
  };
  std::map<DownloadAndParseTarCommand*, Sub> subs_;
  // The sub-download held back while the writes catch up.
  DownloadAndParseTarCommand* held_ = nullptr;
  // Background deletions and writes that end after the command was
  // destroyed find nothing to report to.
  platform::WeakFactory<DownloadTarResourcesCommand> weak_{this};
};

}  // namespace vorn::resources

/*
 * Downloads one file into the storage or cache directory and reports success or failure once.
 * execute checks the target path, prepares a loader, subscribes to it and starts the request; the
 * loader's notices then lead to completeHandler or errorHandler. The body is held in memory,
 * compared with the expected SHA-256 if there is one, and only then written. Each ending after the
 * loader is set up calls finish before it notifies.
 */
#include "resources/DownloadResourceCommand.h"

#include "platform/events/ErrorEvent.h"
#include "platform/fs/FileSystem.h"
#include "platform/loop/Loop.h"
#include "resources/CompressedURLLoader.h"
#include "resources/MapChecksums.h"
#include "core/Tracer.h"

namespace vorn::resources {

using platform::FileSystem;

// The handlers call shared_from_this, which needs the command to be owned by a shared_ptr, as it
// is when made here.
std::shared_ptr<DownloadResourceCommand> DownloadResourceCommand::create(std::string path, std::string serverPath,
                                                                         std::int32_t size) {
  return std::shared_ptr<DownloadResourceCommand>(
      new DownloadResourceCommand(std::move(path), std::move(serverPath), size));
}

DownloadResourceCommand::DownloadResourceCommand(std::string path, std::string serverPath, std::int32_t size)
    : path_(std::move(path)), serverPath_(std::move(serverPath)), size_(size) {}

std::filesystem::path DownloadResourceCommand::storageRoot(bool useCacheDirectory) {
  return useCacheDirectory ? FileSystem::cacheDirectory() : FileSystem::storageRoot();
}

std::string DownloadResourceCommand::requestUrl() const {
  std::string url = serverPath_ + path_;
  if (gz) url += ".gz";
  if (uncache) url += "?time=" + std::to_string(platform::calendarTime());
  return url;
}

void DownloadResourceCommand::execute() {
  markRunning();
  // The path is a stored name from the resource map, which comes from
  // outside: it is checked before a byte is requested.
  auto target = launcherFile ? FileSystem::tryResolveBelow(storageRoot(useCacheDirectory), path_)
                             : FileSystem::tryResolveStoredName(storageRoot(useCacheDirectory), path_);
  if (!target) {
    core::Tracer::add("DownloadResourceCommand.execute: refused the unsafe path", path_);
    notifyFail("DownloadResourceCommand unsafe path \"" + path_ + "\": not a name below the storage root");
    return;
  }
  // Kept for completeHandler, so the file is written to the very path that was checked.
  target_ = *target;
  // A loader that is already set is used as it stands; otherwise gz decides which kind is made.
  if (!loader_ && gz) {
    auto unpacking = std::make_shared<CompressedURLLoader>();
    // The size the map gives bounds the unpacked file; without one, the cap.
    unpacking->maxUnpacked = limits.entryLimit(size_ > 0 ? static_cast<std::uint64_t>(size_) : 0);
    loader_ = std::move(unpacking);
  }
  if (!loader_) loader_ = std::make_shared<platform::URLLoader>();
  loader_->dataFormat = platform::URLLoader::DataFormat::Binary;
  // Subscribed before load, so no notice can be missed.
  loaderListeners_.listen(*loader_, platform::Event::COMPLETE, [this](platform::Event&) { completeHandler(); });
  loaderListeners_.listen<platform::ErrorEvent>(*loader_,
      platform::ErrorEvent::IO_ERROR, [this](platform::ErrorEvent& e) { errorHandler(e); });
  loaderListeners_.listen<platform::ErrorEvent>(*loader_,
      platform::ErrorEvent::SECURITY_ERROR, [this](platform::ErrorEvent& e) { errorHandler(e); });
  try {
    // A load that throws ends the command the same way as an error notice, with the listeners
    // removed first.
    loader_->load(platform::URLRequest(requestUrl()));
  } catch (const std::exception& e) {
    finish();
    notifyFail(std::string("DownloadResourceCommand ") + e.what());
  }
}

// Ends the tie to the loader. Callers must take what they need from loader_ beforehand, as it is
// null afterwards.
void DownloadResourceCommand::finish() {
  loaderListeners_.reset();
  // The loader may be the one dispatching this very notice; it goes on a
  // later turn.
  if (loader_) {
    // The posted closure holds a second reference, so the reset below does not destroy a loader
    // that is still dispatching. Without a loop the reference is dropped right here.
    if (platform::Loop* loop = platform::Loop::currentOrNull()) loop->post([kept = loader_] {});
    loader_.reset();
  }
}

void DownloadResourceCommand::completeHandler() {
  // Holds the command until this method returns, even if the listener removal or a notice drops
  // the last outside reference.
  auto keep = shared_from_this();
  std::string error;
  // With gz the loader has already replaced its data, so the hash covers the unpacked content, not
  // the bytes sent.
  if (expectedSha256 && MapChecksums::of(loader_->bytes().span()) != *expectedSha256) {
    // Read before clearData, since the trace below reports the length.
    const std::size_t got = loader_->bytes().length();
    loader_->clearData();
    finish();
    core::Tracer::add("DownloadResourceCommand.completeHandler: " + path_ + " is not the file the map names (" +
                      std::to_string(got) + " bytes of another SHA-256); nothing written");
    notifyFail("DownloadResourceCommand " + path_ + ": the body does not match the map's SHA-256");
    return;
  }
  try {
    FileSystem::writeFileAtomic(target_, loader_->bytes().view());
  } catch (const std::exception& e) {
    error = e.what();
  }
  // The buffer and the loader are released whether or not the write succeeded, before either
  // notice goes out.
  loader_->clearData();
  finish();
  if (!error.empty()) {
    core::Tracer::add("DownloadResourceCommand.completeHandler: the file was not written:", error);
    notifyFail("DownloadResourceCommand " + error);
    return;
  }
  notifyComplete();
}

// Serves both error types, and a failed unpacking too, which CompressedURLLoader reports as an
// "ioError". The text is copied out before finish lets go of the loader.
void DownloadResourceCommand::errorHandler(const platform::ErrorEvent& event) {
  auto keep = shared_from_this();
  const std::string text = event.toString();
  core::Tracer::add("DownloadResourceCommand.loader_errorHandler:", text);
  finish();
  notifyFail("DownloadResourceCommand " + text);
}

}  // namespace vorn::resources

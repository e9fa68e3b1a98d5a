#include "resources/commands/LoadAndParseRewriterCommand.h"

#include <atomic>
#include <optional>

#include "platform/bundles/BundleManager.h"
#include "commerce/stats/StatAction.h"
#include "commerce/stats/StatManager.h"
#include "platform/events/ErrorEvent.h"
#include "platform/log/DebugConsole.h"
#include "platform/store/LocalStore.h"
#include "resources/DownloadResourceCommand.h"
#include "resources/URLRewriter.h"
#include "resources/commands/StageSupport.h"
#include "core/PreloadContext.h"
#include "core/Tracer.h"
#include "platform/fs/FileSystem.h"
#include "platform/loop/Loop.h"
#include "platform/loop/Parallel.h"
#include "resources/MapImage.h"
#include "resources/ResourceMapReader.h"

namespace vorn::resources {

namespace {
constexpr const char* kVersionKey = "version";
// A warm start waits for the stored map; on a phone's cores its parts
// decode at once.
constexpr std::size_t kBytesPerPart = 512 * 1024;
constexpr std::size_t kMaxParts = 8;

std::filesystem::path imagePathOf(const std::filesystem::path& map) {
  auto p = map;
  p += MapImage::SUFFIX;
  return p;
}
}

struct LoadAndParseRewriterCommand::Ahead {
  std::filesystem::path path;
  bool done = false;
  // Cleared when the versions differ: a copy read by then is not decoded
  // (after a new version, beside the new map's download and decoding).
  std::atomic<bool> wanted{true};
  std::optional<ResourceTable> table;  // none when the copy did not read or decode
  ResourceMapReport report;
  platform::FileSystem::Stamp stamp;
  // A table image to keep beside the copy, when the copy's text was decoded.
  std::string image;
};

void LoadAndParseRewriterCommand::readAhead() {
  if (ahead_) return;
  const auto& settings = context()->settings();
  auto ahead = std::make_shared<Ahead>();
  try {
    ahead->path = platform::FileSystem::resolveBelow(
        settings.useCacheDirectory ? platform::FileSystem::cacheDirectory() : platform::FileSystem::storageRoot(),
        FILE_NAME);
  } catch (const std::exception&) {
    return;  // run() reads the ordinary way and reports why
  }
  ahead_ = ahead;
  // Reserved before the names are checked on the pool, so that the rewriter
  // made of the table later leaves their answers standing.
  URLRewriter::reserveMapCopies();
  std::weak_ptr<LoadAndParseRewriterCommand> weak =
      std::static_pointer_cast<LoadAndParseRewriterCommand>(shared_from_this());
  platform::Loop::current().runInBackground(
      [ahead] {
        // Only what needs no one else's state: the files and the decoder.
        // The table kept beside the copy, when it was made of this very file.
        const auto mapStamp = platform::FileSystem::stampOf(ahead->path);
        const auto mapSample = mapStamp ? MapImage::sampleOfFile(ahead->path) : std::nullopt;
        if (mapStamp && mapSample) {
          try {
            platform::FileSystem::Stamp imageStamp;
            auto image = platform::FileSystem::readFileStamped(imagePathOf(ahead->path), 0, imageStamp, kMaxParts);
            if (!ahead->wanted.load()) return;
            const std::shared_ptr<const char[]> kept(image.data.release(), std::default_delete<const char[]>());
            if (auto decoded = MapImage::decode({kept.get(), image.size}, kept, *mapStamp, *mapSample, kMaxParts)) {
              ahead->stamp = *mapStamp;
              ahead->report = std::move(decoded->report);
              ahead->table = std::move(decoded->table);
              return;
            }
          } catch (const platform::FileError&) {
            // None yet, or unreadable: the text is decoded.
          }
        }
        auto bytes = platform::FileSystem::readFileStamped(ahead->path, ResourceMapReader::READ_AHEAD, ahead->stamp, kMaxParts);
        if (!ahead->wanted.load()) return;
        char* json = bytes.data.get();
        std::size_t length = bytes.size;
        if (bytes.view().substr(0, 3) == "\xEF\xBB\xBF") json += 3, length -= 3;
        ResourceMapReader reader;
        const std::size_t parts = platform::partsFor(length, kBytesPerPart, kMaxParts);
        ahead->table = reader.readInParts(json, length, bytes.spare, parts, &ahead->report);
        const std::uint32_t sample = MapImage::sampleOf(bytes.view());
        bytes = {};
        ahead->table->checkStoredNames(parts);
        ahead->image = MapImage::encode(*ahead->table, ahead->report, ahead->stamp, sample);
      },
      [ahead, weak](std::exception_ptr) {
        // A failure is the ordinary read's to report, when it is wanted.
        ahead->done = true;
        auto me = weak.lock();
        if (!me || me->ahead_ != ahead || !me->waitingForAhead_ || me->state() != State::Running) return;
        me->waitingForAhead_ = false;
        me->takeReadAhead();
      });
}

void LoadAndParseRewriterCommand::takeReadAhead() {
  const auto ahead = std::move(ahead_);
  if (!ahead->table || platform::FileSystem::stampOf(ahead->path) != ahead->stamp) {
    readLocal();
    return;
  }
  platform::DebugConsole::write("LoadAndParseRewriterCommand.loadCompleteHandler(event)");
  if (!ahead->image.empty()) {
    // Kept for the next start; a write that fails leaves it to decode the
    // text again.
    platform::Loop::current().runInBackground(
        [path = imagePathOf(ahead->path), image = std::move(ahead->image)] {
          platform::FileSystem::writeFileAtomic(path, image);
        },
        [](std::exception_ptr error) {
          if (error) core::Tracer::add("LoadAndParseRewriterCommand: the map's table was not kept:", platform::Loop::describe(error));
        });
  }
  install([&](ResourceMapReport& report) {
    report = std::move(ahead->report);
    return URLRewriter::create(std::move(*ahead->table), StageSupport::serverPath(*context()), context()->launcher);
  });
}

std::shared_ptr<LoadAndParseRewriterCommand> LoadAndParseRewriterCommand::create(
    std::shared_ptr<core::PreloadContext> context) {
  return std::shared_ptr<LoadAndParseRewriterCommand>(new LoadAndParseRewriterCommand(std::move(context)));
}

LoadAndParseRewriterCommand::LoadAndParseRewriterCommand(std::shared_ptr<core::PreloadContext> context)
    : AbstractPreloadContextCommand(std::move(context)) {}

void LoadAndParseRewriterCommand::run() {
  platform::DebugConsole::write("LoadAndParseRewriterCommand.execute()");
  // The stored copy is read on the worker pool while the store opens (its
  // files may still be coming in): on a warm start the two reads overlap.
  // When the versions differ the read is dropped before it can report, and
  // a read that cannot start is reported only when it is the one wanted.
  std::string whyNot;
  const bool started = ahead_ || startLocalRead(whyNot);
  const auto stored = StageSupport::store()->get(kVersionKey);
  if (stored.is_string() && stored.get<std::string>() == context()->version) {
    if (!started) {
      notifyFail(whyNot);
    } else if (ahead_ && ahead_->done) {
      takeReadAhead();
    } else if (ahead_) {
      waitingForAhead_ = true;
    }
    return;
  }
  if (ahead_) ahead_->wanted = false;
  ahead_.reset();
  localRead_.drop();
  download();
}

bool LoadAndParseRewriterCommand::startLocalRead(std::string& whyNot) {
  try {
    localRead_.start(URLRewriter::STORAGE_PATH(context()->settings()) + FILE_NAME, [this](std::string_view text) { localCompleteHandler(text); },
                     [this](const platform::ErrorEvent& e) { localErrorHandler(e); });
    return true;
  } catch (const std::exception& e) {
    whyNot = e.what();
    return false;
  }
}

void LoadAndParseRewriterCommand::download() {
  platform::DebugConsole::write("LoadAndParseRewriterCommand.download()");
  download_ = DownloadResourceCommand::create(FILE_NAME, StageSupport::serverPath(*context()));
  download_->name = FILE_NAME;
  download_->uncache = true;
  download_->launcherFile = true;
  download_->useCacheDirectory = context()->settings().useCacheDirectory;
  auto self = std::static_pointer_cast<LoadAndParseRewriterCommand>(shared_from_this());
  std::weak_ptr<LoadAndParseRewriterCommand> weak = self;
  download_->onComplete([weak](platform::CommandEvent&) {
    auto me = weak.lock();
    if (!me) return;
    platform::DebugConsole::write("LoadAndParseRewriterCommand.downloadCompleteHandler(event)");
    me->download_.reset();
    StageSupport::store()->set(kVersionKey, me->context()->version);
    StageSupport::flush("LoadAndParseRewriterCommand");
    commerce::StatManager::createEvent(commerce::StatAction::REWRITER_DOWNLOADED);
    me->readLocal();
  });
  download_->onFail([weak](platform::CommandEvent&) {
    auto me = weak.lock();
    if (!me) return;
    platform::DebugConsole::write("LoadAndParseRewriterCommand.downloadErrorHandler(event)");
    me->download_.reset();
    commerce::StatManager::createEvent(commerce::StatAction::REWRITER_DOWNLOAD_ERROR);
    me->notifyFail("rewriterMobile.js not loaded from server");
  });
  download_->execute();
}

void LoadAndParseRewriterCommand::readLocal() {
  std::string whyNot;
  if (!startLocalRead(whyNot)) notifyFail(whyNot);
}

void LoadAndParseRewriterCommand::localCompleteHandler(std::string_view text) {
  platform::DebugConsole::write("LoadAndParseRewriterCommand.loadCompleteHandler(event)");
  install([&](ResourceMapReport& report) {
    return URLRewriter::fromText(text, StageSupport::serverPath(*context()), context()->launcher, &report,
                                 LocalTextRead::READ_AHEAD);
  });
}

void LoadAndParseRewriterCommand::install(
    const std::function<std::shared_ptr<URLRewriter>(ResourceMapReport&)>& decode) {
  auto keep = shared_from_this();
  std::shared_ptr<URLRewriter> rewriter;
  try {
    ResourceMapReport report;
    rewriter = decode(report);
    if (!report.clean()) {
      core::Tracer::add("LoadAndParseRewriterCommand: " + std::to_string(report.skippedEntries) +
                         " entries left out, " + std::to_string(report.sizeReplaced) + " sizes read as 0, " +
                         std::to_string(report.digestsDropped) + " digests unreadable");
      for (const auto& p : report.samples) core::Tracer::add("  \"" + p.key + "\": " + p.reason);
    }
    rewriter->prepare(context()->level);
  } catch (const std::exception& e) {
    core::Tracer::add("LoadAndParseRewriterCommand.loadCompleteHandler: the resource map does not decode:", e.what());
    // Otherwise the matching version would send every later run to the
    // same damaged bytes.
    StageSupport::store()->remove(kVersionKey);
    StageSupport::flush("LoadAndParseRewriterCommand");
    commerce::StatManager::createEvent(commerce::StatAction::REWRITER_PARSE_ERROR);
    notifyFail(e.what());
    return;
  }
  // The context and the shared places get the map only once it is whole.
  context()->urlRewriter = rewriter;
  context()->hash = rewriter->hash();
  URLRewriter::instance = rewriter;
  platform::BundleManager::instance().setURLResolver(rewriter);
  commerce::StatManager::createEvent(commerce::StatAction::REWRITER_LOADED);
  completeWithContext();
}

void LoadAndParseRewriterCommand::localErrorHandler(const platform::ErrorEvent& event) {
  auto keep = shared_from_this();
  const std::string text = event.toString();
  platform::DebugConsole::write("LoadAndParseRewriterCommand.loadingErrorHandler(event) " + text);
  if (++localReadFailures_ > MAX_LOCAL_READ_FAILURES) {
    commerce::StatManager::createEvent(commerce::StatAction::REWRITER_LOAD_ERROR);
    notifyFail(text);
    return;
  }
  download();
}

}  // namespace vorn::resources

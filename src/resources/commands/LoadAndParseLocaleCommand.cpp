/*
 * Merges the strings of locale.js into the string table from a stored copy, fetching that copy
 * first when the registry holds no record of its present name. run() settles the stored name and
 * picks one of two paths, which meet in readLocal(); the read's handlers then end the command.
 * storedName_ is the state they share: it is set before either path starts, and the download, the
 * registry record and the read all use it. The record is written only once a download has
 * completed, so a failed one leaves the earlier record as it was.
 */
#include "resources/commands/LoadAndParseLocaleCommand.h"

#include "locale/Locale.h"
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

namespace vorn::resources {

namespace {
constexpr const char* kRegistryKey = "downloaded";

std::shared_ptr<platform::StoreObject> registry() { return StageSupport::store()->object(kRegistryKey); }
}  // namespace

std::shared_ptr<LoadAndParseLocaleCommand> LoadAndParseLocaleCommand::create(
    std::shared_ptr<core::PreloadContext> context) {
  // The constructor is protected and so out of reach of std::make_shared; the shared_ptr is needed
  // because the handlers rely on shared_from_this().
  return std::shared_ptr<LoadAndParseLocaleCommand>(new LoadAndParseLocaleCommand(std::move(context)));
}

LoadAndParseLocaleCommand::LoadAndParseLocaleCommand(std::shared_ptr<core::PreloadContext> context)
    : AbstractPreloadContextCommand(std::move(context)) {}

void LoadAndParseLocaleCommand::run() {
  core::Tracer::add("LoadAndParseLocalCommand.execute()");
  if (!context()->urlRewriter) {
    core::Tracer::add("urlRewriter not found in LoadAndParseLocalCommand");
    notifyFail("urlRewriter not found in LoadAndParseLocalCommand");
    return;
  }
  const auto records = registry();
  const ResourceProperty* entry = context()->urlRewriter->hash()->find(LOCALE_NAME);
  if (!entry) {
    core::Tracer::add("locale.js not found in urlRewriter");
    notifyComplete();
    return;
  }
  storedName_ = std::string(entry->md5Name);
  // Checked before the name becomes part of a path, for the download as well as for the read.
  if (!URLRewriter::isStorableName(storedName_)) {
    core::Tracer::add("locale.js has an unsafe stored name in urlRewriter, the built-in strings stay: \"" +
                       storedName_ + "\"");
    notifyComplete();
    return;
  }
  const auto record = records->get(LOCALE_NAME);
  // The object test comes first because value() throws on other JSON types. An object without
  // "name" yields null, which equals no string, and so leads to a download. With {"name": "a.js"}
  // recorded, the stored name "a.js" is read and "b.js" is downloaded.
  if (record.is_object() && record.value("name", nlohmann::json()) == storedName_)
    readLocal();
  else
    download();
}

void LoadAndParseLocaleCommand::download() {
  platform::DebugConsole::write("LoadAndParseLocalCommand.download()");
  download_ = DownloadResourceCommand::create(storedName_, context()->urlRewriter->_serverPath);
  download_->name = LOCALE_NAME;
  download_->useCacheDirectory = context()->settings().useCacheDirectory;
  // The command owns the download and the download holds these handlers, so a strong pointer in
  // them would form a cycle. A notice that arrives after the command is gone does nothing.
  std::weak_ptr<LoadAndParseLocaleCommand> weak =
      std::static_pointer_cast<LoadAndParseLocaleCommand>(shared_from_this());
  download_->onComplete([weak](platform::CommandEvent&) {
    auto me = weak.lock();
    if (!me) return;
    platform::DebugConsole::write("LoadAndParseLocalCommand.downloadCompleteHandler(event)");
    me->download_.reset();
    // Recorded before the read starts, because a decode failure in that read has to find the
    // record in order to erase it.
    registry()->set(LOCALE_NAME, nlohmann::json{{"name", me->storedName_}});
    StageSupport::flush("LoadAndParseLocalCommand");
    commerce::StatManager::createEvent(commerce::StatAction::LOCALE_DOWNLOADED);
    me->readLocal();
  });
  download_->onFail([weak](platform::CommandEvent&) {
    auto me = weak.lock();
    if (!me) return;
    platform::DebugConsole::write("LoadAndParseLocalCommand.downloadErrorHandler(event)");
    me->download_.reset();
    commerce::StatManager::createEvent(commerce::StatAction::LOCALE_DOWNLOAD_ERROR);
    me->notifyFail("locale.js not loaded from server");
  });
  download_->execute();
}

void LoadAndParseLocaleCommand::readLocal() {
  // A read that cannot even start fails the command, unlike one that starts and then reports an
  // error, which completes it.
  try {
    localRead_.start(context()->urlRewriter->_appStoragePath + storedName_, [this](std::string_view text) { localCompleteHandler(text); },
                     [this](const platform::ErrorEvent& e) { localErrorHandler(e); });
  } catch (const std::exception& e) {
    notifyFail(e.what());
  }
}

void LoadAndParseLocaleCommand::localCompleteHandler(std::string_view text) {
  // Ending the command may release the last outside reference to it; this one keeps it alive until
  // the handler returns.
  auto keep = shared_from_this();
  platform::DebugConsole::write("LoadAndParseLocalCommand.loadCompleteHandler(event)");
  try {
    const auto merged = locale::Locale::mergeLocaleFile(text);
    if (!merged.skippedKeys.empty())
      core::Tracer::add("LoadAndParseLocalCommand: " + std::to_string(merged.skippedKeys.size()) +
                         " members of locale.js are not texts and were left out");
  } catch (const std::exception& e) {
    core::Tracer::add("LoadAndParseLocalCommand.loadCompleteHandler: locale.js does not decode:", e.what());
    // The record would otherwise send every later run to the same bytes.
    registry()->erase(LOCALE_NAME);
    StageSupport::flush("LoadAndParseLocalCommand");
    commerce::StatManager::createEvent(commerce::StatAction::LOCALE_PARSE_ERROR);
    notifyFail(e.what());
    return;
  }
  notifyComplete();
  commerce::StatManager::createEvent(commerce::StatAction::LOCALE_LOADED);
}

void LoadAndParseLocaleCommand::localErrorHandler(const platform::ErrorEvent& event) {
  auto keep = shared_from_this();
  platform::DebugConsole::write("LoadAndParseLocalCommand.loadingErrorHandler(event) " + event.toString());
  commerce::StatManager::createEvent(commerce::StatAction::LOCALE_LOAD_ERROR);
  notifyComplete();
}

}  // namespace vorn::resources

#include "resources/commands/LoadAndParseLevelRewriterCommand.h"

#include <limits>

#include "commerce/stats/StatAction.h"
#include "commerce/stats/StatManager.h"
#include "platform/events/ErrorEvent.h"
#include "platform/log/DebugConsole.h"
#include "platform/loop/Loop.h"
#include "platform/store/LocalStore.h"
#include "platform/values/Url.h"
#include "resources/LevelList.h"
#include "resources/ResourceConfig.h"
#include "resources/StaticURLLoader.h"
#include "resources/URLRewriter.h"
#include "resources/commands/StageSupport.h"
#include "core/PreloadContext.h"
#include "core/Tracer.h"

namespace vorn::resources {

namespace {
constexpr const char* kUrlKey = "levelRewriterUrl";
constexpr const char* kListKey = "neededForLevelHash";
}  // namespace

std::shared_ptr<LoadAndParseLevelRewriterCommand> LoadAndParseLevelRewriterCommand::create(
    std::shared_ptr<core::PreloadContext> context, std::uint32_t level) {
  return std::shared_ptr<LoadAndParseLevelRewriterCommand>(
      new LoadAndParseLevelRewriterCommand(std::move(context), level));
}

LoadAndParseLevelRewriterCommand::LoadAndParseLevelRewriterCommand(std::shared_ptr<core::PreloadContext> context,
                                                                   std::uint32_t level)
    : AbstractPreloadContextCommand(std::move(context)), level_(level) {}

std::string LoadAndParseLevelRewriterCommand::url() const {
  // Every level above the signed range is simply a high level.
  const auto level = static_cast<std::int32_t>(
      std::min<std::uint32_t>(level_, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())));
  // The version is the server's text: encoded, it can only ever be the
  // query's one value.
  return StageSupport::serverPath(*context()) + ResourceConfig::levelListFile(level) + "?version=" +
         platform::urlEncodeComponent(context()->version);
}

void LoadAndParseLevelRewriterCommand::run() {
  url_ = url();
  core::Tracer::add("LoadAndParseLevelRewriterCommand.execute", level_, url_);
  const auto rewriter = URLRewriter::instance;
  if (!rewriter) {
    core::Tracer::add("LoadAndParseLevelRewriterCommand: no resource map to give the level list to");
    notifyFail("LoadAndParseLevelRewriterCommand no resource map");
    return;
  }
  const auto store = StageSupport::store();
  const auto storedUrl = store->get(kUrlKey);
  if (storedUrl.is_string() && storedUrl.get<std::string>() == url_) {
    // Only the names count: the list is read where the store keeps it,
    // nothing decoded. A stored list that is no object is no list at all:
    // fetched again.
    if (store->forEachMemberName(kListKey, [](std::string_view) {})) {
      core::Tracer::add("LoadAndParseLevelRewriterCommand allready loaded");
      rewriter->neededForLevelHash = LevelList::over(store->object(kListKey));
      completeWithContext();
      return;
    }
  }
  loader_ = std::make_unique<StaticURLLoader>();
  loader_->maxUnpacked = context()->settings().downloads.entryCap;
  loaderListeners_.listen(*loader_, platform::Event::COMPLETE, [this](platform::Event&) { loadCompleteHandler(); });
  auto onError = [this](platform::ErrorEvent& e) { loadingErrorHandler(e); };
  loaderListeners_.listen<platform::ErrorEvent>(*loader_, platform::ErrorEvent::IO_ERROR, onError);
  loaderListeners_.listen<platform::ErrorEvent>(*loader_, platform::ErrorEvent::SECURITY_ERROR, onError);
  loader_->load(url_);
}

void LoadAndParseLevelRewriterCommand::dropLoader() {
  loaderListeners_.reset();
  if (!loader_) return;
  // The loader is dispatching the notice that brought us here.
  std::shared_ptr<StaticURLLoader> kept(std::move(loader_));
  std::string().swap(kept->data);  // read already; only the object must outlive the notice
  if (platform::Loop* loop = platform::Loop::currentOrNull()) loop->post([kept] {});
}

void LoadAndParseLevelRewriterCommand::loadCompleteHandler() {
  auto keep = shared_from_this();
  core::Tracer::add("LoadAndParseLevelRewriterCommand.loadCompleteHandler(event)");
  std::optional<LevelList> list;
  std::string why;
  {
    // The decoded tree and the text are done with before the next stage
    // runs, which it does inside completeWithContext().
    auto decoded = LevelList::decode(loader_->data, &why);
    dropLoader();
    if (decoded) {
      const auto store = StageSupport::store();
      bool stored = false;
      try {
        // The list first: a value the store refuses leaves the stored list
        // and its address as they were.
        // Moved: the tree of a list of every file is megabytes, and the
        // store keeps the list in its own form.
        store->set(kListKey, std::move(*decoded));
        store->set(kUrlKey, url_);
        stored = true;
      } catch (const platform::StoreError& e) {
        why = e.what();
      }
      if (stored) {
        StageSupport::flush("LoadAndParseLevelRewriterCommand");
        // The store holds the list now: read there, not copied.
        list = LevelList::over(store->object(kListKey));
      }
    }
  }
  if (!list) {
    core::Tracer::add("LoadAndParseLevelRewriterCommand: the level list is not usable: " + why);
    commerce::StatManager::createEvent(commerce::StatAction::LEVEL_REWRITER_PARSE_ERROR);
    notifyFail("");
    return;
  }
  if (auto rewriter = URLRewriter::instance) rewriter->neededForLevelHash = std::move(*list);
  completeWithContext();
}

void LoadAndParseLevelRewriterCommand::loadingErrorHandler(const platform::ErrorEvent& event) {
  auto keep = shared_from_this();
  const std::string text = event.text;
  dropLoader();
  core::Tracer::add("LoadAndParseLevelRewriterCommand.loadingErrorHandler" + text);
  commerce::StatManager::createEvent(commerce::StatAction::LEVEL_REWRITER_LOAD_ERROR);
  notifyFail("LoadAndParseLevelRewriterCommand " + text);
}

}  // namespace vorn::resources

#include "commerce/stats/StatManager.h"

#include "commerce/stats/StatAction.h"

#include <optional>

#include "bridges/orvs/ORVSGoogleAnalytics.h"
#include "bridges/orvs/ORVSInitiator.h"
#include "platform/events/DataEvent.h"
#include "platform/store/LocalStore.h"
#include "core/LevelValue.h"
#include "core/StoreKeys.h"
#include "core/Tracer.h"

namespace vorn::commerce {

namespace {

struct State {
  bool inited = false;
  int level = -1;
  std::string category = StatManager::FIRST;
  platform::ListenerHandle levelChanged;
  platform::ListenerHandle sendStat;
};

State& state() {
  static State s;
  return s;
}

// Opened at every use rather than kept: every opener of the name shares one
// store, and a kept pointer would outlive a store closed under it in tests
// and tools.
std::shared_ptr<platform::LocalStore> store() { return platform::LocalStore::open(core::StoreKeys::STORE_NAME); }

// The stored level when it is set and not 0.
std::optional<int> storedLevel() {
  auto v = core::levelFromValue(store()->get(core::StoreKeys::LEVEL));
  if (!v || *v == 0) return std::nullopt;
  return v;
}

// A flag written by another build or by hand may not be a boolean; any
// non-empty, non-zero value counts as set.
bool isSet(const nlohmann::json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return v.is_object() || v.is_array();
}

}  // namespace

void StatManager::createEvent(const std::string& action) {
  State& s = state();
  if (bridges::orvs::ORVSInitiator::inited() && s.inited)
    bridges::orvs::ORVSGoogleAnalytics::createEvent(s.category, action, LABEL, s.level);
  core::Tracer::add("GoogleAnalyticsManager.createEvent: categoty:" + s.category + ", action=" + action +
                     ", level=" + std::to_string(s.level));
}

void StatManager::init(platform::EventDispatcher& eventBus) {
  State& s = state();
  s.inited = true;
  s.levelChanged = eventBus.listen(StatAction::LEVEL_CHANGED, [](platform::Event&) {
    if (auto v = storedLevel()) state().level = *v;
  });
  s.sendStat = eventBus.listen(SEND_STAT, [](platform::Event& e) {
    auto* data = dynamic_cast<platform::DataEvent*>(&e);
    if (!data || !data->data.is_string() || data->data.get_ref<const std::string&>().empty()) {
      core::Tracer::add("StatManager: \"sendStat\" without an action name ignored:", e.toString());
      return;
    }
    createEvent(data->data.get<std::string>());
  });

  auto so = store();
  s.category = isSet(so->get(core::StoreKeys::COMEBACK)) ? COMEBACK : FIRST;
  so->set(core::StoreKeys::COMEBACK, true);
  try {
    so->flush();
  } catch (const std::exception& e) {
    // The category of this run stands; the next start may count as a first
    // one again, which is all that is lost.
    core::Tracer::add("StatManager.init: the store was not saved:", e.what());
  }
  if (auto v = storedLevel()) s.level = *v;
}

void StatManager::setLevel(int level) { state().level = level; }

int StatManager::level() { return state().level; }

const std::string& StatManager::category() { return state().category; }

void StatManager::resetForTesting() {
  State& s = state();
  s.inited = false;
  s.level = -1;
  s.category = FIRST;
  s.levelChanged.reset();
  s.sendStat.reset();
}

}  // namespace vorn::commerce

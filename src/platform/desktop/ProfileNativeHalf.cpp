#include "platform/desktop/ProfileNativeHalf.h"

#include <set>

#include "platform/loop/Loop.h"
#include "platform/values/Json.h"

namespace vorn::platform::desktop {

// Shared with the timers of delayed status events, which may outlive the
// half: they find it disposed and send nothing.
struct ProfileNativeHalf::Pending {
  std::function<void(const std::string&, const std::string&)> emit;
  std::set<Loop::TimerId> timers;
  bool disposed = false;
};

ProfileNativeHalf::ProfileNativeHalf(std::string extensionId, ExtensionAnswers answers)
    : id_(std::move(extensionId)), answers_(std::move(answers)), pending_(std::make_shared<Pending>()) {}

ProfileNativeHalf::~ProfileNativeHalf() { dispose(); }

void ProfileNativeHalf::attach(std::function<void(const std::string&, const std::string&)> emitStatus) {
  pending_->emit = std::move(emitStatus);
  send(answers_.startStatus);
}

void ProfileNativeHalf::send(const std::vector<StatusAnswer>& statuses) {
  for (const auto& s : statuses) {
    if (!pending_->emit) break;
    if (s.delayMs == 0) {
      // The emitter posts to the loop, so this still arrives after the call.
      pending_->emit(s.code, s.level);
      continue;
    }
    auto weak = std::weak_ptr<Pending>(pending_);
    auto id = std::make_shared<Loop::TimerId>(0);
    *id = Loop::current().scheduleTimer(s.delayMs, [weak, id, code = s.code, level = s.level] {
      auto p = weak.lock();
      if (!p || p->disposed) return;
      p->timers.erase(*id);
      if (p->emit) p->emit(code, level);
    });
    pending_->timers.insert(*id);
  }
}

std::string ProfileNativeHalf::argumentText(const nlohmann::json& arg) {
  return arg.is_string() ? arg.get<std::string>() : toJsonText(arg);
}

nlohmann::json ProfileNativeHalf::call(const std::string& name, const std::vector<nlohmann::json>& args) {
  auto it = answers_.calls.find(name);
  if (it == answers_.calls.end()) return answers_.defaultResult;
  const CallAnswer* c = &it->second;
  if (!c->byFirstArg.empty() && !args.empty())
    if (auto by = c->byFirstArg.find(argumentText(args[0])); by != c->byFirstArg.end()) c = &by->second;
  send(c->status);
  return c->result;
}

void ProfileNativeHalf::dispose() {
  if (pending_->disposed) return;
  pending_->disposed = true;
  if (Loop* loop = Loop::currentOrNull())
    for (auto id : pending_->timers) loop->cancelTimer(id);
  pending_->timers.clear();
  pending_->emit = nullptr;
}

void registerProfileHalves(const DeviceProfile& profile) {
  for (const auto& [id, answers] : profile.extensions)
    ExtensionContext::registerNativeHalf(id, [id = id, answers = answers] { return std::make_unique<ProfileNativeHalf>(id, answers); });
  for (const char* known : {kGameServiceExtensionId, kSocialExtensionId}) {
    if (profile.extensions.count(known)) continue;
    ExtensionContext::registerNativeHalf(known, [id = std::string(known)] {
      return std::make_unique<ProfileNativeHalf>(id, ExtensionAnswers{});
    });
  }
  // The service is started with the application's secret as its second
  // argument, and the social extension hands out tokens; a recording of the
  // session must carry neither. (The bridges mark the same when they start;
  // marking here covers a session that calls the halves by hand.)
  ExtensionContext::redactInCallLog(kGameServiceExtensionId, "ORVS_ServiceInit", 1);
  for (const char* key : {"token", "accessToken", "tokenSecret"})
    ExtensionContext::redactKeyInCallLog(kSocialExtensionId, key);
}

}  // namespace vorn::platform::desktop

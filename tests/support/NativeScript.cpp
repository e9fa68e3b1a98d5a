/*
 * Lets a test play the native side of an extension through one record, shared by the script and
 * every half its factory makes. Halves write their calls into it and look answers up there, while
 * the test fills in answers and reads the calls from the other end. Status events go the opposite
 * way, through the sender that a half stores when it is attached, so emit works only between
 * attach and dispose.
 */
#include "support/NativeScript.h"

#include <stdexcept>

#include "platform/native/ExtensionContext.h"

namespace vorn::test {

struct NativeScript::Shared {
  std::map<std::string, nlohmann::json> answers;
  Answer answerFn;
  std::vector<Call> calls;
  std::function<void(const std::string&, const std::string&)> emit;
  int contexts = 0;
};

namespace {

class ScriptHalf : public platform::NativeHalf {
 public:
  explicit ScriptHalf(std::shared_ptr<NativeScript::Shared> s) : s_(std::move(s)) {}
  void attach(std::function<void(const std::string&, const std::string&)> emit) override { s_->emit = std::move(emit); }
  nlohmann::json call(const std::string& name, const std::vector<nlohmann::json>& args) override {
    // Recorded before it is answered, so a call whose answer function throws is still listed.
    s_->calls.push_back({name, args});
    if (s_->answerFn) return s_->answerFn(name, args);
    auto it = s_->answers.find(name);
    return it == s_->answers.end() ? nlohmann::json() : it->second;
  }
  // Drops the sender in the shared record, so a later emit throws instead of reaching an ended
  // context.
  void dispose() override { s_->emit = nullptr; }

 private:
  std::shared_ptr<NativeScript::Shared> s_;
};

}  // namespace

NativeScript::NativeScript(std::string extensionId) : id_(std::move(extensionId)), shared_(std::make_shared<Shared>()) {
  auto shared = shared_;
  // The factory holds the record rather than this, so a half that outlives the script still has a
  // valid place to write.
  platform::ExtensionContext::registerNativeHalf(id_, [shared] {
    ++shared->contexts;
    return std::make_unique<ScriptHalf>(shared);
  });
}

NativeScript::~NativeScript() { platform::ExtensionContext::unregisterNativeHalf(id_); }

void NativeScript::answer(const std::string& name, nlohmann::json result) { shared_->answers[name] = std::move(result); }

void NativeScript::answerWith(Answer fn) { shared_->answerFn = std::move(fn); }

const std::vector<NativeScript::Call>& NativeScript::calls() const { return shared_->calls; }

std::vector<std::string> NativeScript::names() const {
  std::vector<std::string> out;
  for (const auto& c : shared_->calls) out.push_back(c.name);
  return out;
}

std::vector<std::string> NativeScript::texts() const {
  std::vector<std::string> out;
  for (const auto& c : shared_->calls) out.push_back(c.name + "(" + nlohmann::json(c.args).dump() + ")");
  return out;
}

std::vector<NativeScript::Call> NativeScript::callsOf(const std::string& name) const {
  std::vector<Call> out;
  for (const auto& c : shared_->calls)
    if (c.name == name) out.push_back(c);
  return out;
}

void NativeScript::clearCalls() { shared_->calls.clear(); }

void NativeScript::emit(const std::string& code, const std::string& level) {
  if (!shared_->emit) throw std::logic_error("NativeScript " + id_ + ": no context to send \"" + code + "\" on");
  shared_->emit(code, level);
}

int NativeScript::contextsMade() const { return shared_->contexts; }

}  // namespace vorn::test

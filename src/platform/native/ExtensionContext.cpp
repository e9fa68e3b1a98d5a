/*
 * Contexts look up a factory by extension id, own the native half it makes, pass calls to it
 * synchronously and turn the statuses it emits into events on a later loop turn. One process-wide
 * registry holds the factories, the redaction rules and the open call log, so all contexts share
 * them. Each call is logged after the half has returned or thrown, each status just before its
 * dispatch, and both pass through the same key masking. A redaction rule affects only lines
 * written after it was added.
 */
#include "platform/native/ExtensionContext.h"

#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include "platform/log/DebugConsole.h"
#include "platform/loop/Loop.h"
#include "platform/values/Json.h"

namespace vorn::platform {

namespace {

struct Registry {
  std::map<std::string, ExtensionContext::HalfFactory> halves;
  // Extension id, call name and zero-based argument position; a match masks that whole argument,
  // whatever it contains.
  std::set<std::tuple<std::string, std::string, std::size_t>> redacted;
  std::map<std::string, std::set<std::string>> redactedKeys;
  // Null while nothing is recorded; the record functions test this before they build a line.
  FILE* callLog = nullptr;
  std::string callLogPath;
};

Registry& registry() {
  static Registry r;
  return r;
}

constexpr const char* kRedacted = "<redacted>";
// Texts the halves hand over may hold JSON documents of their own; past
// this depth they are written as they are.
constexpr int kMaxRedactNesting = 64;

// The value with every member named by keys masked, also inside strings
// that hold JSON text. changed tells whether anything was masked.
nlohmann::json redactKeys(const nlohmann::json& v, const std::set<std::string>& keys, bool& changed) {
  if (keys.empty()) return v;
  if (v.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (auto it = v.begin(); it != v.end(); ++it) {
      // A null member stays null, so the log still shows that no value was given; any other value
      // is replaced whole, nested objects included.
      if (keys.count(it.key()) && !it.value().is_null()) {
        out[it.key()] = kRedacted;
        changed = true;
      } else {
        out[it.key()] = redactKeys(it.value(), keys, changed);
      }
    }
    return out;
  }
  if (v.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& e : v) out.push_back(redactKeys(e, keys, changed));
    return out;
  }
  if (v.is_string()) {
    const auto& text = v.get_ref<const std::string&>();
    auto first = text.find_first_not_of(" \t\r\n");
    // Only text whose first non-blank character opens an object or array can hold named members,
    // so plain strings and numbers skip the parse.
    if (first == std::string::npos || (text[first] != '{' && text[first] != '[')) return v;
    nlohmann::json inner;
    try {
      inner = parseJson(text, kMaxRedactNesting);
    } catch (const JsonError&) {
      return v;
    }
    bool innerChanged = false;
    nlohmann::json masked = redactKeys(inner, keys, innerChanged);
    // Without a masked member the original text is returned, which keeps its spacing and number
    // format instead of a reserialized form.
    if (!innerChanged) return v;
    changed = true;
    return toJsonText(masked);
  }
  return v;
}

// Uses find rather than operator[], so asking about an id without rules adds no entry; such ids
// share one static empty set, which keeps the returned reference valid.
const std::set<std::string>& keysOf(const std::string& id) {
  static const std::set<std::string> none;
  auto& reg = registry();
  auto it = reg.redactedKeys.find(id);
  return it == reg.redactedKeys.end() ? none : it->second;
}

nlohmann::json shownValue(const std::string& id, const nlohmann::json& v) {
  bool changed = false;
  return redactKeys(v, keysOf(id), changed);
}

// The log must be open on entry. Flushing each line puts it in the file before the program goes
// on; a short write or failed flush closes the log, and later records return early until
// setCallLog opens one again.
void writeLine(const std::string& line) {
  auto& reg = registry();
  if (std::fwrite(line.data(), 1, line.size(), reg.callLog) != line.size() || std::fflush(reg.callLog) != 0) {
    DebugConsole::write("ExtensionContext: cannot write the call log " + reg.callLogPath + "; recording stops");
    std::fclose(reg.callLog);
    reg.callLog = nullptr;
  }
}

// A null result pointer selects the error form. A half that returns JSON null still passes a valid
// pointer, so its line carries "result" and not "error".
void recordCall(const std::string& id, const std::string& name, const std::vector<nlohmann::json>& args,
                const nlohmann::json* result, const std::string& error) {
  auto& reg = registry();
  if (!reg.callLog) return;
  nlohmann::json shown = nlohmann::json::array();
  for (std::size_t i = 0; i < args.size(); ++i)
    shown.push_back(reg.redacted.count({id, name, i}) ? nlohmann::json(kRedacted) : shownValue(id, args[i]));
  // Written by hand so the keys keep the order a reader expects.
  std::string line = "{\"ext\":" + toJsonText(id) + ",\"call\":" + toJsonText(name) + ",\"args\":" + toJsonText(shown);
  line += result ? ",\"result\":" + toJsonText(shownValue(id, *result)) : ",\"error\":" + toJsonText(error);
  line += "}\n";
  writeLine(line);
}

// A status event as it is dispatched: its level as the JSON it holds (or
// its text when it is none), masked like the calls.
void recordStatus(const std::string& id, const std::string& code, const std::string& level) {
  auto& reg = registry();
  if (!reg.callLog) return;
  nlohmann::json shown = level;
  // An empty level is no JSON document, so it is logged as an empty string without a parse
  // attempt.
  if (!level.empty()) {
    try {
      shown = parseJson(level, kMaxRedactNesting);
    } catch (const JsonError&) {
      shown = level;
    }
  }
  bool changed = false;
  shown = redactKeys(shown, keysOf(id), changed);
  writeLine("{\"ext\":" + toJsonText(id) + ",\"status\":" + toJsonText(code) + ",\"level\":" + toJsonText(shown) +
            "}\n");
}

}  // namespace

std::shared_ptr<ExtensionContext> ExtensionContext::createExtensionContext(const std::string& extensionId) {
  auto& reg = registry();
  auto it = reg.halves.find(extensionId);
  if (it == reg.halves.end()) return nullptr;
  std::unique_ptr<NativeHalf> half = it->second();
  if (!half) return nullptr;
  NativeHalf* raw = half.get();
  std::shared_ptr<ExtensionContext> ctx(new ExtensionContext(extensionId, std::move(half)));
  // The half keeps the emitter and the context owns the half, so a shared pointer captured here
  // would form a cycle and the context would never be destroyed.
  std::weak_ptr<ExtensionContext> weak = ctx;
  raw->attach([weak, extensionId](const std::string& code, const std::string& level) {
    Loop* loop = Loop::currentOrNull();
    if (!loop) {
      DebugConsole::write("ExtensionContext " + extensionId + ": status \"" + code + "\" dropped, no event loop");
      return;
    }
    loop->post([weak, code, level] {
      auto c = weak.lock();
      // Tested when the task runs, not when it is posted, so a status queued before dispose() is
      // still dropped. The lock also keeps the context alive while its listeners run.
      if (!c || c->disposed()) return;
      recordStatus(c->extensionId(), code, level);
      StatusEvent e(code, level);
      c->dispatchEvent(e);
    });
  });
  return ctx;
}

void ExtensionContext::registerNativeHalf(const std::string& extensionId, HalfFactory factory) {
  if (extensionId.empty()) throw std::invalid_argument("ExtensionContext.registerNativeHalf: empty extension id");
  if (!factory) throw std::invalid_argument("ExtensionContext.registerNativeHalf: no factory for " + extensionId);
  // A later registration replaces the earlier factory; contexts that already exist keep the half
  // they were created with.
  registry().halves[extensionId] = std::move(factory);
}

void ExtensionContext::unregisterNativeHalf(const std::string& extensionId) { registry().halves.erase(extensionId); }

bool ExtensionContext::setCallLog(const std::string& path) {
  auto& reg = registry();
  if (path.empty()) {
    if (reg.callLog) std::fclose(reg.callLog);
    reg.callLog = nullptr;
    reg.callLogPath.clear();
    return true;
  }
  // The new file is opened before the old one is closed, so a failed open leaves the current
  // recording untouched.
  FILE* f = std::fopen(path.c_str(), "a");
  if (!f) {
    DebugConsole::write("ExtensionContext: cannot open the call log " + path);
    return false;
  }
  if (reg.callLog) std::fclose(reg.callLog);
  reg.callLog = f;
  reg.callLogPath = path;
  return true;
}

void ExtensionContext::redactInCallLog(const std::string& extensionId, const std::string& callName,
                                       std::size_t argIndex) {
  registry().redacted.emplace(extensionId, callName, argIndex);
}

void ExtensionContext::redactKeyInCallLog(const std::string& extensionId, const std::string& key) {
  registry().redactedKeys[extensionId].insert(key);
}

ExtensionContext::ExtensionContext(std::string id, std::unique_ptr<NativeHalf> half)
    : id_(std::move(id)), half_(std::move(half)) {}

ExtensionContext::~ExtensionContext() {
  try {
    dispose();
  } catch (...) {
    DebugConsole::write("ExtensionContext " + id_ + ": dispose failed: " + Loop::describe(std::current_exception()));
  }
}

nlohmann::json ExtensionContext::call(const std::string& name, const std::vector<nlohmann::json>& args) {
  if (!half_) throw std::logic_error("ExtensionContext " + id_ + ": call \"" + name + "\" after dispose");
  // The half may dispose this context during the call, which empties half_; the raw pointer stays
  // usable because dispose() then parks the half in retired_.
  NativeHalf* half = half_.get();
  ++callDepth_;
  nlohmann::json result;
  std::exception_ptr error;
  try {
    result = half->call(name, args);
  } catch (...) {
    error = std::current_exception();
  }
  // Calls can nest, so only the outermost one frees a parked half. If a call at depth 2 disposes,
  // the count drops to 1 and the half survives; it is destroyed when the count reaches 0.
  if (--callDepth_ == 0) retired_.reset();
  if (error) {
    recordCall(id_, name, args, nullptr, Loop::describe(error));
    std::rethrow_exception(error);
  }
  // Logged after the half returns, so calls nested inside this one appear on earlier lines.
  recordCall(id_, name, args, &result, {});
  return result;
}

void ExtensionContext::dispose() {
  if (!half_) return;
  // half_ is emptied before the half's own dispose() runs, so disposed() is already true there and
  // a repeated dispose() returns at once.
  std::unique_ptr<NativeHalf> half = std::move(half_);
  NativeHalf* raw = half.get();
  // With no call running, the local pointer destroys the half when this function ends, even if its
  // dispose() throws.
  if (callDepth_ > 0) retired_ = std::move(half);
  raw->dispose();
}

}  // namespace vorn::platform

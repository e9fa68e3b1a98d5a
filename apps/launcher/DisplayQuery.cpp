/*
 * Walks the display tree to answer by-name and what-is-showing questions. Hidden objects cut off
 * their whole subtree in each walk. Names come from classNameOf, which derives them from the
 * run-time type and caches them, so findVisible and screenSignature agree on what a class is
 * called.
 */
#include "DisplayQuery.h"

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <typeindex>
#include <typeinfo>

#include "platform/display/DisplayObjectContainer.h"

namespace vorn::launcher {

namespace {

std::string demangle(const std::type_info& type) {
  int status = 0;
  char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string full = status == 0 && text ? text : type.name();
  std::free(text);
  // Template arguments are not part of the name a script uses.
  if (auto lt = full.find('<'); lt != std::string::npos) full.resize(lt);
  // Template arguments must be gone by now: a::Box<b::Item> gives Box, while searching the uncut
  // text would find the "::" inside the brackets and give "Item>".
  if (auto colon = full.rfind("::"); colon != std::string::npos) full.erase(0, colon + 2);
  return full;
}

}  // namespace

std::string classNameOf(const platform::DisplayObject& object) {
  // Demangling costs an allocation per call; screens are walked every frame.
  static std::map<std::type_index, std::string> cache;
  const std::type_info& type = typeid(object);
  auto it = cache.find(type);
  if (it == cache.end()) it = cache.emplace(type, demangle(type)).first;
  return it->second;
}

bool visibleOnScreen(const platform::DisplayObject& object) {
  for (const platform::DisplayObject* o = &object; o; o = o->parent())
    if (!o->visible()) return false;
  return true;
}

std::shared_ptr<platform::DisplayObject> findVisible(platform::DisplayObject& root, const std::string& name) {
  // The ancestors are checked once here; below the root, each object's own flag is enough because
  // the walk only enters visible parents.
  if (!visibleOnScreen(root)) return nullptr;
  std::function<std::shared_ptr<platform::DisplayObject>(const std::shared_ptr<platform::DisplayObject>&)> walk =
      [&](const std::shared_ptr<platform::DisplayObject>& o) -> std::shared_ptr<platform::DisplayObject> {
    if (!o->visible()) return nullptr;
    if (o->name() == name || classNameOf(*o) == name) return o;
    if (auto* c = o->asContainer())
      for (const auto& child : c->children())
        if (auto hit = walk(child)) return hit;
    return nullptr;
  };
  if (root.name() == name || classNameOf(root) == name) return root.shared_from_this();
  if (auto* c = root.asContainer())
    for (const auto& child : c->children())
      if (auto hit = walk(child)) return hit;
  return nullptr;
}

std::string screenSignature(const platform::DisplayObject& root, int depth) {
  std::string out;
  std::function<void(const platform::DisplayObject&, int)> walk = [&](const platform::DisplayObject& o, int level) {
    if (!o.visible()) return;
    if (level > 0) {
      out += std::to_string(level);
      out += ' ';
      out += classNameOf(o);
      if (!o.name().empty()) {
        out += '#';
        out += o.name();
      }
      out += '\n';
    }
    // An object at level depth is still listed, but its children are not. The root is level 0 and
    // gets no line, so a depth of 4 lists levels 1 to 4.
    if (level >= depth) return;
    if (const auto* c = o.asContainer())
      for (const auto& child : c->children()) walk(*child, level + 1);
  };
  walk(root, 0);
  return out;
}

}  // namespace vorn::launcher

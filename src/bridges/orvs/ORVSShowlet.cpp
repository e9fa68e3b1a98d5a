/*
 * Keeps the two showlet texts in this process and forwards each change, and each showlet operation
 * on a named entity, to the native half through ORVService::call(). Reading a text does not cross
 * the bridge. Each forwarded operation is traced first.
 */
#include "bridges/orvs/ORVSShowlet.h"

#include "bridges/orvs/ORVService.h"

namespace vorn::bridges::orvs {

namespace {

struct Texts {
  std::string title = "More Games";
  std::string backButtonTitle = "Back";
};

Texts& texts() {
  static Texts t;
  return t;
}

// The local copy is updated even when there is no native context, so the getter still returns the
// new text. setTitle("Play") keeps "Play", then sends "_title" and "Play" to
// ORVSShowlet_changeParams.
void change(std::string& kept, const char* wireName, const std::string& value) {
  kept = value;
  ORVService::trace(std::string(" ORVSShowlet.changeParams() ") + wireName, {value});
  ORVService::call("ORVSShowlet_changeParams", {wireName, value});
}

void entityCall(const char* operation, const char* name, const std::string& entity) {
  ORVService::trace(std::string(" ORVSShowlet.") + operation + "() ", {entity});
  ORVService::call(name, {entity});
}

}  // namespace

std::string ORVSShowlet::title() { return texts().title; }
void ORVSShowlet::setTitle(const std::string& v) { change(texts().title, "_title", v); }
std::string ORVSShowlet::backButtonTitle() { return texts().backButtonTitle; }
void ORVSShowlet::setBackButtonTitle(const std::string& v) { change(texts().backButtonTitle, "_backButtonTitle", v); }

void ORVSShowlet::open(const std::string& entityName) { entityCall("open", "ORVSShowlet_open", entityName); }
void ORVSShowlet::load(const std::string& entityName) { entityCall("load", "ORVSShowlet_load", entityName); }
void ORVSShowlet::close(const std::string& entityName) { entityCall("close", "ORVSShowlet_close", entityName); }
void ORVSShowlet::release(const std::string& entityName) { entityCall("release", "ORVSShowlet_release", entityName); }

// Only the local copies go back; the native half is not told.
void ORVSShowlet::resetForTesting() { texts() = Texts{}; }

}  // namespace vorn::bridges::orvs

/*
 * Gives the derived events their text form, adding their payload to the common format where they
 * show one, and looks up a dynamic event's values by name.
 */
#include "platform/events/DataEvent.h"
#include "platform/events/DynamicEvent.h"
#include "platform/events/ErrorEvent.h"
#include "platform/events/ProgressEvent.h"
#include "platform/values/NumberFormat.h"

namespace vorn::platform {

std::string ProgressEvent::toString() const {
  return formatToString("ProgressEvent",
                        "bytesLoaded=" + formatNumber(bytesLoaded) + " bytesTotal=" + formatNumber(bytesTotal));
}

std::string DataEvent::toString() const {
  // Text is shown without JSON quoting; dump() would put a second pair of quotes around it.
  return formatToString("DataEvent", "data=\"" + (data.is_string() ? data.get<std::string>() : data.dump()) + "\"");
}

const nlohmann::json& DynamicEvent::get(const std::string& name) const {
  // A shared null gives the returned reference something lasting to point to. A missing name and a
  // stored null therefore look alike to the caller.
  static const nlohmann::json null;
  if (!values.is_object()) return null;
  auto it = values.find(name);
  return it == values.end() ? null : *it;
}

std::string DynamicEvent::toString() const { return formatToString("DynamicEvent"); }

std::string ErrorEvent::toString() const {
  std::string cls = type() == IO_ERROR ? "IOErrorEvent" : type() == SECURITY_ERROR ? "SecurityErrorEvent" : "ErrorEvent";
  return formatToString(cls, "text=\"" + text + "\" errorID=" + std::to_string(errorID));
}

}  // namespace vorn::platform

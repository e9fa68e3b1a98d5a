/*
 * Builds the text form of the event, naming only what is worth telling.
 */
#include "platform/data/DataObjectEvent.h"

#include "platform/data/DataObject.h"

namespace vorn::platform {

std::string DataObjectEvent::toString() const {
  std::string extra = property.empty() ? std::string() : "property=\"" + property + "\"";
  // With property "x" and no payload, extra becomes property="x" data=null.
  if (!data) extra += std::string(extra.empty() ? "" : " ") + "data=null";
  return formatToString("DataObjectEvent", extra);
}

}  // namespace vorn::platform

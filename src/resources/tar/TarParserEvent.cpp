/*
 * Renders the event as text, with file=null when it carries no entry.
 */
#include "resources/tar/TarParserEvent.h"

namespace vorn::resources {

std::string TarParserEvent::toString() const {
  return formatToString("TarParserEvent", file_ ? "file=\"" + file_->name + "\"" : std::string("file=null"));
}

}  // namespace vorn::resources

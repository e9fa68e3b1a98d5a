/*
 * Gives the retried text load a fixed address and a parser that passes the XML document on to the
 * context. The base class calls nextUrl() for each attempt and accept() for each text that
 * arrives; loaded() or gaveUp() then records the outcome as a statistics event.
 */
#include "startup/LoadAndParseConfigCommand.h"

#include <stdexcept>

#include "commerce/stats/StatAction.h"
#include "commerce/stats/StatManager.h"
#include "platform/values/Xml.h"

namespace vorn::startup {

using commerce::StatAction;
using commerce::StatManager;

LoadAndParseConfigCommand::LoadAndParseConfigCommand(std::shared_ptr<core::PreloadContext> context)
    : RetriedTextLoadCommand(std::move(context), "LoadAndParseConfigCommand") {}

std::optional<std::string> LoadAndParseConfigCommand::nextUrl(std::string&) { return std::string(CONFIG_URL); }

void LoadAndParseConfigCommand::accept(const std::string& text) {
  std::shared_ptr<pugi::xml_document> doc;
  try {
    doc = platform::parseXml(text);
  } catch (const platform::XmlError& e) {
    // The base class catches this and counts a failed attempt.
    throw std::runtime_error(std::string("mobile-config.xml is not well-formed XML: ") + e.what());
  }
  context()->parseXML(*doc);
}

void LoadAndParseConfigCommand::loaded() { StatManager::createEvent(StatAction::SERVER_CONFIG_LOADED); }

void LoadAndParseConfigCommand::gaveUp() { StatManager::createEvent(StatAction::SERVER_CONFIG_ERROR); }

}  // namespace vorn::startup

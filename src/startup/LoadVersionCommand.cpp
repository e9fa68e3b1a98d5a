#include "startup/LoadVersionCommand.h"

#include <cstdint>
#include <stdexcept>

#include "commerce/stats/StatAction.h"
#include "commerce/stats/StatManager.h"
#include "core/StoreKeys.h"
#include "platform/log/DebugConsole.h"
#include "platform/store/LocalStore.h"
#include "platform/loop/Loop.h"
#include "platform/values/Xml.h"

namespace vorn::startup {

using commerce::StatAction;
using commerce::StatManager;

LoadVersionCommand::LoadVersionCommand(std::shared_ptr<core::PreloadContext> context)
    : RetriedTextLoadCommand(std::move(context), "LoadVersionCommand") {}

std::optional<std::string> LoadVersionCommand::nextUrl(std::string& whyNot) {
  // The stages after this one start by reading the store: its files are read
  // on a thread of their own while the request is under way (nothing once
  // the store is open).
  platform::LocalStore::prefetch(core::StoreKeys::STORE_NAME);
  auto serverPath = context()->serverPath();
  if (!serverPath) {
    whyNot = "no server address: the configuration gave no domain";
    return std::nullopt;
  }
  // Attempts follow each other within the same millisecond; each still gets a
  // number of its own, so no cache in between can answer a retry.
  static std::int64_t lastStamp = 0;
  std::int64_t stamp = platform::calendarTime();
  if (stamp <= lastStamp) stamp = lastStamp + 1;
  lastStamp = stamp;
  return *serverPath + VERSION_FILE + "?" + std::to_string(stamp);
}

void LoadVersionCommand::accept(const std::string& text) {
  std::shared_ptr<pugi::xml_document> doc;
  try {
    doc = platform::parseXml(text);
  } catch (const platform::XmlError& e) {
    throw std::runtime_error(std::string("version.xml is not well-formed XML: ") + e.what());
  }
  // Taken as it is: the label is only compared and passed on, never read.
  std::string version = platform::xmlTextContent(doc->document_element());
  // An empty label would make every later comparison with the stored
  // version meaningless and every level-list address end in "?version=".
  if (version.empty()) throw std::runtime_error("version.xml holds no version text");
  context()->version = version;
  platform::DebugConsole::write("version");
  platform::DebugConsole::write(version);
}

void LoadVersionCommand::loaded() { StatManager::createEvent(StatAction::VERSION_LOADED); }

void LoadVersionCommand::gaveUp() { StatManager::createEvent(StatAction::VERSION_ERROR); }

}  // namespace vorn::startup

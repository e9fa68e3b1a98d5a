// vornzone-tool store: reads and writes the launcher's local stores.
#include <cstdio>
#include <stdexcept>

#include "../ToolCommand.h"
#include "platform/fs/FileSystem.h"
#include "platform/store/LocalStore.h"
#include "platform/values/Json.h"

namespace {

using vorn::platform::FileSystem;
using vorn::platform::LocalStore;

const char* kHelp =
    "usage: vornzone-tool store dump [--storage DIR] [--name NAME]\n"
    "       vornzone-tool store set [--storage DIR] [--name NAME] KEY JSON\n"
    "\n"
    "dump  prints the whole store as one JSON object.\n"
    "set   sets KEY to the JSON value and flushes the store.\n"
    "\n"
    "  --storage DIR  the launcher's storage root (the store lives in DIR/.store);\n"
    "                 default: the launcher's own storage root\n"
    "  --name NAME    the store's name (default \"vornzone\")\n"
    "\n"
    "Damaged store files open with what can be recovered; what was dropped is\n"
    "reported on stderr. Do not run set while the launcher runs on the same storage.";

// The first positional picks the action and the others are its arguments. Root and name are
// settled before the action is looked at, so an invalid store name is reported even when the
// action is unknown too.
int run(const std::vector<std::string>& argv) {
  std::string storage, name = "vornzone";
  std::vector<std::string> rest;
  vorn::cli::OptionParser().value("--storage", storage).value("--name", name).positionals(rest).parse(argv);
  if (rest.empty()) throw std::invalid_argument("an action is needed (dump or set)");
  std::string action = rest.front();
  // With the action removed, the counts tested below are those of its arguments alone: 0 for dump,
  // 2 for set.
  rest.erase(rest.begin());
  // Must precede any use of LocalStore, whose directory lies below the storage root.
  if (!storage.empty()) FileSystem::setStorageRoot(storage);
  if (!LocalStore::isValidName(name)) throw std::invalid_argument("invalid store name \"" + name + "\"");

  if (action == "dump") {
    if (!rest.empty()) throw std::invalid_argument("dump takes no arguments");
    // The note goes to standard error so that standard output stays pure JSON. It is not a
    // failure: the store is opened and printed all the same.
    if (!FileSystem::exists(LocalStore::directory()))
      std::fprintf(stderr, "vornzone-tool store: no stores in %s yet\n", LocalStore::directory().c_str());
    auto store = LocalStore::open(name);
    std::printf("%s\n", vorn::platform::toJsonText(store->snapshot(), 2).c_str());
    return 0;
  }
  if (action == "set") {
    if (rest.size() != 2) throw std::invalid_argument("set needs KEY and JSON");
    vorn::platform::Json value;
    std::string error;
    // The value must be valid JSON, so a text needs its own quotes: '"en"' is a string, while a
    // bare en is refused. Parsing comes before the open, so a bad value never reaches the store.
    if (!vorn::platform::tryParseJson(rest[1], value, &error))
      throw std::invalid_argument("the value is " + error);
    auto store = LocalStore::open(name);
    store->set(rest[0], std::move(value));
    // Writes the change out before the command reports success.
    store->flush();
    return 0;
  }
  throw std::invalid_argument("unknown action \"" + action + "\" (dump or set)");
}

vorn::tool::ToolCommandRegistrar reg({"store", "prints or changes a local store", kHelp, run});

}  // namespace

#pragma once
// vornpack's work: an asset tree in, a content folder for the dev server out.
//
// The content folder is the web root. Below it the server folder (default
// "vorn", the packaged configuration's serverPath "/vorn/") holds
//   version.xml                          the version label
//   rewriterMobile.js                    the resource map
//   rewriterMobile_4.js, _19.js, _99.js  the level lists, each also as .gz
//   <stored names>                       the assets
// An asset's logical name is its path below the asset folder; its stored
// name adds the first eight hex digits of its SHA-256 before the extension
// ("lib/gui/blocks.swf" -> "lib/gui/blocks.1a2b3c4d.swf"), so changed content
// is a new stored name and therefore, to the launcher, a new version.
//
// With a signing key, every module among the assets (a shared library: its
// bytes begin with the ELF magic) gets a signature asset of its own, its
// logical name + ".sig": the 64-byte Ed25519 signature of the module's exact
// bytes, which the launcher checks before it runs the module. The signature
// is named by every level list that names its module.
//
// Output is a function of the input alone: names are walked in sorted order,
// nothing records a time, the gzip members carry no modification time, and
// Ed25519 signatures are deterministic.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::vornpack {

class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PackOptions {
  std::filesystem::path assets;
  std::filesystem::path out;
  std::string label;  // the version label; empty: derived from the map and the level lists
  std::optional<std::filesystem::path> levels;
  std::string serverFolder = "vorn";
  bool clean = false;  // remove an existing server folder first
  // A private key file as vornzone-tool keygen writes it.
  std::optional<std::filesystem::path> signKey;
};

struct PackedAsset {
  std::string name;        // logical name
  std::string storedName;
  std::string sha256;      // hex
  std::uint64_t size = 0;
};

struct PackResult {
  std::vector<PackedAsset> assets;  // sorted by logical name
  std::map<int, std::vector<std::string>> levels;
  std::string version;
  std::filesystem::path folder;     // out / serverFolder
  std::vector<std::string> warnings;
  // Assets no device would ever get (Delivery.h), in name order, each with
  // the reason.
  std::vector<std::pair<std::string, std::string>> neverDelivered;
  std::vector<std::string> signedModules;  // logical names of the modules signed
};

// Throws PackError (or LevelsFileError) with a message for the user.
PackResult pack(const PackOptions& options);

std::string storedNameFor(std::string_view logicalName, std::string_view sha256Hex);
std::string sha256Hex(std::string_view bytes);
// One gzip member with the FNAME field set and no modification time.
std::string gzipMember(std::string_view bytes, const std::string& fileName);
std::string resourceMapText(const std::vector<PackedAsset>& assets);
// The level list of the assets (logical names), in the level lists' spelling.
std::string levelListText(const std::vector<std::string>& names);
std::string versionXml(const std::string& label);
// Labels go into addresses unescaped ("?version=" + label), so only these
// characters are allowed: letters, digits, '.', '_' and '-'.
bool isValidVersionLabel(std::string_view label);
// A module file as the launcher loads one: a shared library.
bool isModule(std::string_view bytes);

}  // namespace vorn::vornpack

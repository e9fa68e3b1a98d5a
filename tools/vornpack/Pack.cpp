/*
 * Builds a web content folder from a tree of assets, and pack() drives the rest. It checks the
 * options, reads the levels file and the signing key, and walks the asset folder, all before an
 * old server folder is removed. Each asset is then hashed, written under a name that carries part
 * of its hash, and signed if it is an ELF file and a key was given. The resource map and the level
 * lists are built from those results and written after the assets, with the version label last.
 * File system errors met while reading or writing a file are turned into PackError.
 */
#include "Pack.h"

#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <set>

#include "Delivery.h"
#include "LevelsFile.h"
#include "gamemodule/ModuleSignature.h"
#include "platform/fs/FileSystem.h"
#include "platform/values/Json.h"

namespace fs = std::filesystem;

namespace vorn::vornpack {

namespace {

std::string hex(const unsigned char* bytes, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// A JSON text for a name; names come from the file system and need not be
// UTF-8, which JSON cannot carry.
std::string jsonString(const std::string& text) {
  // dump() is the call that throws on bytes that are not UTF-8, because its default error handler
  // is strict.
  try {
    return platform::Json(text).dump();
  } catch (const platform::Json::exception&) {
    // This second dump replaces the bad bytes and escapes everything beyond ASCII, so building the
    // message cannot throw for the same reason again.
    throw PackError("asset name is not UTF-8 text: " + platform::Json(text).dump(-1, ' ', true,
                                                                                 platform::Json::error_handler_t::replace));
  }
}

// One part that begins with a dot hides the whole path, so "lib/.git/config" is hidden as well as
// ".rc". The path must be relative to the asset root, or a dot folder above the root would hide
// all assets.
bool isHidden(const fs::path& relative) {
  for (const auto& part : relative)
    if (!part.empty() && part.string().front() == '.') return true;
  return false;
}

// Compares whole path parts, so "/a/bc" is not inside "/a/b", while a folder counts as inside
// itself. Nothing is resolved here: both paths must already be canonical.
bool isInside(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin(), o = outer.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

std::vector<std::string> walkAssets(const fs::path& root, std::vector<std::string>& warnings) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  if (ec) throw PackError("cannot read the asset folder " + root.string() + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) throw PackError("cannot read the asset folder " + root.string() + ": " + ec.message());
    const fs::path relative = it->path().lexically_relative(root);
    if (isHidden(relative)) {
      // Stops the walk from descending into a hidden folder, whose entries would all be skipped
      // one by one anyway.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    // symlink_status() looks at the link itself; status() would describe its target and the test
    // below would never see a link.
    const auto status = it->symlink_status();
    if (fs::is_symlink(status)) {
      // A link could pull in files from anywhere on the machine; the content
      // folder holds what the asset folder holds.
      warnings.push_back("skipped symbolic link " + relative.generic_string());
      continue;
    }
    // Directories end here too, though the iterator still descends into them, so an empty folder
    // leaves no trace in the output.
    if (!fs::is_regular_file(status)) continue;
    std::string name = relative.generic_string();
    if (!platform::FileSystem::isSafeRelativeName(name))
      throw PackError("asset name cannot be a logical name: " + jsonString(name));
    names.push_back(std::move(name));
  }
  // The order in which a directory is read is unspecified; sorting makes the output independent of
  // it.
  std::sort(names.begin(), names.end());
  return names;
}

void writeFile(const fs::path& folder, const std::string& name, std::string_view bytes) {
  try {
    platform::FileSystem::writeFileAtomic(platform::FileSystem::resolveBelow(folder, name), bytes);
  } catch (const std::exception& e) {
    throw PackError(e.what());
  }
}

std::string readAsset(const fs::path& p) {
  try {
    return platform::FileSystem::readFile(p);
  } catch (const std::exception& e) {
    throw PackError(e.what());
  }
}

std::string levelFileName(int level) { return "rewriterMobile_" + std::to_string(level) + ".js"; }

using gamemodule::ModuleSignature;

// A file that can be read but does not parse as a key is reported by its path, without quoting the
// text found in it.
ModuleSignature::SecretKey readSignKey(const fs::path& file) {
  std::string text;
  try {
    text = platform::FileSystem::readFile(file);
  } catch (const std::exception& e) {
    throw PackError(std::string("cannot read the signing key: ") + e.what());
  }
  auto key = ModuleSignature::parseSecretKey(text);
  std::fill(text.begin(), text.end(), '\0');
  if (!key)
    throw PackError(file.string() + " does not hold a private key of 64 hex digits (vornzone-tool keygen --out PREFIX "
                                    "writes one as PREFIX.key)");
  return *key;
}

}  // namespace

// The literal is split because E is a hex digit: "\x7fELF" in one piece would take the E into the
// escape.
bool isModule(std::string_view bytes) { return bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("\x7f" "ELF", 4); }

// Accepts 1 to 128 characters. The ranges are spelled out rather than left to isalnum, whose
// answer depends on the locale.
bool isValidVersionLabel(std::string_view label) {
  if (label.empty() || label.size() > 128) return false;
  return std::all_of(label.begin(), label.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return hex(digest, sizeof digest);
}

// The tag goes before the last extension: "a.tar.gz" becomes "a.tar.1a2b3c4d.gz". A dot in a
// folder name does not count: in "lib.d/readme" the dot is at 3 and the file name starts at 6, so
// the tag is appended, giving "lib.d/readme.1a2b3c4d".
std::string storedNameFor(std::string_view logicalName, std::string_view sha256) {
  const std::string tag(sha256.substr(0, 8));
  const auto slash = logicalName.rfind('/');
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  const auto dot = logicalName.rfind('.');
  // A dot that opens the file name ("lib/.rc") is no extension.
  if (dot == std::string_view::npos || dot <= base)
    return std::string(logicalName) + "." + tag;
  return std::string(logicalName.substr(0, dot)) + "." + tag + std::string(logicalName.substr(dot));
}

std::string gzipMember(std::string_view bytes, const std::string& fileName) {
  z_stream zs{};
  // Adding 16 to the window bits of 15 asks zlib for a gzip wrapper instead of its own;
  // deflateSetHeader refuses a stream without one.
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw PackError("zlib: deflateInit2 failed");
  gz_header header{};
  std::string name = fileName;  // zlib wants a writable, NUL-terminated buffer
  // The header keeps a pointer and no copy, so both name and header must live until deflate has
  // written them.
  header.name = reinterpret_cast<Bytef*>(name.data());
  header.time = 0;
  header.os = 3;  // Unix, whatever machine packs, so the bytes do not depend on it
  deflateSetHeader(&zs, &header);
  std::string out;
  // The single deflate call below has to fit the whole member. If the buffer were too small it
  // would not return Z_STREAM_END, and the function would throw.
  out.resize(deflateBound(&zs, static_cast<uLong>(bytes.size())) + name.size() + 64);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  const auto produced = zs.total_out;
  // Comes before the check of rc so that zlib's state is freed on failure as well.
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw PackError("zlib: deflate failed");
  out.resize(produced);
  return out;
}

// Entries keep the order of the vector, so the caller sorts it first. The separator precedes each
// entry but the first, which avoids a trailing comma; no assets give "{}" and a newline.
std::string resourceMapText(const std::vector<PackedAsset>& assets) {
  // One entry a line, so two packs compare with diff.
  std::string out = "{";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const auto& a = assets[i];
    out += i ? ",\n" : "\n";
    out += jsonString(a.name) + ":{\"name\":" + jsonString(a.storedName) + ",\"size\":" + std::to_string(a.size) +
           ",\"sha256\":\"" + a.sha256 + "\"}";
  }
  out += assets.empty() ? "}\n" : "\n}\n";
  return out;
}

// Two names give {"a":1,"b":1} with one entry a line. levelListNames decides the spelling, so the
// keys can differ from the logical names passed in.
std::string levelListText(const std::vector<std::string>& assets) {
  const std::vector<std::string> names = levelListNames(assets);
  std::string out = "{";
  for (std::size_t i = 0; i < names.size(); ++i) {
    out += i ? ",\n" : "\n";
    out += jsonString(names[i]) + ":1";
  }
  out += names.empty() ? "}\n" : "\n}\n";
  return out;
}

// The label is inserted without XML escaping, which relies on isValidVersionLabel having ruled out
// characters such as '<' and '&'.
std::string versionXml(const std::string& label) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<version>" + label + "</version>\n";
}

PackResult pack(const PackOptions& options) {
  if (sodium_init() < 0) throw PackError("libsodium could not start");
  if (options.assets.empty() || options.out.empty()) throw PackError("--assets and --out are both needed");
  if (!platform::FileSystem::isSafeRelativeName(options.serverFolder))
    throw PackError("--server-path must be a relative folder name such as vorn");
  if (!options.label.empty() && !isValidVersionLabel(options.label))
    throw PackError("--label may hold only letters, digits, '.', '_' and '-'");

  std::error_code ec;
  if (!fs::is_directory(options.assets, ec)) throw PackError("no asset folder at " + options.assets.string());
  // Resolves links and ".." so that isInside can compare parts; the weak form also accepts an
  // output folder that does not exist yet.
  const fs::path assetsDir = fs::weakly_canonical(options.assets);
  const fs::path outDir = fs::weakly_canonical(options.out);
  PackResult result;
  result.folder = outDir / fs::path(options.serverFolder);
  if (isInside(outDir, assetsDir))
    throw PackError("the output folder lies inside the asset folder; a second pack would take in the first");
  // With --clean the server folder is deleted, and the assets would go with it. Assets in
  // /w/vorn/a with output /w and the default server folder are refused; assets in /w/a are fine.
  if (isInside(assetsDir, result.folder))
    throw PackError("the asset folder lies inside the output's server folder");

  // Read the levels file before anything is written: a fault there should
  // leave the output as it was.
  std::optional<LevelsSelection> levels;
  if (options.levels) {
    std::string text;
    try {
      text = platform::FileSystem::readFile(*options.levels);
    } catch (const std::exception& e) {
      throw PackError(std::string("cannot read the levels file: ") + e.what());
    }
    levels = parseLevelsFile(text);
  }
  std::optional<ModuleSignature::SecretKey> signKey;
  if (options.signKey) signKey = readSignKey(*options.signKey);

  // The walk also precedes the removal below, so a name it refuses leaves the old output in place.
  const std::vector<std::string> names = walkAssets(assetsDir, result.warnings);
  result.levels = levels ? selectLevels(*levels, names) : allLevels(names);

  if (fs::exists(result.folder, ec) && !fs::is_empty(result.folder, ec)) {
    if (!options.clean)
      throw PackError(result.folder.string() + " is not empty; --clean replaces it");
    // Removes the server folder alone; whatever else lies in the output folder stays.
    fs::remove_all(result.folder, ec);
    if (ec) throw PackError("cannot remove " + result.folder.string() + ": " + ec.message());
  }

  const std::set<std::string> nameSet(names.begin(), names.end());
  std::set<std::string> storedNames;
  // Shared by walked assets and the signatures made below, so both get a hashed stored name, a map
  // entry and the same checks. The stored name is claimed before the write, so a clash cannot
  // overwrite the earlier file.
  auto add = [&](const std::string& name, const std::string& bytes) {
    if (bytes.size() > 0xFFFFFFFFull)
      throw PackError(name + " is larger than the resource map's sizes can say (4 GiB)");
    PackedAsset asset{name, {}, sha256Hex(bytes), bytes.size()};
    asset.storedName = storedNameFor(name, asset.sha256);
    if (!storedNames.insert(asset.storedName).second)
      throw PackError("two assets would share the stored name " + asset.storedName);
    writeFile(result.folder, asset.storedName, bytes);
    result.assets.push_back(std::move(asset));
  };
  for (const auto& name : names) {
    const std::string bytes = readAsset(assetsDir / fs::path(name));
    add(name, bytes);
    if (!isModule(bytes)) continue;
    const std::string sigName = ModuleSignature::signatureName(name);
    // Without a key, a signature that came with the assets is packed like any other file, and a
    // module that has none is packed with a warning.
    if (!signKey) {
      if (!nameSet.count(sigName))
        result.warnings.push_back(name + " is a module and has no signature (no --sign-key): the launcher will not run it");
      continue;
    }
    // Two signatures of one module cannot both be the published one.
    if (nameSet.count(sigName))
      throw PackError("the assets already hold " + sigName + "; remove it or pack without --sign-key");
    const auto sig = ModuleSignature::sign(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), *signKey);
    add(sigName, std::string(reinterpret_cast<const char*>(sig.data()), sig.size()));
    result.signedModules.push_back(name);
    // Inserting at the upper bound keeps the list sorted, which the binary search for the next
    // module needs: signing a.so turns [a.so, b.so] into [a.so, a.so.sig, b.so].
    for (auto& [level, selected] : result.levels)
      if (std::binary_search(selected.begin(), selected.end(), name))
        selected.insert(std::upper_bound(selected.begin(), selected.end(), sigName), sigName);
  }
  if (signKey) signKey->fill(0);
  // Signatures were added right after their modules, which is not always name order: a.so,
  // a.so.sig, a.so.1 must become a.so, a.so.1, a.so.sig. The map text, and with it a derived
  // label, depends on this order.
  std::sort(result.assets.begin(), result.assets.end(),
            [](const PackedAsset& a, const PackedAsset& b) { return a.name < b.name; });
  const std::string map = resourceMapText(result.assets);
  std::map<int, std::string> lists;
  for (const auto& [level, selected] : result.levels) lists[level] = levelListText(selected);

  std::map<int, std::vector<std::string>> written;
  for (const auto& [level, selected] : result.levels) written[level] = levelListNames(selected);
  const DeliveryCheck delivery;
  for (const auto& name : names) {
    const Delivery d = delivery.of(name, written);
    if (const char* why = neverDeliveredReason(d); *why) result.neverDelivered.emplace_back(name, why);
  }

  // The launcher keeps a level list for as long as its address, version
  // included, stays the same; a derived label therefore covers the lists too.
  if (options.label.empty()) {
    // The lists follow in ascending level order, as std::map yields them, so equal input hashes to
    // an equal label: "v" and twelve hex digits.
    std::string all = map;
    for (const auto& [level, text] : lists) all += text;
    result.version = "v" + sha256Hex(all).substr(0, 12);
  } else {
    result.version = options.label;
  }

  writeFile(result.folder, "rewriterMobile.js", map);
  for (const auto& [level, text] : lists) {
    const std::string file = levelFileName(level);
    writeFile(result.folder, file, text);
    // The name stored inside the member is that of the unpacked list, without ".gz".
    writeFile(result.folder, file + ".gz", gzipMember(text, file));
  }
  // Written last, so in a fresh folder the label appears once everything it stands for is in
  // place.
  writeFile(result.folder, "version.xml", versionXml(result.version));
  return result;
}

}  // namespace vorn::vornpack

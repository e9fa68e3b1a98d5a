// vornpack --assets DIR --out DIR [--label LABEL] [--levels FILE] [--server-path NAME] [--clean]
//          [--sign-key FILE]
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "LevelsFile.h"
#include "Pack.h"
#include "cli/CommandLine.h"

namespace {

// The options here repeat those that readOptions registers; a new option has to be added in both
// places.
const char* kUsage =
    "usage: vornpack --assets DIR --out DIR [--label LABEL] [--levels FILE]\n"
    "                [--server-path NAME] [--clean] [--sign-key FILE]\n"
    "       vornpack --help | --version\n"
    "\n"
    "Turns an asset tree into a content folder that vornzone-devserver serves.\n"
    "The logical name of an asset is its path below DIR (\"lib/graphics/gui/swf/blocks.swf\",\n"
    "\"locale.js\"); files and folders whose names begin with '.' and symbolic links\n"
    "are left out.\n"
    "\n"
    "  --assets DIR        the asset tree\n"
    "  --out DIR           the content folder (the server's web root); created if missing\n"
    "  --label LABEL       the version label written to version.xml (letters, digits,\n"
    "                      '.', '_', '-'); default: 'v' and 12 hex digits of a hash of\n"
    "                      the resource map and the level lists, so changed content is\n"
    "                      a new version\n"
    "  --levels FILE       which assets each level list names (below); default: every\n"
    "                      list names every asset\n"
    "  --server-path NAME  the server folder below the web root (default: vorn, the\n"
    "                      configuration's serverPath \"/vorn/\")\n"
    "  --clean             replace a server folder that is not empty (otherwise an error)\n"
    "  --sign-key FILE     sign every module (an asset that is a shared library, ELF)\n"
    "                      with the private key in FILE (vornzone-tool keygen writes\n"
    "                      one as PREFIX.key): the module's logical name + \".sig\" is\n"
    "                      added as an asset of its own, the 64-byte Ed25519 signature\n"
    "                      of the module's bytes, which the launcher checks against its\n"
    "                      build setting modulePublicKey before it runs the module\n"
    "  --version           prints vornpack's version\n"
    "\n"
    "Options take their value as --name VALUE or --name=VALUE.\n"
    "\n"
    "Written below OUT/NAME/:\n"
    "  version.xml                  <version>LABEL</version>\n"
    "  rewriterMobile.js            the resource map: logical name -> {\"name\": stored name,\n"
    "                               \"size\": bytes, \"sha256\": hex digest}\n"
    "  rewriterMobile_4.js, rewriterMobile_19.js, rewriterMobile_99.js\n"
    "                               the level lists (logical name -> 1), each also as a\n"
    "                               .gz gzip member that carries the file name\n"
    "  <stored names>               every asset, under its logical name with the first\n"
    "                               8 hex digits of its SHA-256 before the extension\n"
    "                               (lib/gui/blocks.swf -> lib/gui/blocks.1a2b3c4d.swf)\n"
    "\n"
    "The levels file is one JSON object with up to three members, \"4\", \"19\" and \"99\",\n"
    "each an array of texts, for example\n"
    "  {\"4\": [\"lib/sounds/guisfx.swf\", \"t1_tutorial\"], \"19\": [\"lib/graphics/gui/swf\"], \"99\": []}\n"
    "A text that is an asset's logical name selects that asset; any other text is a\n"
    "pattern as in the launcher's resource lists (it occurs in the name, '.' stands for\n"
    "any one character) and must select at least one asset. A list the file leaves\n"
    "out is empty.\n"
    "\n"
    "Each asset that no device would ever get is named with a warning on stderr: one\n"
    "that no resource list of the launcher names (lib/README), one the launcher takes\n"
    "from its application package (opensans.swf), one kept on the device that no\n"
    "download set, preload list or level list names, and one whose logical name is\n"
    "longer than the 100 bytes a tar entry's name holds (no bundle carries it).\n"
    "The level lists name the low-quality art by its normal-quality path\n"
    "(lib/graphics/gfx/low/world/a.arp as lib/graphics/gfx/world/a.arp), the way the\n"
    "launcher looks it up; the levels file may use either.\n"
    "\n"
    "The output depends only on the input: packing the same tree twice gives the same\n"
    "bytes.\n";

// A file name in a message, control characters escaped: a name is anything
// the file system allows, a line break or a terminal's escape included.
std::string printable(const std::string& name) {
  // The loop variable is unsigned, so bytes from 0x80 up are not mistaken for control characters
  // and names in UTF-8 stay readable. An escape byte, 0x1B, comes out as the four characters \x1b.
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Reads the command line into options; throws cli::UsageError.
void readOptions(const std::vector<std::string>& args, vorn::vornpack::PackOptions& options, bool& help,
                 bool& version) {
  // These values are collected in locals first and copied once the command line has proved usable.
  // The optional ones tell an option that was not given from one given with an empty value, so the
  // defaults in PackOptions survive when the option is absent.
  std::string assets, out;
  std::optional<std::string> levels, serverPath, signKey;
  std::vector<std::string> extra;
  vorn::cli::OptionParser parser;
  // parse writes straight into the variables named here. --label and --clean go directly into
  // options, the other values through the locals above.
  parser.help(help)
      .flag("--version", version)
      .value("--assets", assets)
      .value("--out", out)
      .value("--label", options.label)
      .value("--levels", levels)
      .value("--server-path", serverPath)
      .flag("--clean", options.clean)
      .value("--sign-key", signKey)
      .positionals(extra);
  parser.parse(args);
  // Checked ahead of help and version, so a stray argument is an error even beside them: "vornpack
  // --version v7" points to --label v7 instead of printing the program's version.
  if (!extra.empty()) {
    // "--version LABEL" named the label before --label did.
    if (version) throw vorn::cli::UsageError("--version takes no value; the version label is --label " + extra[0]);
    throw vorn::cli::UsageError("unexpected argument " + vorn::cli::shown(extra[0]));
  }
  // Leaves before the check for the required folders, so --help and --version work on their own.
  // The options are then not completely filled and must not be packed with.
  if (help || version) return;
  // Both strings start empty, so an option left out and one given with an empty value are refused
  // alike.
  if (assets.empty() || out.empty()) throw vorn::cli::UsageError("--assets DIR and --out DIR are both needed");
  options.assets = assets;
  options.out = out;
  if (levels) options.levels = *levels;
  if (signKey) options.signKey = *signKey;
  if (serverPath) {
    // Slashes are stripped at both ends alone: "/vorn/" gives "vorn", while "/a/b/" gives "a/b"
    // with the inner one kept. A value of nothing but slashes ends up empty, which is why both
    // loops test for that before looking at a character.
    options.serverFolder = *serverPath;
    // "/vorn/" as the configuration writes it means the folder vorn.
    while (!options.serverFolder.empty() && options.serverFolder.front() == '/') options.serverFolder.erase(0, 1);
    while (!options.serverFolder.empty() && options.serverFolder.back() == '/') options.serverFolder.pop_back();
  }
}

}  // namespace

// Runs in two stages with a handler each, so a wrong command line is reported as a usage error and
// a failure while packing as a plain message with status 1. Help, version and a finished pack
// return 0.
int main(int argc, char** argv) {
  vorn::vornpack::PackOptions options;
  bool help = false, version = false;
  try {
    // argv[0] is the program's name and is skipped.
    readOptions(std::vector<std::string>(argv + 1, argv + argc), options, help, version);
  } catch (const vorn::cli::UsageError& e) {
    return vorn::cli::reportUsage("vornpack", e.what());
  }
  // Help is looked at first, so it wins when --version is given too.
  if (help) {
    // fputs writes the text as it stands; a percent sign added to it later would need no doubling,
    // as it would with printf.
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (version) {
    std::printf("vornpack %s\n", vorn::cli::kVersion);
    return 0;
  }
  try {
    // The reports below are made from the result, after packing has finished. If pack throws, none
    // of them is printed and the handler at the end gives the one message. Warnings go to stderr
    // and the summary to stdout, so a script can read the summary by itself.
    const auto result = vorn::vornpack::pack(options);
    // The text is passed as an argument, not as the format, because a warning may contain a
    // percent sign.
    for (const auto& w : result.warnings) std::fprintf(stderr, "vornpack: %s\n", w.c_str());
    // Said at packing time: an update would otherwise leave them out without
    // a word, and "0 still missing" would look like success.
    for (const auto& [name, why] : result.neverDelivered)
      std::fprintf(stderr, "vornpack: warning: %s is never delivered: %s\n", printable(name).c_str(), why.c_str());
    // Closes the single warnings with a total, for example "3 of 120 assets never reach a device".
    // Such assets do not make the run fail: the status is still 0.
    if (!result.neverDelivered.empty())
      std::fprintf(stderr, "vornpack: warning: %zu of %zu assets never reach a device\n", result.neverDelivered.size(),
                   result.assets.size());
    // Summed in 64 bits, so a tree of more than 4 GiB is counted correctly where size_t has 32
    // bits. The sum covers the sizes recorded for the assets, not the map or the level lists as
    // files.
    std::uint64_t bytes = 0;
    for (const auto& asset : result.assets) bytes += asset.size;
    // std::uint64_t is unsigned long on some platforms and unsigned long long on others; the cast
    // makes the argument fit %llu on both.
    std::printf("vornpack: %zu assets, %llu bytes, version %s, in %s\n", result.assets.size(),
                static_cast<unsigned long long>(bytes), result.version.c_str(), result.folder.string().c_str());
    for (const auto& name : result.signedModules)
      std::printf("vornpack: signed %s as %s.sig\n", name.c_str(), name.c_str());
    // Gives the size of each list, which shows at once when a pattern in the levels file selected
    // far more or fewer assets than expected.
    for (const auto& [level, names] : result.levels)
      std::printf("vornpack: rewriterMobile_%d.js names %zu assets\n", level, names.size());
    return 0;
  } catch (const std::exception& e) {
    // Catches anything derived from std::exception, which includes LevelsFileError, so a fault in
    // the levels file ends as one line on stderr rather than as an abort.
    std::fprintf(stderr, "vornpack: %s\n", e.what());
    return 1;
  }
}

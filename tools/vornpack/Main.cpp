// vornpack --assets DIR --out DIR [--version LABEL] [--levels FILE] [--server-path NAME] [--clean]
//          [--sign-key FILE]
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "LevelsFile.h"
#include "Pack.h"

namespace {

const char* kUsage =
    "usage: vornpack --assets DIR --out DIR [--version LABEL] [--levels FILE]\n"
    "                [--server-path NAME] [--clean] [--sign-key FILE]\n"
    "\n"
    "Turns an asset tree into a content folder that vornzone-devserver serves.\n"
    "The logical name of an asset is its path below DIR (\"lib/graphics/gui/swf/blocks.swf\",\n"
    "\"locale.js\"); files and folders whose names begin with '.' and symbolic links\n"
    "are left out.\n"
    "\n"
    "  --assets DIR        the asset tree\n"
    "  --out DIR           the content folder (the server's web root); created if missing\n"
    "  --version LABEL     the version label written to version.xml (letters, digits,\n"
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
    "The output depends only on the input: packing the same tree twice gives the same\n"
    "bytes.\n";

}  // namespace

int main(int argc, char** argv) {
  vorn::vornpack::PackOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* name) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "vornpack: %s needs a value\n", name);
        std::exit(64);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--assets") {
      options.assets = value("--assets");
    } else if (a == "--out") {
      options.out = value("--out");
    } else if (a == "--version") {
      options.version = value("--version");
    } else if (a == "--levels") {
      options.levels = value("--levels");
    } else if (a == "--server-path") {
      options.serverFolder = value("--server-path");
      // "/vorn/" as the configuration writes it means the folder vorn.
      while (!options.serverFolder.empty() && options.serverFolder.front() == '/') options.serverFolder.erase(0, 1);
      while (!options.serverFolder.empty() && options.serverFolder.back() == '/') options.serverFolder.pop_back();
    } else if (a == "--clean") {
      options.clean = true;
    } else if (a == "--sign-key") {
      options.signKey = value("--sign-key");
    } else {
      std::fprintf(stderr, "vornpack: unknown argument '%s'\n\n%s", a.c_str(), kUsage);
      return 64;
    }
  }
  if (options.assets.empty() || options.out.empty()) {
    std::fprintf(stderr, "vornpack: --assets and --out are both needed\n\n%s", kUsage);
    return 64;
  }
  try {
    const auto result = vorn::vornpack::pack(options);
    for (const auto& w : result.warnings) std::fprintf(stderr, "vornpack: %s\n", w.c_str());
    std::uint64_t bytes = 0;
    for (const auto& asset : result.assets) bytes += asset.size;
    std::printf("vornpack: %zu assets, %llu bytes, version %s, in %s\n", result.assets.size(),
                static_cast<unsigned long long>(bytes), result.version.c_str(), result.folder.string().c_str());
    for (const auto& name : result.signedModules)
      std::printf("vornpack: signed %s as %s.sig\n", name.c_str(), name.c_str());
    for (const auto& [level, names] : result.levels)
      std::printf("vornpack: rewriterMobile_%d.js names %zu assets\n", level, names.size());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vornpack: %s\n", e.what());
    return 1;
  }
}

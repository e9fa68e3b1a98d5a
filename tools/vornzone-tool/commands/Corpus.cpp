// vornzone-tool corpus: writes an asset tree of made-up resources for
// benchmarks and tests, to be packed with vornpack. The same arguments give
// the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../ToolCommand.h"

namespace {

namespace fs = std::filesystem;

const char* kHelp =
    "usage: vornzone-tool corpus --out DIR --files N (--total BYTES | --min BYTES --max BYTES)\n"
    "                            [--seed N]\n"
    "\n"
    "Writes N files of pseudo-random (incompressible) bytes below DIR, under the\n"
    "folders the launcher's Android lists download from level 5 on\n"
    "(lib/graphics/gui/swf, lib/sounds, lib/graphics/icons,\n"
    "lib/graphics/gfx/low/characters), plus the game module VornMobileClasses.swf.\n"
    "\n"
    "  --total BYTES       sizes spread like game resources (log-normal: many small\n"
    "                      pictures, some bundles, a few large files up to 8 MB),\n"
    "                      scaled to about BYTES in all\n"
    "  --min/--max BYTES   sizes uniformly from min to max\n"
    "  --seed N            the random seed (default 1)\n"
    "\n"
    "Sizes may carry a K or M suffix (1024, 1048576).";

// "4K" loses its suffix and gives 4 * 1024 = 4096; a bare "K" leaves no digits and is refused. The
// test for a leading minus is needed because stoull accepts "-1" and wraps it to a huge value.
std::uint64_t size(const std::string& text, const char* what) {
  if (text.empty()) throw std::invalid_argument(std::string(what) + " needs a value");
  std::uint64_t mult = 1;
  std::string digits = text;
  if (digits.back() == 'K' || digits.back() == 'k') mult = 1024, digits.pop_back();
  else if (digits.back() == 'M' || digits.back() == 'm') mult = 1024 * 1024, digits.pop_back();
  std::size_t used = 0;
  unsigned long long v = 0;
  try {
    v = std::stoull(digits, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (digits.empty() || used != digits.size() || digits[0] == '-')
    throw std::invalid_argument(std::string(what) + " needs a whole number, not '" + text + "'");
  return v * mult;
}

// Fills the file from a xorshift generator, 64 KiB at a time, so memory use does not grow with n.
// The content follows from seed alone.
void writeRandom(const fs::path& p, std::uint64_t n, std::uint64_t seed) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  if (!out) throw std::runtime_error("cannot write " + p.string());
  std::vector<std::uint64_t> block(8192);
  // Adding 1 gives seed 0 a state other than zero; from zero the shifts below would produce
  // nothing but zeros.
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  while (n > 0) {
    for (auto& w : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    // Cuts the last block to what is left: 70000 bytes are written as 65536 and then 4464.
    auto k = static_cast<std::size_t>(std::min<std::uint64_t>(n, block.size() * 8));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(k));
    n -= k;
  }
}

int run(const std::vector<std::string>& argv) {
  std::string out, filesText, totalText, minText, maxText, seedText = "1";
  vorn::cli::OptionParser()
      .value("--out", out)
      .value("--files", filesText)
      .value("--total", totalText)
      .value("--min", minText)
      .value("--max", maxText)
      .value("--seed", seedText)
      .parse(argv);
  // The seed is read like a size, so "2K" means seed 2048.
  std::uint64_t seed = size(seedText, "--seed");
  if (out.empty()) throw std::invalid_argument("--out DIR is needed");
  std::uint64_t files = size(filesText, "--files");
  if (files == 0) throw std::invalid_argument("--files needs at least 1");
  bool spread = !totalText.empty();
  // The two sides are equal when both forms are given or neither is. With just one of --min and
  // --max the test passes, and size() then rejects the empty one.
  if (spread == (!minText.empty() || !maxText.empty()))
    throw std::invalid_argument("give either --total or --min and --max");

  std::mt19937_64 rng(seed);
  std::vector<std::uint64_t> sizes(files);
  if (spread) {
    const std::uint64_t total = size(totalText, "--total");
    const double cap = 8.0 * 1024 * 1024;
    std::lognormal_distribution<double> d(std::log(12000.0), 1.6);
    std::vector<double> raw(files);
    double sum = 0;
    // Each draw is capped before it enters the sum, so one extreme value cannot shrink all the
    // other files through the scale.
    for (auto& r : raw) sum += (r = std::min(d(rng), cap));
    // The clamp to 64 bytes and 8 MB comes after scaling, so the sum only approximates the total:
    // 1000 files with a total of 10K still take at least 64000 bytes.
    double scale = static_cast<double>(total) / sum;
    for (std::size_t i = 0; i < files; ++i)
      sizes[i] = static_cast<std::uint64_t>(std::clamp(raw[i] * scale, 64.0, cap));
  } else {
    // Both ends are included, so equal bounds give files of one size.
    std::uint64_t lo = size(minText, "--min"), hi = size(maxText, "--max");
    if (lo == 0 || hi < lo) throw std::invalid_argument("--min must be at least 1 and at most --max");
    std::uniform_int_distribution<std::uint64_t> d(lo, hi);
    for (auto& s : sizes) s = d(rng);
  }

  static const char* kFolders[] = {"lib/graphics/gui/swf/", "lib/sounds/", "lib/graphics/icons/",
                                   "lib/graphics/gfx/low/characters/"};
  static const char* kExt[] = {".swf", ".mp3", ".png", ".arp"};
  std::uint64_t bytes = 0;
  for (std::uint64_t i = 0; i < files; ++i) {
    // The same index picks folder and extension, which keeps them matched: file 5 is
    // lib/sounds/set5/item5.mp3, and file 40 is lib/graphics/gui/swf/set3/item40.swf. The running
    // number keeps the names distinct.
    std::size_t kind = i % 4;
    std::string name = i == 0 ? "VornMobileClasses.swf"
                              : std::string(kFolders[kind]) + "set" + std::to_string(i % 37) + "/item" +
                                    std::to_string(i) + kExt[kind];
    // Every file gets its own seed, so files of equal size still differ; with seed 1, file 2 uses
    // 1000005.
    writeRandom(fs::path(out) / name, sizes[i], seed * 1000003 + i);
    bytes += sizes[i];
  }
  std::printf("corpus: %llu files, %llu bytes, largest %llu, in %s\n", static_cast<unsigned long long>(files),
              static_cast<unsigned long long>(bytes),
              static_cast<unsigned long long>(*std::max_element(sizes.begin(), sizes.end())), out.c_str());
  return 0;
}

vorn::tool::ToolCommandRegistrar reg({"corpus", "writes an asset tree of made-up resources for benchmarks", kHelp, run});

}  // namespace

// Arbitrary bytes as store files. The first byte picks the files: the rest
// as a snapshot, as a journal, or split in two (the next two bytes give the
// snapshot's length); with the split, every fourth input also goes through
// the real opener on disk, which must open what the loader recovered, accept
// a change, flush and reopen with that change on top.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/log/DebugConsole.h"
#include "platform/store/LocalStore.h"
#include "platform/store/StoreImage.h"

namespace {

namespace fs = std::filesystem;
using vorn::platform::LocalStore;
using vorn::platform::StoreImage;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void writeBytes(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Byte-exact equality (NaN is a value like any other here).
bool same(const nlohmann::json& a, const nlohmann::json& b) {
  return nlohmann::json::to_cbor(a) == nlohmann::json::to_cbor(b);
}

nlohmann::json asJson(const StoreImage& img) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [k, v] : img.data) out[k] = v;
  return out;
}

void throughTheOpener(std::string_view snapshot, std::string_view journal, const nlohmann::json& expected) {
  static const fs::path dir = fs::temp_directory_path() / ("vorn-fuzz-store-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  writeBytes(dir / "vornzone.snapshot", snapshot);
  writeBytes(dir / "vornzone.journal", journal);
  LocalStore::closeAll();
  LocalStore::setDirectory(dir);
  auto store = LocalStore::open("vornzone");
  check(same(store->snapshot(), expected));
  store->set("fuzz", "added");
  store->flush();
  LocalStore::closeAll();
  nlohmann::json after = expected;
  after["fuzz"] = "added";
  check(same(LocalStore::open("vornzone")->snapshot(), after));
  LocalStore::closeAll();
  fs::remove_all(dir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool quiet = [] {
    vorn::platform::DebugConsole::setStderrEnabled(false);
    return true;
  }();
  (void)quiet;
  if (size < 1) return 0;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const unsigned mode = static_cast<unsigned char>(in[0]);
  in.remove_prefix(1);
  std::string_view snapshot, journal;
  const std::string_view *snap = nullptr, *jour = nullptr;
  switch (mode % 3) {
    case 0:
      snapshot = in;
      snap = &snapshot;
      break;
    case 1:
      journal = in;
      jour = &journal;
      break;
    default: {
      if (in.size() < 2) return 0;
      std::size_t split = static_cast<unsigned char>(in[0]) | (static_cast<std::size_t>(static_cast<unsigned char>(in[1])) << 8);
      in.remove_prefix(2);
      split = std::min(split, in.size());
      snapshot = in.substr(0, split);
      journal = in.substr(split);
      snap = &snapshot;
      jour = &journal;
      break;
    }
  }
  StoreImage img = StoreImage::load(snap, jour);
  check(img.journalEnd <= journal.size());
  // Loading is a function of the bytes alone.
  check(same(asJson(StoreImage::load(snap, jour)), asJson(img)));
  if (mode % 3 == 2 && (mode / 3) % 4 == 0) throughTheOpener(snapshot, journal, asJson(img));
  return 0;
}

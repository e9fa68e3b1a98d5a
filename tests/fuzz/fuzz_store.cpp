// Arbitrary bytes as store files. The first byte m picks the files: the rest
// as a snapshot (m % 3 == 0), as a journal (1), or split in two (2; the next
// three bytes give the snapshot's length). With (m / 3) odd each file is first
// framed here, as chunks of a two-byte length and a body, so that mutations
// reach the record decoders behind the checksums. With the split and
// (m / 6) % 4 == 0 the files also go through the real opener on disk, which
// must open what the loader recovered, accept a change, flush and reopen with
// that change on top.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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

// Chunks of [u16 length][body] as framed records.
std::string framed(std::string_view chunks) {
  std::string out;
  while (chunks.size() >= 2) {
    std::size_t n = static_cast<unsigned char>(chunks[0]) | (static_cast<std::size_t>(static_cast<unsigned char>(chunks[1])) << 8);
    chunks.remove_prefix(2);
    n = std::min(n, chunks.size());
    vorn::platform::StoreCodec::frame(out, chunks.substr(0, n));
    chunks.remove_prefix(n);
  }
  return out;
}

void writeBytes(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Byte-exact equality (NaN is a value like any other here).
bool same(const nlohmann::json& a, const nlohmann::json& b) {
  return nlohmann::json::to_cbor(a) == nlohmann::json::to_cbor(b);
}

nlohmann::json asJson(const StoreImage& img) { return img.content(); }

// The folder once per process, in memory where the machine has /dev/shm:
// opening, flushing and reopening then cost no disk and no set-up per run.
const fs::path& storeFolder() {
  static const fs::path dir = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("vorn-fuzz-store-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(d, ec);
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

void throughTheOpener(std::string_view snapshot, std::string_view journal, const nlohmann::json& expected) {
  const fs::path& dir = storeFolder();
  // What the last run left: copies of damaged files, the lock, temporaries.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove(e.path(), ec);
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
      if (in.size() < 3) return 0;
      std::size_t split = 0;
      for (int i = 2; i >= 0; --i) split = (split << 8) | static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
      in.remove_prefix(3);
      split = std::min(split, in.size());
      snapshot = in.substr(0, split);
      journal = in.substr(split);
      snap = &snapshot;
      jour = &journal;
      break;
    }
  }
  std::string framedSnapshot, framedJournal;
  if ((mode / 3) % 2 == 1) {
    framedSnapshot = framed(snapshot);
    framedJournal = framed(journal);
    snapshot = framedSnapshot;
    journal = framedJournal;
  }
  StoreImage img = StoreImage::load(snap, jour);
  check(img.journalEnd <= journal.size());
  // Loading is a function of the bytes alone, whether the objects are
  // copied or kept where they lie in the snapshot's bytes (which the owner
  // then keeps: the copy read here goes before the image is looked at).
  check(same(asJson(StoreImage::load(snap, jour)), asJson(img)));
  if (snap) {
    auto owned = std::make_shared<const std::string>(*snap);
    const std::string_view ownedView(*owned);
    StoreImage kept = StoreImage::load(&ownedView, jour, owned);
    owned.reset();
    check(same(asJson(kept), asJson(img)));
  }
  if (mode % 3 == 2 && (mode / 6) % 4 == 0) throughTheOpener(snapshot, journal, asJson(img));
  return 0;
}

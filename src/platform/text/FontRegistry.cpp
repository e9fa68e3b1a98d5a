/*
 * Keeps one process-wide list of font faces and finds them by family and style. Registering a
 * family and style already present swaps the new face into the same slot, while the old object
 * moves to a retired list so that pointers handed out by find stay valid. Each change to the list
 * raises the generation number.
 */
#include "platform/text/FontRegistry.h"

#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>


namespace vorn::platform {

FontRegistry& FontRegistry::instance() {
  static FontRegistry* r = new FontRegistry();  // lives to the process's end, like Cairo's caches
  return *r;
}

void FontRegistry::registerFace(const std::string& family, std::vector<std::uint8_t> bytes, bool bold,
                                bool italic) {
  // Built before the list is touched, so a constructor that throws leaves the registry as it was.
  auto face = std::make_unique<FontFace>(family, std::move(bytes), bold, italic);
  for (auto& f : faces_)
    if (f->family() == family && f->bold() == bold && f->italic() == italic) {
      retired_.push_back(std::move(f));
      f = std::move(face);
      ++generation_;
      return;
    }
  faces_.push_back(std::move(face));
  ++generation_;
}

void FontRegistry::registerFile(const std::string& family, const std::string& path, bool bold, bool italic) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::invalid_argument("cannot read font file " + path);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  registerFace(family, std::move(bytes), bold, italic);
}

bool FontRegistry::hasFamily(const std::string& family) const {
  for (const auto& f : faces_)
    if (f->family() == family) return true;
  return false;
}

const FontFace* FontRegistry::find(const std::string& family, bool bold, bool italic) const {
  const FontFace* best = nullptr;
  // Starting below 0 lets a face that matches neither weight nor slant (score 0) still be chosen.
  // Null therefore means the family has no face.
  int bestScore = -1;
  for (const auto& f : faces_) {
    if (f->family() != family) continue;
    // Weight matters more than slant.
    int score = (f->bold() == bold ? 2 : 0) + (f->italic() == italic ? 1 : 0);
    if (score > bestScore) {
      best = f.get();
      bestScore = score;
    }
  }
  return best;
}

std::vector<std::string> FontRegistry::families() const {
  std::set<std::string> s;
  for (const auto& f : faces_) s.insert(f->family());
  return {s.begin(), s.end()};
}

void FontRegistry::resetForTesting() {
  for (auto& f : faces_) retired_.push_back(std::move(f));
  faces_.clear();
  ++generation_;
}

}  // namespace vorn::platform

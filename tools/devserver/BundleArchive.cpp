/*
 * Produces the bytes of a tar archive, or of a junk body, on demand. BundleArchive::read drives a
 * small state machine: Header opens the next usable entry, Content copies its file, Padding fills
 * up the last block and Trailer ends the archive. Headers and zero fill pass through pending_,
 * which is emptied before the phase moves on, while file content goes straight into the caller's
 * buffer. An object serves a single pass, since nothing rewinds it.
 */
#include "BundleArchive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vorn::devserver {

namespace {

// Fills the digits from the right, so 0644 in a field of 8 becomes "0000644" and a NUL. Higher
// digits that do not fit are dropped, so the value must fit in width - 1 octal digits.
void putOctal(std::string& block, std::size_t offset, std::size_t width, std::uint64_t value) {
  // width - 1 digits and a NUL, the way GNU tar writes numeric fields.
  std::string digits(width - 1, '0');
  for (std::size_t i = width - 1; i-- > 0 && value;) {
    digits[i] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  }
  std::memcpy(block.data() + offset, digits.data(), digits.size());
  block[offset + width - 1] = '\0';
}

void putText(std::string& block, std::size_t offset, std::string_view text) {
  std::memcpy(block.data() + offset, text.data(), text.size());
}

}  // namespace

std::string BundleArchive::header(const std::string& name, std::uint64_t size, std::int64_t mtime) {
  std::string h(512, '\0');
  putText(h, 0, std::string_view(name).substr(0, NAME_FIELD));
  putOctal(h, 100, 8, 0644);
  putOctal(h, 108, 8, 0);
  putOctal(h, 116, 8, 0);
  putOctal(h, 124, 12, size);
  // A negative time would turn into a huge unsigned number, so it is raised to zero first.
  putOctal(h, 136, 12, static_cast<std::uint64_t>(std::max<std::int64_t>(mtime, 0)));
  h[156] = '0';
  // The literal is split because "\000" would be read as one octal escape, and the length is given
  // because the text contains a NUL.
  putText(h, 257, std::string_view("ustar\0" "00", 8));
  putText(h, 265, "vorn");
  putText(h, 297, "vorn");
  // The checksum is summed with its own field read as spaces.
  std::memset(h.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  putOctal(h, 148, 7, sum);
  h[155] = ' ';
  return h;
}

BundleArchive::BundleArchive(std::vector<Entry> entries, Log log)
    : entries_(std::move(entries)), log_(std::move(log)) {}

BundleArchive::~BundleArchive() {
  if (file_) std::fclose(file_);
}

// Opens the next entry that can be sent and queues its header; false when
// none is left. An entry whose file cannot be opened now is left out rather
// than sent with a size its content would not match.
bool BundleArchive::openNext() {
  while (index_ < entries_.size()) {
    // The index moves on before the checks, so a skipped entry is not tried again and the open one
    // is entries_[index_ - 1].
    const Entry& e = entries_[index_++];
    std::FILE* f = std::fopen(e.file.c_str(), "rb");
    if (!f) {
      log_("bundle: skipped " + e.name + ": cannot open " + e.file.string() + ": " + std::strerror(errno));
      continue;
    }
    struct stat st {};
    // Asking the open descriptor ties the size to the file that will be read, even if the path is
    // replaced meanwhile.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
      std::fclose(f);
      log_("bundle: skipped " + e.name + ": not a regular file");
      continue;
    }
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > MAX_ENTRY_SIZE) {
      std::fclose(f);
      log_("bundle: skipped " + e.name + ": " + std::to_string(size) + " bytes is more than an entry may hold");
      continue;
    }
    file_ = f;
    size_ = remaining_ = size;
    pending_ = header(e.name, size, st.st_mtime);
    pendingOffset_ = 0;
    ++written_;
    return true;
  }
  return false;
}

std::size_t BundleArchive::read(char* out, std::size_t max) {
  std::size_t n = 0;
  while (n < max && phase_ != Phase::Done) {
    if (pendingOffset_ < pending_.size()) {
      std::size_t k = std::min(max - n, pending_.size() - pendingOffset_);
      std::memcpy(out + n, pending_.data() + pendingOffset_, k);
      pendingOffset_ += k;
      n += k;
      continue;
    }
    switch (phase_) {
      case Phase::Header:
        if (openNext()) {
          phase_ = Phase::Content;
        } else {
          // Two zero blocks close the archive.
          pending_.assign(1024, '\0');
          pendingOffset_ = 0;
          phase_ = Phase::Trailer;
        }
        break;
      case Phase::Content: {
        if (remaining_ == 0) {
          std::fclose(file_);
          file_ = nullptr;
          // A size of 700 leaves 188 bytes in the last block, so 324 zeros follow; the outer
          // modulo turns 512 into 0 when the size is already a multiple.
          pending_.assign((512 - size_ % 512) % 512, '\0');
          pendingOffset_ = 0;
          phase_ = Phase::Padding;
          break;
        }
        // Never asks for more than the header announced, so bytes appended to the file since then
        // are not sent.
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(max - n, remaining_));
        std::size_t got = std::fread(out + n, 1, want, file_);
        if (got < want && (std::feof(file_) || std::ferror(file_))) {
          // The file shrank after its header went out: the header's size is
          // binding, so the rest is sent as zeros.
          log_("bundle: " + entries_[index_ - 1].name + " ended early; the rest is sent as zeros");
          std::memset(out + n + got, 0, want - got);
          got = want;
          // Moving to the end keeps a later piece from resuming with file content after zeros have
          // taken its place.
          std::clearerr(file_);
          std::fseek(file_, 0, SEEK_END);
        }
        remaining_ -= got;
        n += got;
        break;
      }
      case Phase::Padding:
        phase_ = Phase::Header;
        break;
      case Phase::Trailer:
        phase_ = Phase::Done;
        break;
      case Phase::Done:
        break;
    }
  }
  return n;
}

GarbageBody::GarbageBody(std::size_t total)
    : page_("<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1>"
            "<p>The bundle service is not available.</p></body></html>\n"),
      total_(total) {}

std::size_t GarbageBody::read(char* out, std::size_t max) {
  std::size_t n = 0;
  while (n < max && sent_ < total_) {
    // Picks up inside the page where the previous call stopped, so the buffer size does not change
    // the bytes.
    std::size_t at = sent_ % page_.size();
    std::size_t k = std::min({max - n, page_.size() - at, total_ - sent_});
    std::memcpy(out + n, page_.data() + at, k);
    n += k;
    sent_ += k;
  }
  return n;
}

}  // namespace vorn::devserver

#pragma once
// The bundle body: a ustar archive built while it is sent. Only one entry's
// file is open at a time and bytes are produced piece by piece into the
// caller's buffer, so a bundle of any size costs one buffer of memory.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vorn::devserver {

// What a response body is read from, piece by piece.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // Fills up to max bytes of out; 0 only at the end of the body.
  virtual std::size_t read(char* out, std::size_t max) = 0;
};

class BundleArchive : public BodySource {
 public:
  struct Entry {
    std::string name;  // the entry name (a logical name), at most 100 bytes
    std::filesystem::path file;
  };
  using Log = std::function<void(const std::string&)>;

  static constexpr std::size_t NAME_FIELD = 100;
  // The largest entry the launcher's reader takes: its size field is read
  // as a signed 32-bit number.
  static constexpr std::uint64_t MAX_ENTRY_SIZE = 0x7fffffffu;

  BundleArchive(std::vector<Entry> entries, Log log);
  ~BundleArchive() override;

  std::size_t read(char* out, std::size_t max) override;

  std::size_t entriesWritten() const { return written_; }

  // One 512-byte ustar header for a regular file.
  static std::string header(const std::string& name, std::uint64_t size, std::int64_t mtime);

 private:
  enum class Phase { Header, Content, Padding, Trailer, Done };
  bool openNext();

  std::vector<Entry> entries_;
  Log log_;
  std::size_t index_ = 0;
  std::size_t written_ = 0;
  Phase phase_ = Phase::Header;
  std::string pending_;  // header or zero bytes not yet handed out
  std::size_t pendingOffset_ = 0;
  std::FILE* file_ = nullptr;
  std::uint64_t remaining_ = 0;  // content bytes of the open entry still to send
  std::uint64_t size_ = 0;
};

// A body that is plainly not a tar archive: an HTML error page, repeated.
class GarbageBody : public BodySource {
 public:
  explicit GarbageBody(std::size_t total = 16 * 1024);
  std::size_t read(char* out, std::size_t max) override;

 private:
  std::string page_;
  std::size_t total_;
  std::size_t sent_ = 0;
};

}  // namespace vorn::devserver

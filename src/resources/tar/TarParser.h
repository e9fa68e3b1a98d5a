#pragma once
// Reads tar archives as far as the launcher needs them: each entry's name
// (the 100-byte name field) and its size (the octal size field), then the
// content, padded to the next 512-byte boundary. Checksums, type flags and
// the ustar name prefix are not looked at; an entry of size 0 (a directory,
// a link) carries nothing to store and is not listed. The first block whose
// name field is empty ends the archive.
//
// read() parses an archive that is already complete in the source; the
// streaming parser derives from this class and reuses the header reader.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/events/EventDispatcher.h"
#include "platform/values/ByteSource.h"
#include "resources/tar/TarFile.h"

namespace vorn::resources {

class TarParser : public platform::EventDispatcher {
 public:
  static constexpr std::size_t NAME_LENGTH = 100;
  static constexpr std::size_t SIZE_FIELD_LENGTH = 12;

  explicit TarParser(std::shared_ptr<platform::ByteSource> bytes);
  ~TarParser() override;

  // Whole-archive read: fills files() in archive order and sends no events.
  // A source that ends before the end-of-archive block fails with its
  // EndOfDataError; files() then holds the entries read up to that point.
  virtual void read();

  const std::vector<std::shared_ptr<TarFile>>& files() const { return files_; }

 protected:
  // The header fields the parsers use, read without allocating: the name is
  // decoded only for entries that are kept.
  struct Header {
    std::array<std::uint8_t, NAME_LENGTH> name{};
    bool end = false;  // empty name: end of archive (only the name was taken)
    std::uint32_t size = 0;
  };
  // Takes one header block (512 bytes; 100 when it ends the archive).
  void readHeader(Header& header);
  static std::shared_ptr<TarFile> makeFile(const Header& header);

  // The header as an entry, or null at the end of the archive.
  std::shared_ptr<TarFile> readFileHeader();
  // Zero bytes after size bytes of content up to the next 512 boundary.
  static std::uint32_t getPad(std::uint32_t size);
  void skipBytes(std::size_t size);
  // Octal text of `size` bytes: NUL ends it, spaces are skipped, any other
  // non-octal byte makes the whole value 0. The value is a 32-bit signed
  // number that wraps the way the runtime's int arithmetic does.
  std::int32_t parseOctal(std::size_t size = 8);

  std::shared_ptr<platform::ByteSource> bytes_;

 private:
  std::vector<std::shared_ptr<TarFile>> files_;
};

}  // namespace vorn::resources

#pragma once
// A readable source of bytes: tells how many bytes can be taken now and lets
// the reader take them. ByteArray (all bytes in memory), ChunkQueue (bytes
// appended piece by piece) and URLStream (bytes as they arrive) implement it;
// parsers read through it.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vorn::platform {

class ByteArray;

// Reading past the available bytes. The message is the runtime's standard one.
class EndOfDataError : public std::runtime_error {
 public:
  EndOfDataError() : std::runtime_error("Error #2030: End of file was encountered.") {}
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t bytesAvailable() const = 0;
  // Takes length bytes (0: all available) into target at offset, growing it.
  virtual void readBytes(ByteArray& target, std::size_t offset = 0, std::size_t length = 0) = 0;
  // Takes length bytes into raw memory.
  virtual void readRaw(std::uint8_t* out, std::size_t length) = 0;
  virtual std::int8_t readByte();
  virtual std::uint8_t readUnsignedByte();
  // Takes length bytes and decodes them as UTF-8 (invalid sequences become
  // U+FFFD); the text ends at the first NUL byte.
  virtual std::string readUTFBytes(std::size_t length);
  // Takes and discards length bytes.
  virtual void skip(std::size_t length);
  // The reader will not read again before length bytes are available, and
  // then reads them from the front. A source that holds its producer back
  // when unread bytes pile up (URLStream) lets at least that many in; one
  // that keeps its bytes in pieces may gather them for that read. Reading
  // ends what was said.
  virtual void awaiting(std::size_t length) { (void)length; }
};

}  // namespace vorn::platform

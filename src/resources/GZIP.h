#pragma once
// gzip members (a small header around raw DEFLATE data): recognising one by
// its magic and unpacking it. The trailer's CRC32 and length and the header
// CRC are read but not verified, so damaged content that still inflates is
// accepted.

#include <stdexcept>

#include "core/DownloadLimits.h"
#include "platform/values/ByteArray.h"

namespace vorn::resources {

// Every decompression failure: the runtime's error 2058 and its text.
class GZIPError : public std::runtime_error {
 public:
  static constexpr int ERROR_ID = 2058;
  static constexpr const char* MESSAGE = "Error #2058: There was an error decompressing the data.";
  GZIPError() : std::runtime_error(MESSAGE) {}
  int errorID() const { return ERROR_ID; }
};

class GZIP {
 public:
  // Moves to position 0 and reads the magic: the second byte only when the
  // first is 31. A buffer too short for that (empty, or the single byte 31)
  // fails with EndOfDataError.
  static bool check(platform::ByteArray& bytes);
  // The inflated content of the single member the buffer holds, at position 0.
  // Throws GZIPError on a wrong magic or method, a reserved flag, a header cut
  // short, data that does not inflate, or content of more than maxOutput
  // bytes (the trailer's length is the server's word, so it bounds nothing).
  static platform::ByteArray decompress(platform::ByteArray& bytes,
                                        std::size_t maxOutput = core::DownloadLimits{}.entryCap);

  static constexpr std::uint8_t FTEXT = 1 << 0;
  static constexpr std::uint8_t FHCRC = 1 << 1;
  static constexpr std::uint8_t FEXTRA = 1 << 2;
  static constexpr std::uint8_t FNAME = 1 << 3;
  static constexpr std::uint8_t FCOMMENT = 1 << 4;
  static constexpr std::uint8_t RESERVED = 0xE0;
};

}  // namespace vorn::resources

#pragma once
// Raw DEFLATE (RFC 1951) inflation of a whole buffer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace vorn::platform {

class InflateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct InflateResult {
  std::vector<std::uint8_t> bytes;
  std::size_t consumed = 0;  // input bytes that made up the deflate stream
};

// Throws InflateError on a corrupt or truncated stream, or when the output
// would exceed maxOutput. sizeHint (for example a gzip trailer's length) lets
// the common case decode in one pass.
InflateResult inflateRaw(std::span<const std::uint8_t> input, std::size_t sizeHint = 0,
                         std::size_t maxOutput = std::size_t(1) << 31);

// The two engines, kept callable for the benchmark that chose between them.
InflateResult inflateRawZlib(std::span<const std::uint8_t> input, std::size_t sizeHint, std::size_t maxOutput);
InflateResult inflateRawLibdeflate(std::span<const std::uint8_t> input, std::size_t sizeHint, std::size_t maxOutput);

}  // namespace vorn::platform

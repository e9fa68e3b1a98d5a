/*
 * Inflates a whole raw DEFLATE buffer into a vector with either of two engines, inflateRaw going
 * to libdeflate. Both start from a guessed output size, capped at maxOutput, and double it when it
 * proves too small. libdeflate starts over after each growth, while zlib carries on where it
 * stopped.
 */
#include "platform/values/Inflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>
#include <string>

namespace vorn::platform {

InflateResult inflateRaw(std::span<const std::uint8_t> input, std::size_t sizeHint, std::size_t maxOutput) {
  // bench/inflate_bench on JSON maps: libdeflate is about 1.9x zlib when the
  // output size is known (gzip trailers give it) and 1.3x when not, so it is
  // the engine; zlib stays for the benchmark's comparison.
  return inflateRawLibdeflate(input, sizeHint, maxOutput);
}

InflateResult inflateRawLibdeflate(std::span<const std::uint8_t> input, std::size_t sizeHint,
                                   std::size_t maxOutput) {
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!d) throw InflateError("inflate: out of memory");
  // Without a hint, 10000 input bytes start with room for 40000, then 80000; inputs under 1024
  // bytes start at 4096.
  std::size_t cap = sizeHint ? sizeHint : std::max<std::size_t>(input.size() * 4, 4096);
  if (cap > maxOutput) cap = maxOutput;
  InflateResult r;
  for (;;) {
    r.bytes.resize(cap);
    std::size_t inUsed = 0, outUsed = 0;
    auto rc = libdeflate_deflate_decompress_ex(d.get(), input.data(), input.size(), r.bytes.data(), cap, &inUsed,
                                               &outUsed);
    if (rc == LIBDEFLATE_SUCCESS) {
      r.bytes.resize(outUsed);
      r.consumed = inUsed;
      return r;
    }
    if (rc == LIBDEFLATE_INSUFFICIENT_SPACE) {
      // Output of exactly maxOutput bytes still succeeds; only a failure at the full cap is an
      // error.
      if (cap >= maxOutput) throw InflateError("inflate: output exceeds " + std::to_string(maxOutput) + " bytes");
      cap = std::min(maxOutput, cap * 2);
      continue;
    }
    // libdeflate cannot tell a truncated stream from a corrupt one.
    throw InflateError("inflate: corrupt or truncated deflate stream");
  }
}

InflateResult inflateRawZlib(std::span<const std::uint8_t> input, std::size_t sizeHint, std::size_t maxOutput) {
  z_stream zs{};
  // Negative window bits select raw DEFLATE, with no zlib header or checksum. From here on every
  // exit must call inflateEnd, since z_stream frees nothing by itself.
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) throw InflateError("inflate: cannot initialise zlib");
  InflateResult r;
  // With an exact hint, the spare byte keeps the buffer from looking full before zlib has reported
  // the end of the stream, which would double it needlessly.
  std::size_t cap = sizeHint ? sizeHint + 1 : std::max<std::size_t>(input.size() * 4, 4096);
  r.bytes.resize(std::min(cap, maxOutput));
  zs.next_in = const_cast<Bytef*>(input.data());
  zs.avail_in = static_cast<uInt>(input.size());
  int rc = Z_OK;
  for (;;) {
    if (zs.total_out == r.bytes.size()) {
      if (r.bytes.size() >= maxOutput) {
        inflateEnd(&zs);
        throw InflateError("inflate: output exceeds " + std::to_string(maxOutput) + " bytes");
      }
      r.bytes.resize(std::min(maxOutput, r.bytes.size() * 2));
    }
    // Set again on each pass because resize may have moved the buffer; total_out is where the
    // output continues.
    zs.next_out = r.bytes.data() + zs.total_out;
    zs.avail_out = static_cast<uInt>(r.bytes.size() - zs.total_out);
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    // Z_BUF_ERROR means no progress was possible; with the input used up, the stream's end is
    // missing.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
      inflateEnd(&zs);
      throw InflateError("inflate: truncated deflate stream");
    }
    if (rc == Z_BUF_ERROR) continue;
    std::string msg = zs.msg ? zs.msg : "corrupt deflate stream";
    inflateEnd(&zs);
    throw InflateError("inflate: " + msg);
  }
  r.bytes.resize(zs.total_out);
  r.consumed = zs.total_in;
  inflateEnd(&zs);
  return r;
}

}  // namespace vorn::platform

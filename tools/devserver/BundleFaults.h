#pragma once
// The bundle route's fault modes, from the server's --fault values:
//
//   delay:MS      wait MS milliseconds before the response starts
//   drip:BPS      send the body at about BPS bytes per second
//   cut:N         send N body bytes, then end the response by closing the
//                 connection (no length, no chunking: the response completes
//                 normally, the archive is cut short)
//   stall:N       send N body bytes, then nothing, with the connection open
//                 until the client goes away
//   reset:N       send N body bytes, then reset the connection (RST)
//   garbage       send a body that is not a tar archive (an HTML page)
//   status:CODE   answer with that HTTP status and a short text
//
// delay and drip combine with each other and with one of the rest; at most
// one of cut, stall, reset and status may be given. Values the bundle route
// does not know belong to other routes and are passed over.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorn::devserver {

struct BundleFaults {
  enum class End { Complete, Cut, Stall, Reset };

  std::int64_t delayMs = 0;
  std::uint64_t dripBytesPerSecond = 0;  // 0: as fast as the socket takes it
  End end = End::Complete;
  std::uint64_t endAfter = 0;  // body bytes before cut, stall or reset
  bool garbage = false;
  int status = 0;  // 0: a normal answer

  // Throws std::invalid_argument naming the bad value.
  static BundleFaults parse(const std::vector<std::string>& values);
  std::string describe() const;
};

}  // namespace vorn::devserver

#pragma once
// Cuts a byte stream into lines ("\n", a "\r" before it dropped), with a
// bound: once more than maxLine bytes arrive without an end of line the
// reader stops for good (overflowed()), since a peer that sends that much is
// not speaking the protocol.

#include <cstddef>
#include <string>

namespace vorn::platform::desktop {

class LineReader {
 public:
  explicit LineReader(std::size_t maxLine) : maxLine_(maxLine) {}
  void push(const char* data, std::size_t size);
  // The next complete line, without its end; false when there is none.
  bool next(std::string& line);
  bool overflowed() const { return overflowed_; }

 private:
  std::size_t maxLine_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool overflowed_ = false;
};

}  // namespace vorn::platform::desktop

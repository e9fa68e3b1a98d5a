#include "platform/desktop/LineReader.h"

namespace vorn::platform::desktop {

void LineReader::push(const char* data, std::size_t size) {
  if (overflowed_) return;
  // Consumed lines are dropped before the buffer grows, so it holds at most
  // one partial line plus what just came.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(data, size);
  auto lastEnd = buffer_.rfind('\n');
  std::size_t partial = lastEnd == std::string::npos ? buffer_.size() : buffer_.size() - lastEnd - 1;
  if (partial > maxLine_) {
    overflowed_ = true;
    buffer_.clear();
  }
}

bool LineReader::next(std::string& line) {
  if (overflowed_) return false;
  auto end = buffer_.find('\n', start_);
  if (end == std::string::npos) return false;
  std::size_t len = end - start_;
  if (len > maxLine_) {
    overflowed_ = true;
    buffer_.clear();
    start_ = 0;
    return false;
  }
  if (len > 0 && buffer_[end - 1] == '\r') --len;
  line.assign(buffer_, start_, len);
  start_ = end + 1;
  return true;
}

}  // namespace vorn::platform::desktop

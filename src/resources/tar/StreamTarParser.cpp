#include "resources/tar/StreamTarParser.h"

#include <algorithm>
#include <utility>

#include "platform/loop/Loop.h"
#include "resources/tar/TarParserEvent.h"

namespace vorn::resources {

StreamTarParser::StreamTarParser(std::shared_ptr<platform::ByteSource> bytes, bool checkRecursive)
    : TarParser(std::move(bytes)), checkRecursive_(checkRecursive) {
  // Entering the header step is itself a step change and makes the first
  // attempt; with an empty source it finds nothing to do.
  run(true);
}

StreamTarParser::~StreamTarParser() = default;

void StreamTarParser::read() { run(false); }

void StreamTarParser::recursiveRead() { run(true); }

// The attempts a run makes: the first one, then one per step change. Each
// step ends with at most one follow-up attempt as its very last action, so
// looping here makes the same attempts in the same order as calling
// recursiveRead() from inside the step would, only without the nesting.
void StreamTarParser::run(bool throttleFirst) {
  bool throttled = throttleFirst;
  for (;;) {
    if (held_) {
      // The attempt waits for release(), which makes it; the throttle counts
      // it then.
      heldAttempt_ = true;
      return;
    }
    if (throttled && checkRecursive_) {
      if (++attempts_ > ATTEMPT_LIMIT) {
        attempts_ = 0;
        postpone();
        return;
      }
    }
    if (attempt() != Outcome::Again) return;
    throttled = true;
  }
}

StreamTarParser::Outcome StreamTarParser::attempt() {
  if (step_ == Step::Discard) {
    // Whatever has arrived goes, however little: waiting for the whole
    // claimed size is what would make the source hold it.
    if (bytes_->bytesAvailable() == 0) return Outcome::Idle;
    return runStep();
  }
  if (bytes_->bytesAvailable() < needed_) {
    // Said every time: the source forgets it once read from.
    bytes_->awaiting(needed_);
    return Outcome::Idle;
  }
  return runStep();
}

void StreamTarParser::hold() { held_ = true; }

void StreamTarParser::release() {
  if (!held_) return;
  held_ = false;
  if (std::exchange(heldAttempt_, false)) recursiveRead();
}

StreamTarParser::Outcome StreamTarParser::changeStep(Step next) {
  if (next == step_) return Outcome::Idle;
  step_ = next;
  return Outcome::Again;
}

StreamTarParser::Outcome StreamTarParser::runStep() {
  switch (step_) {
    case Step::Header: {
      Header h;
      readHeader(h);
      if (h.end) {
        needed_ = 0;
        return changeStep(Step::EndOfArchive);
      }
      if (h.size > 0) {
        current_ = makeFile(h);
        if (limit_ && h.size > limit_(*current_)) {
          auto refused = std::exchange(current_, nullptr);
          discardLeft_ = std::uint64_t(h.size) + getPad(h.size);
          needed_ = 0;
          TarParserEvent event(TarParserEvent::FILE_REFUSED, refused);
          if (!dispatchAlive(event)) return Outcome::Gone;
          return changeStep(Step::Discard);
        }
        needed_ = h.size;
        return changeStep(Step::Content);
      }
      // Nothing to store (a directory, a link): straight on to the next header.
      return Outcome::Again;
    }
    case Step::Content: {
      // All of the content is available: one read into the entry's own buffer.
      bytes_->readBytes(current_->data, 0, current_->size);
      if (auto pad = getPad(current_->size)) {
        needed_ = pad;
        return changeStep(Step::Padding);
      }
      needed_ = 0;
      return changeStep(Step::EndOfEntry);
    }
    case Step::Padding:
      skipBytes(needed_);
      needed_ = 0;
      return changeStep(Step::EndOfEntry);
    case Step::EndOfEntry: {
      TarParserEvent event(TarParserEvent::FILE_PARSED, current_);
      if (!dispatchAlive(event)) return Outcome::Gone;
      // The receiver owns the entry now; holding on to it would keep its
      // content in memory until the next entry is parsed.
      current_.reset();
      needed_ = BLOCK_SIZE;
      return changeStep(Step::Header);
    }
    case Step::Discard: {
      auto n = std::min<std::uint64_t>(discardLeft_, bytes_->bytesAvailable());
      skipBytes(static_cast<std::size_t>(n));
      discardLeft_ -= n;
      if (discardLeft_ > 0) return Outcome::Idle;
      needed_ = BLOCK_SIZE;
      return changeStep(Step::Header);
    }
    case Step::EndOfArchive: {
      skipBytes(bytes_->bytesAvailable());
      TarParserEvent event(TarParserEvent::ARCHIVE_PARSED);
      return dispatchAlive(event) ? Outcome::Idle : Outcome::Gone;
    }
  }
  return Outcome::Idle;
}

bool StreamTarParser::dispatchAlive(platform::Event& event) {
  auto alive = weak_.weak();
  dispatchEvent(event);
  return static_cast<bool>(alive);
}

void StreamTarParser::postpone() {
  ++postponed_;
  if (frameListener_.active()) return;
  frameListener_ = platform::Loop::current().frames().listen(platform::Event::ENTER_FRAME,
                                                             [this](platform::Event&) { onFrame(); });
}

void StreamTarParser::onFrame() {
  // Attempts postponed during these reads wait for the frame after this one.
  int n = postponed_;
  postponed_ = 0;
  frameListener_.reset();
  auto alive = weak_.weak();
  for (int i = 0; i < n && alive; ++i) read();
}

}  // namespace vorn::resources

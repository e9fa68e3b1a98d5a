#pragma once
// Parses a tar archive while it arrives. The owner creates the parser on the
// source before any byte is there and calls recursiveRead() each time bytes
// have arrived; every entry with content is announced by "fileParsed" as soon
// as its header, content and padding are in, and the end of the archive by
// "archiveParsed" (again on every later attempt, after discarding whatever
// arrived since: the owner stops listening after the first one).
//
// The parser moves through header -> content -> padding -> end of entry ->
// header..., and header -> end of archive. Each step runs only once the bytes
// it needs are available; a step that changes the step makes the next
// attempt at once. Those follow-up attempts run in a loop inside the call
// that started them, so a buffer of any number of entries is parsed with
// constant stack depth. An event listener that itself calls read() or
// recursiveRead() starts its own run of attempts, nested in the dispatch.
//
// The parser tells its source how many bytes its next step needs
// (ByteSource::awaiting), so that a source that bounds what it buffers lets
// a large entry in whole, and may gather it in one buffer.
//
// An owner that cannot take more entries for a while (its writes are behind)
// holds the parser: attempts wait, bytes stay in the source, and release()
// makes the attempt that waited. Entries come in the same order either way.
//
// A header's size field is the server's word. The owner can bound what an
// entry may claim (setEntryLimit, by its name): an entry that claims more is
// announced by "fileRefused" (its name and claimed size, no content) and its
// content and padding are discarded as they arrive, never gathered, so a
// size field of gigabytes costs no more memory than any other bytes.
//
// checkRecursive throttles long runs: with it on, every eleventh attempt made
// through recursiveRead() (the owner's calls and the follow-ups alike) is
// postponed to the next display frame of the installed loop. The owner
// chooses it at construction, from the launcher's settings.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/events/EventDispatcher.h"
#include "platform/events/WeakFactory.h"
#include "resources/tar/TarParser.h"

namespace vorn::resources {

class StreamTarParser : public TarParser {
 public:
  static constexpr std::uint32_t BLOCK_SIZE = 512;
  static constexpr std::int32_t ATTEMPT_LIMIT = 10;

  enum class Step { Header, Content, Padding, EndOfEntry, EndOfArchive, Discard };

  // The most bytes an entry of that name may have; none set: no bound.
  using EntryLimit = std::function<std::uint64_t(const TarFile&)>;

  explicit StreamTarParser(std::shared_ptr<platform::ByteSource> bytes, bool checkRecursive = false);

  bool checkRecursive() const { return checkRecursive_; }
  ~StreamTarParser() override;

  // One attempt: runs the current step if the bytes it needs are available
  // (and, through step changes, the steps after it).
  void read() override;
  // An attempt through the throttle; what the owner calls on new bytes.
  void recursiveRead();

  // Attempts wait until release(), which makes one through the throttle if
  // any waited. hold() inside a "fileParsed" listener stops the parser right
  // after that entry.
  void hold();
  void release();
  bool held() const { return held_; }

  // Applies from the next header on.
  void setEntryLimit(EntryLimit limit) { limit_ = std::move(limit); }

  Step step() const { return step_; }
  std::uint32_t neededCount() const { return needed_; }

 private:
  enum class Outcome { Idle, Again, Gone };
  void run(bool throttleFirst);
  Outcome attempt();
  Outcome runStep();
  Outcome changeStep(Step next);
  bool dispatchAlive(platform::Event& event);
  void postpone();
  void onFrame();

  Step step_ = Step::Header;
  std::uint32_t needed_ = BLOCK_SIZE;
  std::shared_ptr<TarFile> current_;
  EntryLimit limit_;
  std::uint64_t discardLeft_ = 0;  // content and padding of a refused entry
  std::int32_t attempts_ = 0;
  int postponed_ = 0;  // attempts waiting for the next frame
  bool held_ = false;
  bool heldAttempt_ = false;
  platform::ListenerHandle frameListener_;
  const bool checkRecursive_;
  // Code that resumes after a dispatch asks it whether a listener dropped
  // the parser meanwhile.
  platform::WeakFactory<StreamTarParser> weak_{this};
};

}  // namespace vorn::resources

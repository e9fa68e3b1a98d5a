#pragma once
// "fileParsed" carries the entry that has just been read completely;
// "archiveParsed" carries none. A clone shares the same entry, so a listener
// can pass the event on without copying the content.

#include <memory>
#include <string>

#include "platform/events/Event.h"
#include "resources/tar/TarFile.h"

namespace vorn::resources {

class TarParserEvent : public platform::Event {
 public:
  static constexpr const char* FILE_PARSED = "fileParsed";
  static constexpr const char* ARCHIVE_PARSED = "archiveParsed";
  // An entry whose header claims more bytes than its owner allows: the entry
  // (name and claimed size) without content, which is skipped.
  static constexpr const char* FILE_REFUSED = "fileRefused";

  explicit TarParserEvent(std::string type, std::shared_ptr<TarFile> file = nullptr, bool bubbles = false,
                          bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable), file_(std::move(file)) {}

  const std::shared_ptr<TarFile>& file() const { return file_; }

  VORN_EVENT_CLONE(TarParserEvent)
  std::string toString() const override;

 private:
  std::shared_ptr<TarFile> file_;
};

}  // namespace vorn::resources

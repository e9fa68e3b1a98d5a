#pragma once
// Writes down every notice of a loader or a stream as one line ("open",
// "progress 3/10", "complete", "ioError 404 <text>") and keeps the error
// events, for tests of anything that reports like HTTP.

#include <string>
#include <vector>

#include "platform/events/ErrorEvent.h"
#include "platform/events/EventDispatcher.h"
#include "platform/events/ProgressEvent.h"

namespace vorn::test {

struct NetRecorder {
  std::vector<std::string> log;
  std::vector<platform::ErrorEvent> errors;
  std::vector<platform::ListenerHandle> handles;

  NetRecorder() = default;
  explicit NetRecorder(platform::EventDispatcher& d) { attach(d); }

  void attach(platform::EventDispatcher& d) {
    using namespace platform;
    handles.push_back(d.listen(Event::OPEN, [this](Event&) { log.push_back("open"); }));
    handles.push_back(d.listen<ProgressEvent>(ProgressEvent::PROGRESS, [this](ProgressEvent& e) {
      log.push_back("progress " + std::to_string(static_cast<long long>(e.bytesLoaded)) + "/" +
                    std::to_string(static_cast<long long>(e.bytesTotal)));
    }));
    handles.push_back(d.listen(Event::COMPLETE, [this](Event&) { log.push_back("complete"); }));
    for (const char* type : {ErrorEvent::IO_ERROR, ErrorEvent::SECURITY_ERROR})
      handles.push_back(d.listen<ErrorEvent>(type, [this](ErrorEvent& e) {
        log.push_back(e.type() + " " + std::to_string(e.errorID) + " " + e.text);
        errors.push_back(e);
      }));
  }
};

}  // namespace vorn::test

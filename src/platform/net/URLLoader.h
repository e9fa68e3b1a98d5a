#pragma once
// Loads a whole response as text or bytes. Reports "open", "progress"
// (ProgressEvent: bytes so far, expected total), then "complete", or an
// ErrorEvent "ioError" / "securityError" with a text and a numeric code (the
// HTTP status for error statuses). close() ends a load without further
// reports. Besides http(s) it loads "app-storage:/name" (below the storage
// root) and "app:/name" (the packaged application directory) from files,
// through the same reports; such names go through the path check.
// "progress" carries bytesTotal 0 while the length is unknown.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/events/EventDispatcher.h"
#include "platform/net/HttpTransport.h"
#include "platform/values/ByteArray.h"

namespace vorn::platform {

class URLLoader : public EventDispatcher {
 public:
  enum class DataFormat { Text, Binary };
  // Room kept after a body of declared length (see bytes()).
  static constexpr std::size_t READ_AHEAD = 64;

  URLLoader();
  explicit URLLoader(const URLRequest& request);
  ~URLLoader() override;

  DataFormat dataFormat = DataFormat::Text;

  // Starts a load; a load under way is closed first. Nothing is reported
  // inside this call. An http(s) address needs an installed HttpTransport
  // (std::logic_error otherwise); files do not.
  void load(const URLRequest& request);
  void close();
  bool loading() const;

  // The response: text() for text loads, bytes() for binary ones (both views
  // of the same content; text() leaves out a UTF-8 byte order mark). Owners
  // may replace it before completion goes on (a listener of higher priority).
  // After an error it is empty.
  std::string text() const;
  ByteArray& bytes() { return data_; }
  const ByteArray& bytes() const { return data_; }
  void setData(ByteArray data) { data_ = std::move(data); }
  void clearData() { data_.clear(); }

  std::uint64_t bytesLoaded() const { return bytesLoaded_; }
  std::int64_t bytesTotal() const { return bytesTotal_; }  // -1 while unknown
  int status() const { return status_; }                   // 0 for files

 private:
  class Sink;
  void notify(Event& event);
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<HttpTransfer> transfer_;
  ByteArray data_;
  std::uint64_t bytesLoaded_ = 0;
  std::int64_t bytesTotal_ = -1;
  int status_ = 0;
  friend class Sink;
};

}  // namespace vorn::platform

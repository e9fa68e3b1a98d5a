#include "resources/CompressedURLLoader.h"

#include <limits>

#include "platform/events/ErrorEvent.h"
#include "platform/values/ByteSource.h"
#include "resources/GZIP.h"

namespace vorn::resources {

namespace {
constexpr int kEndOfDataErrorID = 2030;
}

CompressedURLLoader::CompressedURLLoader(const std::optional<platform::URLRequest>& request) {
  // The highest priority, registered before any owner can add one: nobody
  // can get between the response and its unpacking. The listener lives in
  // this object's own table, so it cannot outlive it.
  addEventListener(
      platform::Event::COMPLETE, [this](platform::Event& e) { completeHandler(e); }, false,
      std::numeric_limits<int>::max());
  dataFormat = DataFormat::Binary;
  if (request) load(*request);
}

void CompressedURLLoader::completeHandler(platform::Event& event) {
  std::string text;
  int code = 0;
  try {
    platform::ByteArray& raw = bytes();
    if (GZIP::check(raw)) {
      platform::ByteArray plain = GZIP::decompress(raw, maxUnpacked);
      plain.setPosition(0);
      setData(std::move(plain));
    } else {
      raw.setPosition(0);
    }
    return;
  } catch (const GZIPError& e) {
    text = e.what();
    code = e.errorID();
  } catch (const platform::EndOfDataError& e) {
    text = e.what();
    code = kEndOfDataErrorID;
  }
  clearData();
  event.stopImmediatePropagation();
  platform::ErrorEvent error(platform::ErrorEvent::IO_ERROR, text, code);
  dispatchEvent(error);
}

}  // namespace vorn::resources

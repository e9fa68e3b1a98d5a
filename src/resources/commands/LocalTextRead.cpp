/*
 * Loads one text at a time and passes the outcome to at most one of the two handlers. Each
 * listener copies its handler, drops the read and only then calls out, so a start() made from
 * inside the handler is not undone afterwards.
 */
#include "resources/commands/LocalTextRead.h"

#include "platform/net/URLLoader.h"
#include "resources/commands/StageSupport.h"

namespace vorn::resources {

void LocalTextRead::start(const std::string& url, TextHandler onText, ErrorHandler onError) {
  drop();
  loader_ = std::make_shared<platform::URLLoader>();
  loader_->dataFormat = platform::URLLoader::DataFormat::Text;
  loaderListeners_.listen(*loader_, platform::Event::COMPLETE, [this, onText](platform::Event&) {
    // Held here while the handler reads the text where it lies.
    const auto loader = loader_;
    // Copied out first, as drop() resets the listeners and may destroy this closure with its
    // captures.
    auto handler = onText;
    drop();
    auto& bytes = loader->bytes().bytes();
    // With 1000 bytes in a capacity of 1024 only 24 are spare, so 1064 are reserved. That can move
    // the buffer, hence the view is taken afterwards.
    if (bytes.capacity() - bytes.size() < READ_AHEAD) bytes.reserve(bytes.size() + READ_AHEAD);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    handler(text);
  });
  auto errorListener = [this, onError](platform::ErrorEvent& e) {
    auto handler = onError;
    drop();
    handler(e);
  };
  loaderListeners_.listen<platform::ErrorEvent>(*loader_, platform::ErrorEvent::IO_ERROR, errorListener);
  loaderListeners_.listen<platform::ErrorEvent>(*loader_, platform::ErrorEvent::SECURITY_ERROR, errorListener);
  try {
    loader_->load(platform::URLRequest(url));
  } catch (...) {
    drop();
    throw;
  }
}

void LocalTextRead::drop() {
  loaderListeners_.reset();
  StageSupport::retire(std::move(loader_));
}

}  // namespace vorn::resources

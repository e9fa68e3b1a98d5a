#include "resources/commands/LocalTextRead.h"

#include "platform/net/URLLoader.h"
#include "resources/commands/StageSupport.h"

namespace vorn::resources {

void LocalTextRead::start(const std::string& url, TextHandler onText, ErrorHandler onError) {
  drop();
  loader_ = std::make_shared<platform::URLLoader>();
  loader_->dataFormat = platform::URLLoader::DataFormat::Text;
  loaderListeners_.listen(*loader_, platform::Event::COMPLETE, [this, onText](platform::Event&) {
    const std::string text = loader_->text();
    auto handler = onText;
    drop();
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

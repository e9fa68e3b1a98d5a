#include "resources/commands/LocalTextRead.h"

#include "platform/net/URLLoader.h"
#include "resources/commands/StageSupport.h"

namespace vorn::resources {

void LocalTextRead::start(const std::string& url, TextHandler onText, ErrorHandler onError) {
  drop();
  loader_ = std::make_shared<platform::URLLoader>();
  loader_->dataFormat = platform::URLLoader::DataFormat::Text;
  completeHandle_ = loader_->listen(platform::Event::COMPLETE, [this, onText](platform::Event&) {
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
  ioErrorHandle_ = loader_->listen<platform::ErrorEvent>(platform::ErrorEvent::IO_ERROR, errorListener);
  securityErrorHandle_ = loader_->listen<platform::ErrorEvent>(platform::ErrorEvent::SECURITY_ERROR, errorListener);
  try {
    loader_->load(platform::URLRequest(url));
  } catch (...) {
    drop();
    throw;
  }
}

void LocalTextRead::drop() {
  completeHandle_.reset();
  ioErrorHandle_.reset();
  securityErrorHandle_.reset();
  StageSupport::retire(std::move(loader_));
}

}  // namespace vorn::resources

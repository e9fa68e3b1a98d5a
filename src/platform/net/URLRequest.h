#pragma once
#include <string>
#include <utility>
#include <vector>

namespace vorn::platform {

// What to load: an address, GET or POST, and for POST form fields whose names
// may repeat (file=a&file=b). No headers of our own are ever sent.
struct URLRequest {
  enum class Method { Get, Post };

  URLRequest() = default;
  explicit URLRequest(std::string url, Method method = Method::Get) : url(std::move(url)), method(method) {}

  std::string url;
  Method method = Method::Get;
  std::vector<std::pair<std::string, std::string>> form;

  URLRequest& addField(std::string name, std::string value) {
    form.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

}  // namespace vorn::platform

#pragma once
// Turns a logical resource name into the address to load it from. The
// bundle manager asks its resolver for every name; the resource map installs
// itself as the resolver once it is read.

#include <string>

namespace vorn::platform {

class URLResolver {
 public:
  virtual ~URLResolver() = default;
  virtual std::string getURLByName(const std::string& name) = 0;
};

}  // namespace vorn::platform

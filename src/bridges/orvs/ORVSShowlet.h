#pragma once
// The makers' cross-promotion network. Results come as the "showlet" status
// events (ORVService's showlet signals). The two texts are settable like
// ORVSRate's.

#include <string>

namespace vorn::bridges::orvs {

class ORVSShowlet {
 public:
  ORVSShowlet() = delete;

  static std::string title();
  static void setTitle(const std::string& value);
  static std::string backButtonTitle();
  static void setBackButtonTitle(const std::string& value);

  static void open(const std::string& entityName);
  static void load(const std::string& entityName);
  static void close(const std::string& entityName);
  static void release(const std::string& entityName);

  // Tests only: the texts back to their defaults.
  static void resetForTesting();
};

}  // namespace vorn::bridges::orvs

#pragma once
// The makers' support page. Closing and errors come as the support-page
// status events (ORVService::harluneSupportViewDidClosed and
// harluneSupportDidReceiveError). The error texts are settable like
// ORVSRate's.

#include <string>

namespace vorn::bridges::orvs {

class ORVSHarluneSupport {
 public:
  ORVSHarluneSupport() = delete;

  static std::string errorTitle();
  static void setErrorTitle(const std::string& value);
  static std::string errorMessage();
  static void setErrorMessage(const std::string& value);
  static std::string errorButton();
  static void setErrorButton(const std::string& value);

  static void showSupportView();

  // Tests only: the texts back to their defaults.
  static void resetForTesting();
};

}  // namespace vorn::bridges::orvs

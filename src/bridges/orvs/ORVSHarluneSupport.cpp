/*
 * Keeps the support page's error texts for the process and mirrors each change to the service,
 * where the page is opened by a separate call. Setters go through change(), which stores the
 * value, traces it and sends it under its wire name.
 */
#include "bridges/orvs/ORVSHarluneSupport.h"

#include "bridges/orvs/ORVService.h"

namespace vorn::bridges::orvs {

namespace {

struct Texts {
  std::string errorTitle = "Connection error";
  std::string errorMessage = "Unable to load support page. Check Your internet connection.";
  std::string errorButton = "OK";
};

// Built on first use, so the defaults are ready even for a caller that runs during static
// initialisation.
Texts& texts() {
  static Texts t;
  return t;
}

// Writes through the reference into the shared texts before sending, so the getter gives the new
// value whatever the service does. Equal values are not filtered out: setting the same text twice
// sends it twice.
void change(std::string& kept, const char* wireName, const std::string& value) {
  kept = value;
  ORVService::trace(std::string(" ORVSHarluneSupport.changeParams() ") + wireName, {value});
  ORVService::call("ORVS_changeHarluneSupportParams", {wireName, value});
}

}  // namespace

std::string ORVSHarluneSupport::errorTitle() { return texts().errorTitle; }
void ORVSHarluneSupport::setErrorTitle(const std::string& v) { change(texts().errorTitle, "errorTitle", v); }
std::string ORVSHarluneSupport::errorMessage() { return texts().errorMessage; }
void ORVSHarluneSupport::setErrorMessage(const std::string& v) { change(texts().errorMessage, "errorMessage", v); }
std::string ORVSHarluneSupport::errorButton() { return texts().errorButton; }
// The property and its wire name differ here.
void ORVSHarluneSupport::setErrorButton(const std::string& v) { change(texts().errorButton, "errorButtonTitle", v); }

void ORVSHarluneSupport::showSupportView() {
  ORVService::trace(" ORVSHarluneSupport.showSupportView() ");
  ORVService::call("ORVS_openHarluneSupport");
}

// Overwrites the shared object in place; the service is not told of the defaults.
void ORVSHarluneSupport::resetForTesting() { texts() = Texts{}; }

}  // namespace vorn::bridges::orvs

#pragma once
// The service's rating prompt and feedback form. Its texts are settable:
// each keeps its last value (from the defaults below) and a change is sent
// to the service at once ("ORVSRate_ChangeParams" with the text's wire
// name). The kept values are not sent again when the service restarts.

#include <string>

namespace vorn::bridges::orvs {

class ORVSRate {
 public:
  ORVSRate() = delete;

  static std::string alertTitle();
  static void setAlertTitle(const std::string& value);
  static std::string alertRateButton();
  static void setAlertRateButton(const std::string& value);
  static std::string alertFeedbackButton();
  static void setAlertFeedbackButton(const std::string& value);
  static std::string alertCancelButton();
  static void setAlertCancelButton(const std::string& value);
  static std::string feedBackTitle();
  static void setFeedBackTitle(const std::string& value);
  static std::string feedBackEmailTitle();
  static void setFeedBackEmailTitle(const std::string& value);
  static std::string feedBackSubjectTitle();
  static void setFeedBackSubjectTitle(const std::string& value);
  static std::string feedBackBodyTitle();
  static void setFeedBackBodyTitle(const std::string& value);
  static std::string feedBackSendButton();
  static void setFeedBackSendButton(const std::string& value);
  // Sent as "YES" or "NO".
  static bool feedBackSubject();
  static void setFeedBackSubject(bool value);
  static std::string rateURL();
  static void setRateURL(const std::string& value);

  static void RateIt(bool feedback = true);
  static bool isRateIt();
  static void ShowFeedBack();

  // Tests only: every text back to its default (nothing is sent).
  static void resetForTesting();
};

}  // namespace vorn::bridges::orvs

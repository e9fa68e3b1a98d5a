/*
 * Holds the texts of the rating prompt and feedback form for the process and passes changes on to
 * the service. Text setters share change(), which stores, traces and sends; the subject switch
 * does the same by hand because it is kept as a bool but sent as a word. The remaining methods ask
 * the service to show the prompt or the form, or whether rating has been done, and use none of the
 * kept texts.
 */
#include "bridges/orvs/ORVSRate.h"

#include "bridges/orvs/ORVService.h"

namespace vorn::bridges::orvs {

namespace {

// Local copies of what the getters return. The defaults are not sent by themselves; a text crosses
// only when its setter is called.
struct Texts {
  std::string alertTitle = "If you like our game, please rate it or send feedback.";
  std::string alertRateButton = "Rate Now";
  std::string alertFeedbackButton = "Send Feedback";
  std::string alertCancelButton = "No, Thanks";
  std::string feedBackTitle =
      "If you have any questions and/or problems, don't hesitate to contact us. Thank you.";
  std::string feedBackEmailTitle = "Email:";
  std::string feedBackSubjectTitle = "Subject:";
  std::string feedBackBodyTitle = "Body:";
  std::string feedBackSendButton = "Send";
  bool feedBackSubject = false;
  std::string rateURL;
};

// One object for the process, built on first use, so there is no dependence on the order of static
// initialisation between files.
Texts& texts() {
  static Texts t;
  return t;
}

// The wire names differ in case between the alert and the feedback texts;
// the service expects them exactly so.
void change(std::string& kept, const char* wireName, const std::string& value) {
  // Stored before the call, so the getter shows the new text even if the service ignores it. There
  // is no check for an unchanged value, so each set causes a call.
  kept = value;
  ORVService::trace(std::string(" ORVSRate.changeParams() ") + wireName, {value});
  ORVService::call("ORVSRate_ChangeParams", {wireName, value});
}

}  // namespace

// Getters return a copy, so editing the result changes neither the kept text nor the service; only
// the setter does both.
std::string ORVSRate::alertTitle() { return texts().alertTitle; }
void ORVSRate::setAlertTitle(const std::string& v) { change(texts().alertTitle, "_alertTitle", v); }
std::string ORVSRate::alertRateButton() { return texts().alertRateButton; }
void ORVSRate::setAlertRateButton(const std::string& v) { change(texts().alertRateButton, "_alertRateButton", v); }
std::string ORVSRate::alertFeedbackButton() { return texts().alertFeedbackButton; }
void ORVSRate::setAlertFeedbackButton(const std::string& v) {
  change(texts().alertFeedbackButton, "_alertFeedbackButton", v);
}
std::string ORVSRate::alertCancelButton() { return texts().alertCancelButton; }
void ORVSRate::setAlertCancelButton(const std::string& v) {
  change(texts().alertCancelButton, "_alertCancelButton", v);
}
std::string ORVSRate::feedBackTitle() { return texts().feedBackTitle; }
void ORVSRate::setFeedBackTitle(const std::string& v) { change(texts().feedBackTitle, "_FeedBackTitle", v); }
std::string ORVSRate::feedBackEmailTitle() { return texts().feedBackEmailTitle; }
void ORVSRate::setFeedBackEmailTitle(const std::string& v) {
  change(texts().feedBackEmailTitle, "_FeedBackEmailTitle", v);
}
std::string ORVSRate::feedBackSubjectTitle() { return texts().feedBackSubjectTitle; }
void ORVSRate::setFeedBackSubjectTitle(const std::string& v) {
  change(texts().feedBackSubjectTitle, "_FeedBackSubjectTitle", v);
}
std::string ORVSRate::feedBackBodyTitle() { return texts().feedBackBodyTitle; }
void ORVSRate::setFeedBackBodyTitle(const std::string& v) {
  change(texts().feedBackBodyTitle, "_FeedBackBodyTitle", v);
}
std::string ORVSRate::feedBackSendButton() { return texts().feedBackSendButton; }
void ORVSRate::setFeedBackSendButton(const std::string& v) {
  change(texts().feedBackSendButton, "_FeedBackSendButton", v);
}
bool ORVSRate::feedBackSubject() { return texts().feedBackSubject; }
// Cannot use change(), which takes a string to keep: here the bool is stored, and true crosses as
// "YES", false as "NO".
void ORVSRate::setFeedBackSubject(bool v) {
  texts().feedBackSubject = v;
  const char* wire = v ? "YES" : "NO";
  ORVService::trace(" ORVSRate.changeParams() _FeedBackSubject", {wire});
  ORVService::call("ORVSRate_ChangeParams", {"_FeedBackSubject", wire});
}
std::string ORVSRate::rateURL() { return texts().rateURL; }
// Uses the same wire call as the texts, with the address as its value.
void ORVSRate::setRateURL(const std::string& v) { change(texts().rateURL, "_rateURL", v); }

// The flag goes to the service unchanged as the only argument; callers that omit it send true.
void ORVSRate::RateIt(bool feedback) {
  ORVService::trace(" ORVSRate.RateIt() ", {feedback});
  ORVService::call("ORVSRate_RateIt", {feedback});
}

bool ORVSRate::isRateIt() {
  ORVService::trace(" ORVSRate.isRateIt() ");
  // The answer is converted by ORVService::toBoolean, so that function decides what counts as
  // true. The service is asked anew each time, as no result is kept here.
  return ORVService::toBoolean(ORVService::call("ORVSRate_isRateIt"));
}

// Opens the form directly, by a call separate from the prompt's and without arguments.
void ORVSRate::ShowFeedBack() {
  ORVService::trace(" ORVSRate.ShowFeedBack() ");
  ORVService::call("ORVSRate_ShowFeedBack");
}

// Assigns into the existing object, so the references texts() hands out stay valid.
void ORVSRate::resetForTesting() { texts() = Texts{}; }

}  // namespace vorn::bridges::orvs

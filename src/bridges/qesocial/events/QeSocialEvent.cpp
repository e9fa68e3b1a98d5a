/*
 * Keeps the answer's data and reads it on demand for the error fields, while the network id is
 * read once at construction. Derived events build their log form through describe(), which puts
 * their extra text after the common part.
 */
#include "bridges/qesocial/events/QeSocialEvent.h"

#include "bridges/qesocial/utils/QeSValues.h"

namespace vorn::bridges::qesocial {

QeSocialEvent::QeSocialEvent(std::string type, bool success, nlohmann::json data)
    : Event(std::move(type)), success_(success), data_(std::move(data)) {
  // Without data the id stays 0 until a derived constructor calls setSocialId().
  if (!data_.is_null()) socialId_ = QeSValues::readInt(data_, "socialId");
}

std::int32_t QeSocialEvent::errorCode() const {
  // A success built without data also gives -1, so isSuccess() tells the outcome, not this code.
  if (data_.is_null()) return -1;
  return QeSValues::readInt(data_, "code");
}

std::optional<std::string> QeSocialEvent::errorDescription() const {
  if (data_.is_null()) return std::nullopt;
  return QeSValues::readText(data_, "message");
}

std::optional<std::string> QeSocialEvent::errorName() const {
  if (data_.is_null()) return std::nullopt;
  return QeSValues::readText(data_, "name");
}

// The data stays out of the log form: for some events it holds what a
// network signed the player in with.
std::string QeSocialEvent::describe(const std::string& className, const std::string& extra) const {
  std::string more = "socialId=" + std::to_string(socialId_) + " isSuccess=" + (success_ ? "true" : "false");
  // A failure on network 2 whose data has code 7 and name Denied gives socialId=2 isSuccess=false
  // errorCode=7 errorName=Denied. A success, or a failure without data, has no error part.
  if (!success_ && !data_.is_null())
    more += " errorCode=" + std::to_string(errorCode()) + " errorName=" + errorName().value_or("null");
  if (!extra.empty()) more += " " + extra;
  return formatToString(className, more);
}

std::string QeSocialEvent::toString() const { return describe("QeSocialEvent"); }

}  // namespace vorn::bridges::qesocial

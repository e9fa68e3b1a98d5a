/*
 * One constructor takes a finished post and leaves the base without data; the other takes the raw
 * answer and leaves post() empty, even if success is true. In both, fromDialog picks the event
 * type and is kept for isFromDialog().
 */
#pragma once
// The answer to a wall post: "qes_post_dialog" from the post dialog,
// "qes_post" otherwise; the post on success.

#include <optional>

#include "bridges/qesocial/events/QeSocialEvent.h"
#include "bridges/qesocial/records/QeSPost.h"

namespace vorn::bridges::qesocial {

class PostEvent : public QeSocialEvent {
 public:
  static constexpr const char* TYPE = "qes_post";
  static constexpr const char* TYPE_DIALOG = "qes_post_dialog";

  PostEvent(bool fromDialog, QeSPost post)
      : QeSocialEvent(fromDialog ? TYPE_DIALOG : TYPE, true), fromDialog_(fromDialog), post_(std::move(post)) {
    // Without data the base leaves its network id at 0, so it is taken from the post, through
    // post_ as the parameter was moved from.
    setSocialId(post_->socialId());
  }
  PostEvent(bool fromDialog, bool success, nlohmann::json data)
      : QeSocialEvent(fromDialog ? TYPE_DIALOG : TYPE, success, std::move(data)), fromDialog_(fromDialog) {}

  bool isFromDialog() const { return fromDialog_; }
  const std::optional<QeSPost>& post() const { return post_; }

  VORN_EVENT_CLONE(PostEvent)
  std::string toString() const override { return describe("PostEvent", post_ ? "post=" + post_->toString() : ""); }

 private:
  bool fromDialog_;
  std::optional<QeSPost> post_;
};

}  // namespace vorn::bridges::qesocial

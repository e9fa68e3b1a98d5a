/*
 * Carries a post between its typed form and JSON. fromJSON decodes text for fromObject, and toJSON
 * encodes the object from toObject, so both directions depend on the same key names. fromObject
 * also logs the post it has read, by way of toString.
 */
#include "bridges/qesocial/records/QeSPost.h"

#include "bridges/qesocial/utils/QeSValues.h"
#include "platform/log/DebugConsole.h"

namespace vorn::bridges::qesocial {

using V = QeSValues;

QeSPost QeSPost::fromObject(const nlohmann::json& o) {
  QeSPost p;
  // Only this reader sets the two private ids. An id that is missing or null stays 0, the same as
  // a 0 that was sent.
  p.socialId_ = V::readInt(o, "socialId");
  p.postId_ = V::readText(o, "postId");
  p.message = V::readText(o, "message");
  p.name = V::readText(o, "name");
  p.caption = V::readText(o, "caption");
  p.description = V::readText(o, "description");
  p.link = V::readText(o, "link");
  p.imageURL = V::readText(o, "imageURL");
  p.image = V::readText(o, "image");
  platform::DebugConsole::write("[QeSocial] QeSPost.fromObject " + p.toString());
  return p;
}

QeSPost QeSPost::fromJSON(std::string_view text) {
  platform::DebugConsole::write("[QeSocial] QeSPost.fromJSON");
  return fromObject(V::decode(text));
}

nlohmann::json QeSPost::toObject() const {
  // All nine keys are written even when unset: a post that the application built itself goes out
  // with socialId 0 and postId null.
  return {{"socialId", socialId_},
          {"postId", V::textOrNull(postId_)},
          {"message", V::textOrNull(message)},
          {"name", V::textOrNull(name)},
          {"caption", V::textOrNull(caption)},
          {"description", V::textOrNull(description)},
          {"link", V::textOrNull(link)},
          {"imageURL", V::textOrNull(imageURL)},
          {"image", V::textOrNull(image)}};
}

std::string QeSPost::toJSON() const {
  platform::DebugConsole::write("[QeSocial] QeSPost.toJSON");
  return V::encode(toObject());
}

std::string QeSPost::toString() const {
  return QeSLine("QeSPost")
      .add("socialId", socialId_)
      .add("postId", postId_)
      .add("message", message)
      .add("name", name)
      .add("caption", caption)
      .add("description", description)
      .add("link", link)
      .add("imageURL", imageURL)
      .str();
}

}  // namespace vorn::bridges::qesocial

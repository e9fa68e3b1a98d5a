/*
 * Reads a network's credentials into a record and writes them back. The tokens are wrapped in
 * core::Secret as soon as they are read, and leave by two routes: revealed() for toJSON(),
 * masked() for the log text. A new debug line must use safeText(), as the ones here do.
 */
#include "bridges/qesocial/records/QeSAuthInfo.h"

#include "bridges/qesocial/utils/QeSValues.h"
#include "platform/log/DebugConsole.h"

namespace vorn::bridges::qesocial {

using V = QeSValues;

namespace {

// An absent token stays none rather than becoming a Secret around an empty text.
std::optional<core::Secret> readSecret(const nlohmann::json& o, const char* key) {
  auto text = V::readText(o, key);
  return text ? std::optional<core::Secret>(core::Secret(*text)) : std::nullopt;
}

// A missing token becomes JSON null, so its key is still written.
nlohmann::json revealed(const std::optional<core::Secret>& s) { return s ? nlohmann::json(s->reveal()) : nlohmann::json(); }

// Goes through the Secret's toString(), not reveal(), and keeps a missing token missing.
std::optional<std::string> masked(const std::optional<core::Secret>& s) {
  return s ? std::optional<std::string>(s->toString()) : std::nullopt;
}

}  // namespace

QeSAuthInfo QeSAuthInfo::fromObject(const nlohmann::json& o) {
  QeSAuthInfo a;
  a.socialId_ = V::readInt(o, "socialId");
  a.accessToken_ = readSecret(o, "accessToken");
  a.tokenSecret_ = readSecret(o, "tokenSecret");
  a.expirationDate_ = V::readInt(o, "expirationDate");
  // Serves fromJSON() too, which writes no line of its own.
  platform::DebugConsole::write("[QeSocial] QeSAuthInfo.fromJSON " + a.safeText());
  return a;
}

QeSAuthInfo QeSAuthInfo::fromJSON(std::string_view text) { return fromObject(V::decode(text)); }

std::string QeSAuthInfo::toJSON() const {
  platform::DebugConsole::write("[QeSocial] QeSAuthInfo.toJSON " + safeText());
  return V::encode({{"socialId", socialId_},
                    {"accessToken", revealed(accessToken_)},
                    {"tokenSecret", revealed(tokenSecret_)},
                    {"expirationDate", expirationDate_}});
}

std::string QeSAuthInfo::safeText() const {
  return QeSLine("QeSAuthInfo")
      .add("socialId", socialId_)
      .add("accessToken", masked(accessToken_))
      .add("tokenSecret", masked(tokenSecret_))
      .add("expirationDate", expirationDate_)
      .str();
}

}  // namespace vorn::bridges::qesocial

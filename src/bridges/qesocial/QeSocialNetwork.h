#pragma once
// The ids of the networks the social bridge reaches; the same ids come back
// in the socialId of its events and records.

namespace vorn::bridges::qesocial {

class QeSocialNetwork {
 public:
  QeSocialNetwork() = delete;
  static constexpr int FACEBOOK = 1;
  static constexpr int TWITTER = 2;
  static constexpr int ODNOKLASSNIKI = 3;
  static constexpr int LARVONET = 4;
  static constexpr int VKONTAKTE = 5;
  static constexpr int GOOGLE_PLUS = 6;
  static constexpr int GOOGLE_GAMES = 7;
  // A further network of the makers', without a facade.
  static constexpr int HARLUNE = 8;
  static constexpr int GAMECENTER = 9;
};

}  // namespace vorn::bridges::qesocial

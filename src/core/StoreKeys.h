#pragma once
// The local key-value store every part of the launcher shares, and the name
// of every key anyone reads or writes in it. Writers flush after their
// changes; a later opener of the same name sees the same values.
//
//   key                 value                            written by -> read by
//   level               player's level (number)          the game module; removed at a change of
//                                                        account -> foreground/background update
//                                                        level, statistics level, sign-in way
//   prevGoogleAcaunt    last Google account (text)       sign-in; removed at a change of account and
//                                                        after a web sign-in -> sign-in
//   connectType         "nativeGoogle" or "web"          sign-in; removed at a change of account
//   domain              game address with shard (text)   sign-in, every tar update; removed at a change
//                                                        of account -> nobody in the launcher
//   changeAccaunts      boolean                          true at a change of account, false after a
//                                                        sign-in -> sign-in (forces the chooser)
//   version             server version of the map        resource-map loading
//   downloaded          key -> {name: stored file}       resource update and map loading -> the map
//   movedToCache        boolean                          resource update (one-time move done)
//   levelRewriterUrl    address of the last level list   level-list loading
//   neededForLevelHash  that level list (object)         level-list loading
//   comeback            boolean                          statistics at every start (read just before)
//   rated               boolean                          the game module -> rate prompt
//   lastRate            calendar ms of the last prompt   rate prompt
//   googleId            account sent with the rating     rate prompt

namespace vorn::core {

class StoreKeys {
 public:
  StoreKeys() = delete;

  static constexpr const char* STORE_NAME = "vornzone";

  static constexpr const char* LEVEL = "level";
  static constexpr const char* PREV_GOOGLE_ACAUNT = "prevGoogleAcaunt";
  static constexpr const char* CONNECT_TYPE = "connectType";
  static constexpr const char* DOMAIN = "domain";
  static constexpr const char* CHANGE_ACCAUNTS = "changeAccaunts";
  static constexpr const char* VERSION = "version";
  static constexpr const char* DOWNLOADED = "downloaded";
  static constexpr const char* MOVED_TO_CACHE = "movedToCache";
  static constexpr const char* LEVEL_REWRITER_URL = "levelRewriterUrl";
  static constexpr const char* NEEDED_FOR_LEVEL_HASH = "neededForLevelHash";
  static constexpr const char* COMEBACK = "comeback";
  static constexpr const char* RATED = "rated";
  static constexpr const char* LAST_RATE = "lastRate";
  static constexpr const char* GOOGLE_ID = "googleId";
};

}  // namespace vorn::core

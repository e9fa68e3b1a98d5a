#pragma once
// The names of the start-up's analytics actions. Any other text is a valid
// action too: the game module sends names of its own through "sendStat".

namespace vorn::commerce {

class StatAction {
 public:
  StatAction() = delete;

  // Also the stage event that makes statistics reread the stored level; never
  // sent as an action by the launcher.
  static constexpr const char* LEVEL_CHANGED = "levelChanged";
  static constexpr const char* CREATED = "created";
  static constexpr const char* START = "start";
  static constexpr const char* LOGIN = "login";
  static constexpr const char* UPDATED = "updated";
  static constexpr const char* ENTER_GAME = "enterGame";
  static constexpr const char* EXIT = "exit";
  static constexpr const char* CHANGE_ACCAUNT = "changeAccaunt";
  // Tutorial steps: the game module's, not the launcher's.
  static constexpr const char* TUTOR1 = "tutor1";
  static constexpr const char* TUTOR2 = "tutor2";
  static constexpr const char* TUTOR3 = "tutor3";
  static constexpr const char* TUTOR4 = "tutor4";
  static constexpr const char* TUTOR5 = "tutor5";
  static constexpr const char* TUTOR6 = "tutor6";
  static constexpr const char* SERVER_CONFIG_LOADED = "serverConfigLoaded";
  static constexpr const char* SERVER_CONFIG_ERROR = "serverConfigError";
  static constexpr const char* VERSION_LOADED = "versionLoaded";
  static constexpr const char* VERSION_ERROR = "versionError";
  static constexpr const char* TAR_LOADED = "tarLoaded";
  static constexpr const char* TAR_ERROR = "tarError";
  static constexpr const char* TAR_TIMEOUT_ERROR = "tarTimeoutError";
  static constexpr const char* FILES_START_MOVING = "filesStartMoving";
  static constexpr const char* FILES_MOVED = "filesMoved";
  static constexpr const char* FILES_MOVING_ERROR = "filesMovingError";
  static constexpr const char* LOCALE_LOADED = "localeLoaded";
  static constexpr const char* LOCALE_LOAD_ERROR = "localeError";
  static constexpr const char* LOCALE_PARSE_ERROR = "localeParseError";
  static constexpr const char* LOCALE_DOWNLOADED = "localeDownloaded";
  static constexpr const char* LOCALE_DOWNLOAD_ERROR = "localeDownloadError";
  static constexpr const char* REWRITER_LOADED = "rewriterLoaded";
  static constexpr const char* REWRITER_LOAD_ERROR = "rewriterError";
  static constexpr const char* REWRITER_PARSE_ERROR = "rewriterParseError";
  static constexpr const char* REWRITER_DOWNLOADED = "rewriterDownloaded";
  static constexpr const char* REWRITER_DOWNLOAD_ERROR = "rewriterDownloadError";
  // Not sent by the launcher; kept for the game module's reports.
  static constexpr const char* LEVEL_REWRITER_LOADED = "levelRewriterLoaded";
  static constexpr const char* LEVEL_REWRITER_PARSE_ERROR = "levelRewriterParseError";
  static constexpr const char* LEVEL_REWRITER_LOAD_ERROR = "levelRewriterLoadError";
};

}  // namespace vorn::commerce

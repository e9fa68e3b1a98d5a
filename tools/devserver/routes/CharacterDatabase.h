#pragma once
// The characters the stand-in game server has created, in SQLite (the
// --characters file, or memory for a run that keeps nothing). One character
// per account (auser); nicknames are unique as exact texts. Every statement
// is prepared with bound values; nicknames are stored as they came.
// Safe to use from the server's worker threads.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

namespace vorn::devserver {

class CharacterDatabase {
 public:
  struct Character {
    std::string auser;
    std::string nick;
    int fraction = 0;
    int avatar = 0;
    std::string sex;
    int server = 0;
    std::string lang;
    std::string shard;
    std::int64_t level = 0;
  };
  enum class CreateResult { Created, NickTaken, AccountHasCharacter };

  // ":memory:" or a file (created when missing). Throws std::runtime_error.
  explicit CharacterDatabase(const std::string& path);
  ~CharacterDatabase();
  CharacterDatabase(const CharacterDatabase&) = delete;
  CharacterDatabase& operator=(const CharacterDatabase&) = delete;

  bool nickTaken(const std::string& nick);
  std::optional<Character> byAccount(const std::string& auser);
  CreateResult create(const Character& character);

 private:
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace vorn::devserver

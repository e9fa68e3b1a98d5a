/*
 * Keeps created characters in one SQLite table behind a single connection. The constructor opens
 * the database and creates the table if needed; after that each public call takes the mutex,
 * prepares its own statement, binds, steps once and reads the result. Outcomes a caller can expect
 * come back as values, and other SQLite errors are thrown as std::runtime_error.
 */
#include "CharacterDatabase.h"

#include <sqlite3.h>

#include <ctime>
#include <stdexcept>

namespace vorn::devserver {

namespace {

// One prepared statement, finalized however the call ends.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // A throw here skips the destructor, but SQLite leaves the statement null when preparing
    // fails, so nothing leaks.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("characters database: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may go away before step.
    // The explicit length keeps embedded zero bytes.
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int i, std::int64_t value) {
    sqlite3_bind_int64(stmt_, i, value);
    return *this;
  }
  int step() { return sqlite3_step(stmt_); }
  std::string text(int col) const {
    // The text is fetched before its byte count, since fetching may convert the value and change
    // its length. A NULL column reads as an empty string.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }
  std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
  // Reads the connection's latest error, so it has to come before another call on that connection.
  [[noreturn]] void fail() const { throw std::runtime_error(std::string("characters database: ") + sqlite3_errmsg(db_)); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// An existing table is kept as it is, so a column added here does not reach older database files.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS characters ("
    " id INTEGER PRIMARY KEY,"
    " auser TEXT NOT NULL UNIQUE,"
    " nick TEXT NOT NULL UNIQUE,"
    " fraction INTEGER NOT NULL,"
    " avatar INTEGER NOT NULL,"
    " sex TEXT NOT NULL,"
    " server INTEGER NOT NULL,"
    " lang TEXT NOT NULL,"
    " shard TEXT NOT NULL,"
    " level INTEGER NOT NULL,"
    " created_at INTEGER NOT NULL)";

}  // namespace

CharacterDatabase::CharacterDatabase(const std::string& path) {
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails; it carries the message, which must be
    // copied before the close.
    std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open the characters database " + path + ": " + why);
  }
  // Waits up to two seconds for a lock held by another connection before reporting the database as
  // busy.
  sqlite3_busy_timeout(db_, 2000);
  char* error = nullptr;
  if (sqlite3_exec(db_, kSchema, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string why = error ? error : "unknown error";
    sqlite3_free(error);
    // The destructor does not run when the constructor throws, so the handle is closed here.
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot set up the characters database " + path + ": " + why);
  }
}

CharacterDatabase::~CharacterDatabase() { sqlite3_close(db_); }

bool CharacterDatabase::nickTaken(const std::string& nick) {
  // Declared before the statement, so the statement is finalized while the lock is still held.
  std::lock_guard<std::mutex> lock(mutex_);
  Statement s(db_, "SELECT 1 FROM characters WHERE nick = ?1");
  s.bind(1, nick);
  int rc = s.step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) s.fail();
  return rc == SQLITE_ROW;
}

std::optional<CharacterDatabase::Character> CharacterDatabase::byAccount(const std::string& auser) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement s(db_,
              "SELECT auser, nick, fraction, avatar, sex, server, lang, shard, level FROM characters WHERE auser = ?1");
  s.bind(1, auser);
  int rc = s.step();
  // No row means the account has no character, which is not an error; auser is unique, so one step
  // is enough.
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) s.fail();
  Character c;
  c.auser = s.text(0);
  c.nick = s.text(1);
  c.fraction = static_cast<int>(s.integer(2));
  c.avatar = static_cast<int>(s.integer(3));
  c.sex = s.text(4);
  c.server = static_cast<int>(s.integer(5));
  c.lang = s.text(6);
  c.shard = s.text(7);
  c.level = s.integer(8);
  return c;
}

CharacterDatabase::CreateResult CharacterDatabase::create(const Character& c) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The unique constraints decide, so two requests racing for one nickname
  // cannot both win.
  Statement s(db_,
              "INSERT INTO characters (auser, nick, fraction, avatar, sex, server, lang, shard, level, created_at)"
              " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  s.bind(1, c.auser).bind(2, c.nick).bind(3, std::int64_t{c.fraction}).bind(4, std::int64_t{c.avatar});
  s.bind(5, c.sex).bind(6, std::int64_t{c.server}).bind(7, c.lang).bind(8, c.shard).bind(9, c.level);
  s.bind(10, static_cast<std::int64_t>(std::time(nullptr)));
  int rc = s.step();
  if (rc == SQLITE_DONE) return CreateResult::Created;
  // The extended code tells a duplicate from other broken constraints, such as NOT NULL, which go
  // to fail.
  if (sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_UNIQUE) {
    std::string why = sqlite3_errmsg(db_);
    // SQLite names the column in its message, as in "UNIQUE constraint failed: characters.auser",
    // and only that text tells the two unique columns apart.
    return why.find("characters.auser") != std::string::npos ? CreateResult::AccountHasCharacter
                                                              : CreateResult::NickTaken;
  }
  s.fail();
}

}  // namespace vorn::devserver

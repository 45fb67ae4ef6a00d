/*
 * Wraps SQLite calls so that failures surface as SqliteError with SQLite's message. A statement is
 * prepared in the constructor, bound, stepped and read, then reset for another round or finalized
 * by the destructor. It keeps a plain pointer to its connection, which must therefore outlive it.
 */
#include "service/sqlite_util.h"

namespace hr {
namespace {

// sqlite3_errmsg describes the latest call on the connection, so raise before making another one.
[[noreturn]] void Raise(sqlite3* db) {
  throw SqliteError(std::string_view(db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

SqliteDb OpenSqlite(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Owned before the code is checked, because a failed open usually still hands back a handle that
  // has to be closed.
  SqliteDb db(raw);
  if (rc != SQLITE_OK) {
    throw SqliteError("cannot open the database " + path + ": " +
                      (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  }
  sqlite3_extended_result_codes(raw, 1);
  return db;
}

void ExecSql(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied first, since the message is SQLite's memory and is freed on the next line.
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw SqliteError(std::string_view(text));
  }
}

SqlStatement::SqlStatement(sqlite3* db, std::string_view sql) : db_(db) {
  // The length is passed because a view need not end in a zero byte. On failure stmt_ stays null,
  // so a throwing constructor leaves nothing to finalize.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    Raise(db);
  }
}

SqlStatement::~SqlStatement() { sqlite3_finalize(stmt_); }

// Parameters count from 1, while the columns read below count from 0.
SqlStatement& SqlStatement::Bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) Raise(db_);
  return *this;
}

SqlStatement& SqlStatement::Bind(int index, std::string_view text) {
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    Raise(db_);
  }
  return *this;
}

SqlStatement& SqlStatement::BindBlob(int index, std::string_view bytes) {
  if (sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) !=
      SQLITE_OK) {
    Raise(db_);
  }
  return *this;
}

SqlStatement& SqlStatement::BindNull(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) Raise(db_);
  return *this;
}

bool SqlStatement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Raise(db_);
}

void SqlStatement::Run() {
  Step();
  Reset();
}

// A reset alone keeps the old bindings; clearing them makes a parameter left unbound NULL in the
// next run. The result of sqlite3_reset only repeats an error of the last step, so it is not
// checked.
void SqlStatement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::optional<std::string> SqlStatement::ColumnText(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // The size is asked after the text, so it counts the converted UTF-8 bytes, and zero bytes
  // inside the value are kept.
  return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int64_t SqlStatement::ColumnInt(int column) const { return sqlite3_column_int64(stmt_, column); }

}  // namespace hr

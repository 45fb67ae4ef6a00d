// Thin owners of SQLite handles for the service's store.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure/failure.h"

namespace hr {

// A failure reported by SQLite; the message is SQLite's own text.
class SqliteError : public Exception {
 public:
  using Exception::Exception;
};

struct SqliteCloser {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;

// Opens path with the given SQLITE_OPEN_* flags; raises SqliteError.
SqliteDb OpenSqlite(const std::string& path, int flags);

// Runs statements that return no rows; raises SqliteError.
void ExecSql(sqlite3* db, const char* sql);

// One prepared statement. Text and blobs are bound as transient copies.
class SqlStatement {
 public:
  SqlStatement(sqlite3* db, std::string_view sql);
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  SqlStatement& Bind(int index, int64_t value);
  SqlStatement& Bind(int index, std::string_view text);
  SqlStatement& BindBlob(int index, std::string_view bytes);
  SqlStatement& BindNull(int index);

  // True while a row is there; raises SqliteError on failure.
  bool Step();
  // Steps once and expects no row.
  void Run();
  void Reset();

  std::optional<std::string> ColumnText(int column) const;
  int64_t ColumnInt(int column) const;

  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace hr

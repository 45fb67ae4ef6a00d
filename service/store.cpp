/*
 * Runs the service's reads and writes on one SQLite file over several connections. Writes share a
 * single connection behind a mutex; reads lease a read-only connection from a pool, client queries
 * from a different pool than the service's own lookups. Connections opened for clients get an
 * authorizer and length limits, and client text must also compile to exactly one reading
 * statement. A progress handler on each reader stops a statement at its deadline or once the store
 * is cancelled. Readers keep their cached statements when they go back to the pool.
 */
#include "service/store.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <unordered_map>
#include <strings.h>

#include "platform/base64/base64.h"
#include "service/data_packet.h"

namespace hr {

namespace {

constexpr int kBusyTimeoutMs = 5000;
// Virtual machine steps between two calls of Reader::Progress: fewer would notice a deadline
// sooner but cost more per statement.
constexpr int kProgressSteps = 1000;
constexpr const char* kUsersTable = "HR_USERS";

// Each statement says IF NOT EXISTS, so running this on an existing database adds missing tables
// and keeps the data. A table that already exists with other columns is not altered.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS RPT_MANAGER (
  RPT_ID INTEGER PRIMARY KEY, RPT_NAME VARCHAR(100), CLL_FILE BLOB,
  RPT_CLASS VARCHAR(50), RPT_TYPE INTEGER);
CREATE TABLE IF NOT EXISTS A01Short (
  A0188 INTEGER PRIMARY KEY, A0101 VARCHAR(50), DEPT_NAME VARCHAR(50), SALARY REAL,
  PHOTO BLOB);
CREATE TABLE IF NOT EXISTS HR_USERS (
  USER_NAME TEXT PRIMARY KEY, PASSWORD_HASH TEXT NOT NULL,
  A0188 INTEGER NOT NULL CHECK (A0188 > 0));
CREATE TABLE IF NOT EXISTS HR_LABELS (
  LANGUAGE_INDEX INTEGER NOT NULL, FUNC_CODE TEXT NOT NULL, LABEL TEXT NOT NULL,
  PRIMARY KEY (LANGUAGE_INDEX, FUNC_CODE));
CREATE TABLE IF NOT EXISTS HR_COLORS (CODE INTEGER PRIMARY KEY, COLOR TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS HR_OPTIONS (NAME TEXT PRIMARY KEY, VALUE TEXT);
)sql";

// The functions a report query may call: values, text, numbers, dates, JSON,
// aggregates and window functions. Nothing that tells of the process or the
// connection (addresses, versions, options, changes) or changes it
// (fts3_tokenizer, load_extension).
constexpr std::string_view kClientFunctions[] = {
    "->", "->>", "abs", "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "avg", "ceil",
    "ceiling", "char", "coalesce", "cos", "cosh", "count", "cume_dist", "current_date",
    "current_time", "current_timestamp", "date", "datetime", "degrees", "dense_rank", "exp",
    "first_value", "floor", "format", "glob", "group_concat", "hex", "ifnull", "iif", "instr",
    "json", "json_array", "json_array_length", "json_extract", "json_group_array",
    "json_group_object", "json_insert", "json_object", "json_patch", "json_quote", "json_remove",
    "json_replace", "json_set", "json_type", "json_valid", "julianday", "lag", "last_value", "lead",
    "length", "like", "likelihood", "likely", "ln", "log", "log10", "log2", "lower", "ltrim", "max",
    "min", "mod", "nth_value", "ntile", "nullif", "percent_rank", "pi", "pow", "power", "printf",
    "quote", "radians", "random", "randomblob", "rank", "replace", "round", "row_number", "rtrim",
    "sign", "sin", "sinh", "sqrt", "strftime", "substr", "substring", "sum", "tan", "tanh", "time",
    "total", "trim", "trunc", "typeof", "unicode", "unixepoch", "unlikely", "upper", "zeroblob"};

// Clients may read anything but the password hashes, call the listed
// functions, and nothing else.
int AuthorizeClient(void*, int action, const char* table, const char* function, const char*,
                    const char*) {
  switch (action) {
    case SQLITE_FUNCTION:
      // For this action the function's name is in the second string, and the first is null.
      return function && Store::ClientMayCall(function) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_SELECT:
    // A recursive query can run without end; the deadline and the cancel flag are what stop it.
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_READ:
      // Compared without case because SQLite resolves table names that way, so "hr_users" is
      // refused as well. An alias does not help, since SQLite passes the table's real name. The
      // refusal covers every column of the table.
      return table && strcasecmp(table, kUsersTable) == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
      return SQLITE_DENY;
  }
}

// instr and replace in place of SQLite's own, which compare the text looked
// for at every position: over the longest values one call would run for
// hours, past every check of the statement's time. These search with the C
// library's memmem (the two-way algorithm), in time linear in the lengths.
size_t FindFrom(std::string_view text, size_t from, std::string_view needle) {
  // from must not exceed the text's length, or the subtraction wraps around. The result counts
  // from the start of text, not from from: "ab" in "abab" from 1 gives 2.
  const void* found = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return found ? static_cast<size_t>(static_cast<const char*>(found) - text.data()) : std::string_view::npos;
}

std::string_view ValueBytes(sqlite3_value* value, bool as_blob) {
  // The data is fetched before the size, because reading a number as text converts it and sets the
  // byte count. The view points into memory of SQLite and is good only during the function call.
  // An empty blob comes as a null pointer, which is replaced by "".
  const void* data = as_blob ? sqlite3_value_blob(value) : sqlite3_value_text(value);
  const auto size = static_cast<size_t>(sqlite3_value_bytes(value));
  return {data ? static_cast<const char*>(data) : "", size};
}

void Instr(sqlite3_context* context, int, sqlite3_value** args) {
  // Returning without a result makes the SQL value NULL.
  if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) return;
  // Two blobs are searched as bytes and answered with a byte position; any other pair is treated
  // as text.
  const bool blobs = sqlite3_value_type(args[0]) == SQLITE_BLOB && sqlite3_value_type(args[1]) == SQLITE_BLOB;
  const std::string_view needle = ValueBytes(args[1], blobs);
  const std::string_view haystack = ValueBytes(args[0], blobs);
  // An empty needle is found at position 1, even in an empty text.
  if (needle.empty()) return sqlite3_result_int64(context, 1);
  const size_t at = FindFrom(haystack, 0, needle);
  if (at == std::string_view::npos) return sqlite3_result_int64(context, 0);
  if (blobs) return sqlite3_result_int64(context, static_cast<sqlite3_int64>(at) + 1);
  // The position in characters: the bytes before it that begin one.
  const auto begins = std::count_if(haystack.begin(), haystack.begin() + static_cast<std::ptrdiff_t>(at),
                                    [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  // SQL positions start at 1. Looking for "a" behind one three-byte character, at is 3, but only
  // one byte before it begins a character, so the result is 2.
  sqlite3_result_int64(context, static_cast<sqlite3_int64>(begins) + 1);
}

// Builds the result from left to right and goes on behind each match in the original text, so
// inserted text is not searched again. Replacing "aa" by "b" in "aaa" matches at 0, goes on from
// 2, finds no more and appends the last "a", giving "ba".
void Replace(sqlite3_context* context, int, sqlite3_value** args) {
  for (int i = 0; i < 3; ++i) {
    if (sqlite3_value_type(args[i]) == SQLITE_NULL) return;
  }
  const std::string_view pattern = ValueBytes(args[1], false);
  const std::string_view text = ValueBytes(args[0], false);
  // An empty pattern would match without moving from forward and the loop below would not end, so
  // the text is returned unchanged.
  if (pattern.empty()) return sqlite3_result_value(context, args[0]);
  const std::string_view with = ValueBytes(args[2], false);
  // A new limit of -1 only reads the current one, which OpenReader lowers for client connections.
  const auto limit = static_cast<size_t>(sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1));
  std::string out;
  size_t from = 0;
  for (size_t at; (at = FindFrom(text, from, pattern)) != std::string_view::npos; from = at + pattern.size()) {
    out.append(text.substr(from, at - from));
    out.append(with);
    // Checked at each match and not just at the end, so a short pattern with a long replacement
    // stops soon after passing the limit instead of filling memory.
    if (out.size() > limit) return sqlite3_result_error_toobig(context);
  }
  out.append(text.substr(from));
  if (out.size() > limit) return sqlite3_result_error_toobig(context);
  sqlite3_result_text64(context, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

struct StmtCloser {
  void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtCloser>;

}  // namespace

// One connection together with what its progress handler needs. SQLite holds the address of this
// object, so it lives on the heap and only the owning pointer moves between pool and lease.
struct Store::Reader {
  SqliteDb db;
  // Statements prepared on this connection, by their text: preparing costs more
  // than running the small statements that come again and again. Declared
  // after db, so they are finalized before it closes.
  std::unordered_map<std::string, StmtPtr> statements;
  // A reader that was never armed has no deadline. The service's own lookups do not call Arm.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // Points at the store's flag. OpenReader sets it before installing the handler, since Progress
  // reads it without a null test.
  const std::atomic<bool>* cancelled = nullptr;
  bool timed_out = false;

  void Arm(std::chrono::seconds timeout) {
    deadline = std::chrono::steady_clock::now() + timeout;
    timed_out = false;
  }

  static int Progress(void* self) {
    // A return value other than zero makes SQLite abandon the running statement with an interrupt
    // error. timed_out is set only for the deadline, so the query methods can tell a slow
    // statement from a cancelled one.
    auto* reader = static_cast<Reader*>(self);
    // Relaxed order is enough, as no other data is handed over with the flag.
    if (reader->cancelled->load(std::memory_order_relaxed)) return 1;
    if (std::chrono::steady_clock::now() > reader->deadline) {
      reader->timed_out = true;
      return 1;
    }
    return 0;
  }
};

// A reader borrowed from a pool for one call.
class Store::Lease {
 public:
  explicit Lease(Pool& pool) : pool_(pool), reader_(pool.Acquire()) {}
  // Gives the reader back on exceptions too. Statements declared after the lease are destroyed
  // before it, so the reader returns to the pool with no statement running; keep that order of
  // declaration.
  ~Lease() { pool_.Release(std::move(reader_)); }
  Reader* operator->() const { return reader_.get(); }
  sqlite3* db() const { return reader_->db.get(); }

 private:
  Pool& pool_;
  std::unique_ptr<Reader> reader_;
};

std::unique_ptr<Store::Reader> Store::Pool::Acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<Reader> reader = std::move(idle_.back());
      idle_.pop_back();
      return reader;
    }
  }
  // Opened after the lock is released, so a slow open does not hold up other calls. The pool has
  // no upper bound: it grows to as many readers as were in use at the same time.
  return store_.OpenReader(for_clients_);
}

Store::Pool::Pool(Store& store, bool for_clients) : store_(store), for_clients_(for_clients) {}

// Defined here, where Reader is a complete type, which destroying the idle readers needs.
Store::Pool::~Pool() = default;

void Store::Pool::Release(std::unique_ptr<Reader> reader) {
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(reader));
}

void CreateServiceTables(sqlite3* db) { ExecSql(db, kSchema); }

namespace {

// A database without the service's tables would serve and refuse every login.
void RequireServiceTables(sqlite3* db) {
  for (const char* table : {"RPT_MANAGER", kUsersTable, "HR_LABELS", "HR_COLORS", "HR_OPTIONS"}) {
    // Names are matched without case, as SQLite itself resolves them, so a database made with
    // "hr_users" is accepted.
    SqlStatement stmt(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ? COLLATE NOCASE");
    stmt.Bind(1, std::string_view(table));
    if (!stmt.Step()) {
      throw SqliteError("not a database of this service (no table " + std::string(table) +
                        "): run with --demo or create the tables");
    }
  }
}

}  // namespace

Store::Store(const std::string& path, bool create, StoreLimits limits)
    : path_(path), limits_(limits) {
  // The overload with an error code does not throw; a path that cannot be examined counts as
  // absent.
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  if (!create && !exists) {
    throw SqliteError("the database " + path + " does not exist: run with --demo to create one");
  }
  // Noted before the open below, which creates the file. An existing database keeps the
  // permissions it has.
  const bool made = create && !exists;
  writer_ = OpenSqlite(path, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
  // A database this service makes is its user's alone, whatever the umask:
  // it holds the password hashes. SQLite makes its -wal and -shm files with
  // the database's mode, and the file is still empty here.
  if (made) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, error);
    if (error) throw SqliteError("cannot make the database " + path + " private: " + error.message());
  }
  // Set before the first SQL, because the switch to WAL may meet a lock of another process. SQLite
  // then retries for up to five seconds instead of failing at once.
  sqlite3_busy_timeout(writer_.get(), kBusyTimeoutMs);
  try {
    // In WAL mode readers go on reading while the writer commits, which the separate connections
    // here rely on. The mode is stored in the file, so readers opened later find it set.
    ExecSql(writer_.get(), "PRAGMA journal_mode=WAL");
    if (create) {
      CreateServiceTables(writer_.get());
    } else {
      RequireServiceTables(writer_.get());
    }
  } catch (const SqliteError& e) {
    throw SqliteError("the database " + path + ": " + e.what());
  }
}

Store::~Store() = default;

bool Store::ClientMayCall(std::string_view function) {
  return std::any_of(std::begin(kClientFunctions), std::end(kClientFunctions),
                     [&](std::string_view allowed) {
                       // Without the size test a mere beginning would pass: "mi" equals the first
                       // two characters of "min".
                       return allowed.size() == function.size() &&
                              strncasecmp(allowed.data(), function.data(), function.size()) == 0;
                     });
}

std::unique_ptr<Store::Reader> Store::OpenReader(bool for_clients) {
  auto reader = std::make_unique<Reader>();
  // NOMUTEX drops SQLite's own lock on the connection. That holds because a lease gives the reader
  // to one call at a time; sqlite3_interrupt, used by CancelAll, may be called from another
  // thread.
  reader->db = OpenSqlite(path_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  reader->cancelled = &cancelled_;
  sqlite3* db = reader->db.get();
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_progress_handler(db, kProgressSteps, &Reader::Progress, reader.get());
  if (for_clients) {
    // SQLite takes limits as int, so a larger size is cut before the cast: 5000000000 becomes
    // 1000000000 instead of wrapping.
    const auto cap = [](size_t n) { return static_cast<int>(std::min<size_t>(n, 1000000000)); };
    // A single value longer than the whole answer could not be sent, so the smaller of the two
    // limits applies. With 10 MB per value and 4 MB per answer it is 4 MB.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH,
                  cap(std::min(limits_.max_value_bytes, limits_.max_answer_bytes)));
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, cap(limits_.max_statement_bytes));
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, limits_.max_like_pattern_bytes);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_set_authorizer(db, &AuthorizeClient, nullptr);
    // A function registered with the name and argument count of a built-in one takes its place on
    // this connection. INNOCUOUS keeps it usable inside views and triggers, and DETERMINISTIC lets
    // SQLite evaluate a call with constant arguments once.
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "instr", 2, kFlags, nullptr, &Instr, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "replace", 3, kFlags, nullptr, &Replace, nullptr, nullptr, nullptr);
  }
  {
    // The list holds plain pointers for CancelAll and owns nothing. A reader opened after a cancel
    // still sees the flag through its progress handler.
    std::lock_guard lock(open_mutex_);
    open_readers_.push_back(db);
  }
  return reader;
}

namespace {

// Prepares exactly one reading statement of the client's text.
StmtPtr PrepareClientStatement(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK) {
    throw StatementError(std::string_view(sqlite3_errmsg(db)));
  }
  StmtPtr stmt(raw);
  // Blanks or comments alone compile without an error but yield no statement.
  if (!stmt) throw StatementError(std::string_view("the statement is empty"));
  const std::string_view rest(tail, static_cast<size_t>(sql.data() + sql.size() - tail));
  sqlite3_stmt* next = nullptr;
  // The text behind the first statement is compiled as well. Blanks and comments give no statement
  // and pass, so "SELECT 1; -- done" is accepted, while "SELECT 1; SELECT 2" is refused.
  const int rc =
      sqlite3_prepare_v2(db, rest.data(), static_cast<int>(rest.size()), &next, nullptr);
  // Owned before the test, so a second statement is finalized when the exception leaves.
  StmtPtr second(next);
  if (rc != SQLITE_OK || second) {
    throw StatementError(std::string_view("only one statement is allowed"));
  }
  if (!sqlite3_stmt_readonly(stmt.get())) {
    throw StatementError(std::string_view("only reading statements are allowed"));
  }
  return stmt;
}

// For the service's own SQL: it has the signature CachedStatement expects, but raises SqliteError,
// as a failure here is not the client's.
StmtPtr PrepareLookup(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
    throw SqliteError(std::string_view(sqlite3_errmsg(db)));
  return StmtPtr(raw);
}

constexpr size_t kMaxCachedStatements = 64;

// A statement of the connection's cache, prepared on first use (a statement
// that fails to prepare is not kept). Reset when the use ends, so no read
// transaction outlives the call.
class CachedStatement {
 public:
  CachedStatement(std::unordered_map<std::string, StmtPtr>& cache, sqlite3* db, std::string_view sql,
                  StmtPtr (*prepare)(sqlite3*, std::string_view)) {
    // The exact text is the key, so the same query with other spacing is another entry.
    std::string key(sql);
    auto it = cache.find(key);
    if (it == cache.end()) {
      StmtPtr stmt = prepare(db, sql);
      // A full cache is emptied whole: the 65th different text drops the other 64 and starts again
      // with one. No dropped statement is running, since a call uses one cached statement at a
      // time on its leased reader. Preparing comes first, so a text that fails costs no entries.
      if (cache.size() >= kMaxCachedStatements) cache.clear();
      it = cache.emplace(std::move(key), std::move(stmt)).first;
    }
    // The cache remains the owner, so it must not be cleared while this object lives.
    stmt_ = it->second.get();
  }
  ~CachedStatement() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_;
};

std::string ValueText(sqlite3_stmt* stmt, int column) {
  // Enough for the longest number: a 64-bit integer takes up to 20 characters and the shortest
  // exact form of a double up to 24.
  char buffer[32];
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
      // The caller cannot tell NULL from an empty text.
      return {};
    case SQLITE_INTEGER: {
      const auto r = std::to_chars(buffer, buffer + sizeof buffer,
                                   static_cast<int64_t>(sqlite3_column_int64(stmt, column)));
      return std::string(buffer, r.ptr);
    }
    case SQLITE_FLOAT: {
      // Writes the fewest digits that read back as the same double, whatever the locale: 0.1 gives
      // "0.1" and 1.0 gives "1".
      const auto r = std::to_chars(buffer, buffer + sizeof buffer, sqlite3_column_double(stmt, column));
      return std::string(buffer, r.ptr);
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
      // Raw bytes may be neither UTF-8 nor allowed in XML, so a blob travels as Base64.
      return Base64Encode(std::string_view(data ? data : "",
                                           static_cast<size_t>(sqlite3_column_bytes(stmt, column))));
    }
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
    }
  }
}

}  // namespace

std::string Store::QueryPacket(std::string_view sql) {
  Lease reader(clients_);
  CachedStatement stmt(reader->statements, reader.db(), sql, &PrepareClientStatement);
  // Needed for each call, because a pooled reader still carries the deadline and the timed_out
  // mark of its last use.
  reader->Arm(limits_.statement_timeout);
  try {
    return BuildDataPacket(reader.db(), stmt.get(), limits_.max_answer_bytes);
  } catch (const SqliteError& e) {
    // SQLite reports a passed deadline only as an interruption, so the mark decides whether the
    // client is told about the time limit. After a cancel the client gets SQLite's own text.
    if (reader->timed_out) {
      throw StatementError("the statement ran longer than " +
                           std::to_string(limits_.statement_timeout.count()) + " seconds");
    }
    throw StatementError(e.Message());
  } catch (const AnswerTooLarge& e) {
    throw StatementError(e.Message());
  }
}

std::string Store::QueryScalar(std::string_view sql) {
  Lease reader(clients_);
  CachedStatement stmt(reader->statements, reader.db(), sql, &PrepareClientStatement);
  reader->Arm(limits_.statement_timeout);
  // A single step: just the first row's first column is used, and the reset in the CachedStatement
  // destructor drops the rest. No row at all gives an empty string, as NULL does.
  const int rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_DONE) return {};
  if (rc != SQLITE_ROW) {
    if (reader->timed_out) {
      throw StatementError("the statement ran longer than " +
                           std::to_string(limits_.statement_timeout.count()) + " seconds");
    }
    throw StatementError(std::string_view(sqlite3_errmsg(reader.db())));
  }
  if (sqlite3_column_count(stmt.get()) == 0) return {};
  return ValueText(stmt.get(), 0);
}

std::optional<UserRow> Store::FindUser(std::string_view name) {
  Lease reader(lookups_);
  // With the table as kSchema makes it, names are compared byte for byte, so "Demo" and "demo" are
  // different users.
  SqlStatement stmt(reader.db(), "SELECT PASSWORD_HASH, A0188 FROM HR_USERS WHERE USER_NAME = ?");
  stmt.Bind(1, name);
  if (!stmt.Step()) return std::nullopt;
  return UserRow{stmt.ColumnText(0).value_or(""), static_cast<int32_t>(stmt.ColumnInt(1))};
}

std::optional<std::string> Store::Label(int32_t language, std::string_view code) {
  Lease reader(lookups_);
  SqlStatement stmt(reader.db(),
                    "SELECT LABEL FROM HR_LABELS WHERE LANGUAGE_INDEX = ? AND FUNC_CODE = ?");
  stmt.Bind(1, int64_t{language}).Bind(2, code);
  if (!stmt.Step()) return std::nullopt;
  return stmt.ColumnText(0);
}

std::optional<std::string> Store::Color(int32_t code) {
  Lease reader(lookups_);
  SqlStatement stmt(reader.db(), "SELECT COLOR FROM HR_COLORS WHERE CODE = ?");
  stmt.Bind(1, int64_t{code});
  if (!stmt.Step()) return std::nullopt;
  return stmt.ColumnText(0);
}

std::optional<std::string> Store::Option(std::string_view name) {
  Lease reader(lookups_);
  // The text is constant, so each pooled connection compiles it once and reuses it until its cache
  // is emptied.
  CachedStatement stmt(reader->statements, reader.db(), "SELECT VALUE FROM HR_OPTIONS WHERE NAME = ?",
                       &PrepareLookup);
  sqlite3_bind_text(stmt.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) throw SqliteError(std::string_view(sqlite3_errmsg(reader.db())));
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
  // A stored NULL reads like a missing option, while an empty text comes back as an empty string.
  if (!text) return std::nullopt;
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt.get(), 0)));
}

void Store::Write(const std::function<void(sqlite3*)>& fn) {
  std::lock_guard lock(write_mutex_);
  sqlite3* db = writer_.get();
  // IMMEDIATE takes the write lock at once, so waiting for another process happens here, before fn
  // has done anything. It stands outside the try because a failed BEGIN leaves nothing to roll
  // back. fn must not begin or commit by itself, since SQLite does not nest transactions.
  ExecSql(db, "BEGIN IMMEDIATE");
  try {
    fn(db);
    // Inside the try, so a failed commit is rolled back as well and the writer is free for the
    // next call.
    ExecSql(db, "COMMIT");
  } catch (...) {
    // Called directly and its result ignored: SQLite may already have rolled back by itself, and
    // an exception from here would replace the one being passed on.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void Store::CancelAll() {
  // An interrupt reaches only statements running at that moment; the flag stops later ones at
  // their first progress check, though one shorter than kProgressSteps may still finish. The
  // writer is not in the list, so a write in progress goes on.
  cancelled_.store(true);
  // Readers are only closed with the store, so every handle here is open.
  std::lock_guard lock(open_mutex_);
  for (sqlite3* db : open_readers_) sqlite3_interrupt(db);
}

}  // namespace hr

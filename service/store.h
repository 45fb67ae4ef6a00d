// The service's SQLite database: the report table RPT_MANAGER, the people in
// A01Short, and the service's own tables of users, labels, colours and
// options.
//
// One writing connection lives as long as the store; readers come from two
// pools, one for the clients' statements (read-only, one statement, an
// authorizer that refuses writes, the users' hashes and every SQL function
// not on the list a report may call) and one for the service's own look-ups. A thread holds a reader only for one call, so each
// worker thread uses one connection at a time. The database is in WAL mode, so
// readers never wait for each other.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure/failure.h"
#include "service/service_options.h"
#include "service/sqlite_util.h"

namespace hr {

// A client statement that failed; the message is what the client is told
// after "SYS: ".
class StatementError : public Exception {
 public:
  using Exception::Exception;
};

struct UserRow {
  std::string password_hash;
  int32_t person = 0;  // A0188
};

class Store {
 public:
  // Opens path; with create the file is made when missing. Creates the
  // service's tables that are missing. Raises SqliteError.
  Store(const std::string& path, bool create, StoreLimits limits = {});
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Runs one reading statement (UTF-8) and answers its data packet. Raises
  // StatementError for a refused or failed statement, a timeout or an answer
  // that is too large.
  std::string QueryPacket(std::string_view sql);
  // The first column of the first row as text; empty without a row or for NULL.
  std::string QueryScalar(std::string_view sql);

  std::optional<UserRow> FindUser(std::string_view name);
  std::optional<std::string> Label(int32_t language, std::string_view code);
  std::optional<std::string> Color(int32_t code);
  std::optional<std::string> Option(std::string_view name);

  // Runs fn on the writing connection inside one transaction; a failure rolls
  // it back and passes on.
  void Write(const std::function<void(sqlite3*)>& fn);

  // Makes every running and later statement stop with an error (shutdown):
  // running ones are interrupted at once. From any thread.
  void CancelAll();

  // True when a client statement may call the SQL function of this name.
  static bool ClientMayCall(std::string_view function);

  struct Reader;  // a pooled reading connection

 private:
  class Pool {
   public:
    Pool(Store& store, bool for_clients);
    ~Pool();
    std::unique_ptr<Reader> Acquire();
    void Release(std::unique_ptr<Reader> reader);

   private:
    Store& store_;
    const bool for_clients_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Reader>> idle_;
  };
  class Lease;

  std::unique_ptr<Reader> OpenReader(bool for_clients);

  const std::string path_;
  const StoreLimits limits_;
  std::atomic<bool> cancelled_{false};
  std::mutex open_mutex_;
  std::vector<sqlite3*> open_readers_;  // every reader's connection, for CancelAll
  std::mutex write_mutex_;
  SqliteDb writer_;
  Pool clients_{*this, true};
  Pool lookups_{*this, false};
};

// Creates the service's tables where they are missing.
void CreateServiceTables(sqlite3* db);

}  // namespace hr

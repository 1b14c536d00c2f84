#pragma once
// A read-only SQLite connection for databases of other programs (always a private copy):
// opened without write access, never created, without SQLite's own mutex (one thread
// uses it) and with a busy time-out, so a lock left in a copied side file waits briefly
// instead of failing at once. Only fixed statements run; a parameter is bound, never
// spliced in.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace corvantix::forensics {

inline constexpr int kSqliteBusyTimeoutMs = 2000;

// One row of a running statement; valid only inside the row callback.
class SqliteRow {
 public:
  explicit SqliteRow(sqlite3_stmt* stmt) : stmt_(stmt) {}
  bool is_null(int column) const;
  // The column as text (UTF-8), none when NULL.
  std::optional<std::string> text(int column) const;
  std::int64_t integer(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

class SqliteDb {
 public:
  // `native_path` is platform::native_path of the file. Errors carry
  // SQLite's message.
  static Result<SqliteDb> open_read_only(const std::string& native_path);

  // The integer of the first column of the first row (SELECT COUNT(*) ...).
  Result<std::int64_t> count(std::string_view sql) const;

  // Steps `sql` with ?1 bound to `param1` when given; `on_row` answers false to stop.
  Status each_row(std::string_view sql, std::optional<std::int64_t> param1,
                  const std::function<bool(const SqliteRow&)>& on_row) const;

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  explicit SqliteDb(sqlite3* db) : db_(db) {}
  std::unique_ptr<sqlite3, Closer> db_;
};

}  // namespace corvantix::forensics

/*
 * Runs fixed SQL over one owned SQLite connection. count and each_row both compile their text
 * through prepare, step the statement and turn a failing SQLite code into an error with its
 * message. Connection and statement sit in owning pointers, so each early return releases them. A
 * row handed to the callback only borrows the running statement.
 */
#include "forensics/sqlite_db.h"

#include <sqlite3.h>

namespace corvantix::forensics {

namespace {

struct StatementCloser {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

std::string sqlite_message(sqlite3* db, int code) {
  // Without a handle there is no connection to ask, so the text comes from the code alone.
  const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return text != nullptr ? std::string(text) : "SQLite error " + std::to_string(code);
}

Result<Statement> prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  Statement stmt(raw);
  if (rc != SQLITE_OK) return make_error(sqlite_message(db, rc));
  // SQL holding only white space or a comment compiles with SQLITE_OK but yields no statement.
  if (!stmt) return make_error("empty statement");
  return stmt;
}

}  // namespace

void SqliteDb::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

bool SqliteRow::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::optional<std::string> SqliteRow::text(int column) const {
  if (is_null(column)) return std::nullopt;
  const auto* bytes = sqlite3_column_text(stmt_, column);
  // Asked after the text, because sqlite3_column_text may convert the value to UTF-8 and so change
  // its length.
  const int size = sqlite3_column_bytes(stmt_, column);
  if (bytes == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

std::int64_t SqliteRow::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

Result<SqliteDb> SqliteDb::open_read_only(const std::string& native_path) {
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(native_path.c_str(), &raw, flags, nullptr);
  // Owned before the check: SQLite usually hands out a handle even when opening fails, and it must
  // be closed.
  SqliteDb db(raw);
  if (rc != SQLITE_OK) return make_error(sqlite_message(raw, rc));
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, kSqliteBusyTimeoutMs);
  return db;
}

Result<std::int64_t> SqliteDb::count(std::string_view sql) const {
  auto stmt = prepare(db_.get(), sql);
  if (!stmt) return std::move(stmt).take_error();
  const int rc = sqlite3_step(stmt->get());
  // A query without a row ends in SQLITE_DONE, which is an error here and not a zero.
  if (rc != SQLITE_ROW) return make_error(sqlite_message(db_.get(), rc));
  return sqlite3_column_int64(stmt->get(), 0);
}

Status SqliteDb::each_row(std::string_view sql, std::optional<std::int64_t> param1,
                          const std::function<bool(const SqliteRow&)>& on_row) const {
  auto stmt = prepare(db_.get(), sql);
  if (!stmt) return std::move(stmt).take_error();
  if (param1) {
    const int rc = sqlite3_bind_int64(stmt->get(), 1, *param1);
    if (rc != SQLITE_OK) return make_error(sqlite_message(db_.get(), rc));
  }
  for (;;) {
    const int rc = sqlite3_step(stmt->get());
    if (rc == SQLITE_DONE) return {};
    if (rc != SQLITE_ROW) return make_error(sqlite_message(db_.get(), rc));
    // A stop asked for by the callback counts as success, like reaching the last row.
    if (!on_row(SqliteRow(stmt->get()))) return {};
  }
}

}  // namespace corvantix::forensics

#pragma once
// SQLite databases the tests make: a file (through the file-system port's native path)
// filled by one SQL script, optionally kept open for writing as a running browser does.
#include <sqlite3.h>

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/native_path.h"

namespace corvantix::testing {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// Runs `script` on a new database at the Windows path; an empty handle and a test
// failure when anything goes wrong.
inline SqliteHandle make_sqlite(const platform::FileSystem& fs, const std::string& path,
                                const std::string& script) {
  auto native = platform::native_path(fs, path);
  if (!native) return {};
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(native->c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  SqliteHandle db(raw);
  if (rc != SQLITE_OK) return {};
  char* error = nullptr;
  if (sqlite3_exec(raw, script.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    sqlite3_free(error);
    return {};
  }
  return db;
}

// A Chromium History schema with the two tables the collector reads.
inline const std::string kChromiumHistorySchema =
    "CREATE TABLE urls(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,"
    " visit_count INTEGER DEFAULT 0 NOT NULL, last_visit_time INTEGER NOT NULL);"
    "CREATE TABLE visits(id INTEGER PRIMARY KEY, url INTEGER NOT NULL, visit_time INTEGER NOT "
    "NULL);";

inline const std::string kFirefoxPlacesSchema =
    "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR);"
    "CREATE TABLE moz_historyvisits(id INTEGER PRIMARY KEY, place_id INTEGER, visit_date "
    "INTEGER);";

}  // namespace corvantix::testing

#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Owners for SQLite's connection and statement handles, and the few calls
// the store makes on a statement. Every value goes in as a bound parameter:
// no text of a caller's ever becomes part of SQL.

struct SqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteClose>;

class SqliteStatement {
 public:
  SqliteStatement() = default;
  // Prepares `sql` on `db`; check ok() before use.
  SqliteStatement(sqlite3* db, std::string_view sql);
  bool ok() const { return stmt_ != nullptr; }
  // The result of preparing: SQLITE_OK, or why it failed.
  int prepareCode() const { return prepareCode_; }

  // Parameters count from 1, as SQLite counts them. The bytes are copied.
  void BindBlob(int index, std::string_view bytes);
  void BindText(int index, std::string_view text);
  void BindInt(int index, std::int64_t value);
  void BindNull(int index);

  // One step: SQLITE_ROW, SQLITE_DONE, or the extended error code.
  int Step();
  // Ready to run again, with its parameters cleared.
  void Reset();

  std::int64_t Int(int column) const;
  std::string Bytes(int column) const;  // a blob or a text, byte for byte
  bool IsNull(int column) const;

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
  int prepareCode_ = SQLITE_OK;
};

// Runs statements that take no parameters and give no rows (schema, pragmas,
// BEGIN/COMMIT). Returns SQLITE_OK or the extended error code.
int SqliteExec(sqlite3* db, const char* sql);

/*
 * Runs SQL through SQLite's C API. A statement is prepared once, then bound, stepped and read by
 * column, and Reset makes it ready for another round. Column values belong to the current row, so
 * they are read before the next Step or Reset.
 */
#include "store/sqlite_handles.h"

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  prepareCode_ = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  // On failure `stmt_` stays empty, which is what makes ok() false.
  if (prepareCode_ == SQLITE_OK)
    stmt_.reset(raw);
  else
    sqlite3_finalize(raw);
}

void SqliteStatement::BindBlob(int index, std::string_view bytes) {
  // A zero-length blob, not NULL, for an empty name.
  if (bytes.empty())
    sqlite3_bind_zeroblob(stmt_.get(), index, 0);
  else
    sqlite3_bind_blob64(stmt_.get(), index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

void SqliteStatement::BindText(int index, std::string_view text) {
  sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                      SQLITE_UTF8);
}

void SqliteStatement::BindInt(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_.get(), index, value);
}

void SqliteStatement::BindNull(int index) { sqlite3_bind_null(stmt_.get(), index); }

int SqliteStatement::Step() { return sqlite3_step(stmt_.get()); }

void SqliteStatement::Reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_.get());
  // sqlite3_reset keeps the bindings, so without this a parameter left unbound next time would
  // reuse its old value.
  sqlite3_clear_bindings(stmt_.get());
}

std::int64_t SqliteStatement::Int(int column) const {
  return sqlite3_column_int64(stmt_.get(), column);
}

std::string SqliteStatement::Bytes(int column) const {
  // The pointer first, then the size: asking for the size first could
  // convert the value after it was measured.
  const void* data = sqlite3_column_blob(stmt_.get(), column);
  const int size = sqlite3_column_bytes(stmt_.get(), column);
  // SQLite gives a null pointer for NULL and for a zero-length blob alike; only IsNull tells them
  // apart.
  return data
             ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
             : std::string();
}

bool SqliteStatement::IsNull(int column) const {
  return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL;
}

int SqliteExec(sqlite3* db, const char* sql) {
  // A failure part of the way leaves the earlier statements in `sql` run.
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK
             ? SQLITE_OK
             : sqlite3_extended_errcode(db);
}

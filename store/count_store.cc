#include "store/count_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Answers are found by name and source, newest first: the index serves both
// the kept count a run looks for and a name's history.
constexpr char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS sources(
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  address TEXT NOT NULL,
  count_pointer TEXT NOT NULL,
  UNIQUE(kind, address, count_pointer));
CREATE TABLE IF NOT EXISTS answers(
  id INTEGER PRIMARY KEY,
  name BLOB NOT NULL,
  source INTEGER NOT NULL REFERENCES sources(id),
  asked_at INTEGER NOT NULL,
  count TEXT,
  reason TEXT NOT NULL,
  tries INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS answers_by_name_source ON answers(name, source, asked_at);
PRAGMA user_version = 1;
)sql";

bool Damaged(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// "20261210T140300Z": a UTC time that sorts and fits in a file name.
std::string FileTime(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

std::string Reason(int code) { return sqlite3_errstr(code); }

}  // namespace

std::string SourceIdentity::Label() const {
  std::string host = address;
  if (const std::size_t scheme = host.find("://"); scheme != std::string::npos)
    host.erase(0, scheme + 3);
  if (const std::size_t at = host.find('@');
      at != std::string::npos && at < host.find_first_of("/?#"))
    host.erase(0, at + 1);
  host = host.substr(0, host.find_first_of("/?#"));
  // A port is not part of the name people know a service by; an IPv6 host
  // keeps its brackets.
  if (const std::size_t colon = host.rfind(':');
      colon != std::string::npos && host.find(']') == std::string::npos)
    host.erase(colon);
  else if (const std::size_t end = host.find("]:"); end != std::string::npos)
    host.erase(end + 1);
  return host.empty() ? kind : host;
}

CountStore::CountStore(std::string path, Tell tell, StoreOptions options)
    : path_(std::move(path)), tell_(std::move(tell)), options_(options) {}

CountStore::~CountStore() { Close(); }

bool CountStore::Usable() { return Open(); }

CountStore::Reading::Reading(CountStore& store) : store_(store) {
  if (store_.Open() && SqliteExec(store_.db_.get(), "BEGIN") == SQLITE_OK)
    began_ = store_.db_.get();
}

CountStore::Reading::~Reading() {
  // Not when the store was closed meanwhile (moved aside, turned off).
  if (began_ && store_.db_.get() == began_) SqliteExec(began_, "COMMIT");
}

CountStore::Header CountStore::ReadHeader(int* version) const {
  std::ifstream file(path_, std::ios::binary);
  if (!file) return Header::kUsable;  // missing: made afresh
  char header[100];
  file.read(header, sizeof header);
  const std::streamsize got = file.gcount();
  // An empty file is an empty database to SQLite.
  if (got == 0) return Header::kUsable;
  if (got < static_cast<std::streamsize>(sizeof header) ||
      std::memcmp(header, "SQLite format 3", 16) != 0)
    return Header::kNotADatabase;
  const auto* v = reinterpret_cast<const unsigned char*>(header + 60);
  *version = static_cast<int>((std::uint32_t{v[0]} << 24) | (std::uint32_t{v[1]} << 16) |
                              (std::uint32_t{v[2]} << 8) | std::uint32_t{v[3]});
  return *version > kSchemaVersion ? Header::kNewer : Header::kUsable;
}

bool CountStore::Open() {
  if (state_ == State::kOpen) return true;
  if (state_ == State::kOff) return false;
  std::error_code ec;
  const fs::path folder = fs::path(path_).parent_path();
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) {
      TurnOff("cannot make the folder " + folder.string() + ": " + ec.message());
      return false;
    }
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    int version = 0;
    const Header header = ReadHeader(&version);
    if (header == Header::kNewer) {
      // Not even opened: SQLite would make its own files beside it.
      TurnOff(path_ + " was made by a newer version of the program (its schema " +
              std::to_string(version) + ", this one knows " +
              std::to_string(kSchemaVersion) + "), and is left as it is");
      return false;
    }
    if (header == Header::kNotADatabase) {
      if (movedAside_) break;
      MoveAside();
      if (state_ == State::kOff) return false;
      continue;
    }
    if (OpenFile()) {
      state_ = State::kOpen;
      return true;
    }
    if (state_ == State::kOff) return false;
    // OpenFile found the file damaged and moved it aside: once more.
  }
  if (state_ != State::kOff) TurnOff(path_ + " is damaged");
  return false;
}

bool CountStore::OpenFile() {
  sqlite3* raw = nullptr;
  int code = sqlite3_open_v2(path_.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  db_.reset(raw);  // closed even when the open failed
  const auto failed = [&](int why) {
    if (Damaged(why) && !movedAside_) {
      MoveAside();
      return false;
    }
    TurnOff("cannot open " + path_ + ": " + Reason(why));
    return false;
  };
  if (code != SQLITE_OK) return failed(code);
  sqlite3_extended_result_codes(db_.get(), 1);
  sqlite3_busy_timeout(db_.get(), static_cast<int>(kBusyWait.count()));
  if (sqlite3_db_readonly(db_.get(), "main") == 1) {
    TurnOff("cannot write " + path_);
    return false;
  }
  if (options_.maxPages)
    SqliteExec(db_.get(),
               ("PRAGMA max_page_count = " + std::to_string(*options_.maxPages)).c_str());
  // WAL: a reader never waits for a writer, and with synchronous NORMAL a
  // commit survives the process being killed (the operating system holds
  // it), without a flush to the disk for every answer.
  if ((code = SqliteExec(db_.get(), "PRAGMA journal_mode = WAL")) != SQLITE_OK ||
      (code = SqliteExec(db_.get(), "PRAGMA synchronous = NORMAL")) != SQLITE_OK)
    return failed(code);
  SqliteStatement version(db_.get(), "PRAGMA user_version");
  if (!version.ok()) return failed(version.prepareCode());
  code = version.Step();
  if (code != SQLITE_ROW) return failed(code);
  const std::int64_t found = version.Int(0);
  if (found > kSchemaVersion) {
    TurnOff(path_ + " was made by a newer version of the program, and is left as it is");
    return false;
  }
  if (found < kSchemaVersion && !MakeSchema()) return false;
  if (!Prepare()) {
    // A file of this schema without the tables of it was not made by us.
    return failed(SQLITE_CORRUPT);
  }
  return true;
}

bool CountStore::MakeSchema() {
  // IMMEDIATE: two programs that make the store at once take turns.
  int code = SqliteExec(db_.get(), "BEGIN IMMEDIATE");
  if (code == SQLITE_OK) code = SqliteExec(db_.get(), kSchema);
  if (code == SQLITE_OK) code = SqliteExec(db_.get(), "COMMIT");
  if (code == SQLITE_OK) return true;
  SqliteExec(db_.get(), "ROLLBACK");
  if (Damaged(code) && !movedAside_) {
    MoveAside();
    return false;
  }
  TurnOff("cannot write " + path_ + ": " + Reason(code));
  return false;
}

bool CountStore::Prepare() {
  sqlite3* db = db_.get();
  findSource_ = SqliteStatement(
      db,
      "SELECT id FROM sources WHERE kind = ?1 AND address = ?2 AND count_pointer = ?3");
  addSource_ = SqliteStatement(
      db,
      "INSERT OR IGNORE INTO sources(kind, address, count_pointer) VALUES(?1, ?2, ?3)");
  latest_ = SqliteStatement(
      db,
      "SELECT asked_at, count, tries FROM answers WHERE name = ?1 AND source = ?2 "
      "AND asked_at >= ?3 AND count IS NOT NULL ORDER BY asked_at DESC, id DESC LIMIT 1");
  keep_ =
      SqliteStatement(db,
                      "INSERT INTO answers(name, source, asked_at, count, reason, tries) "
                      "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  history_ = SqliteStatement(
      db,
      "SELECT a.asked_at, a.count, a.reason, a.tries, s.kind, s.address, s.count_pointer "
      "FROM answers a JOIN sources s ON s.id = a.source WHERE a.name = ?1 "
      "ORDER BY a.asked_at DESC, a.id DESC");
  return findSource_.ok() && addSource_.ok() && latest_.ok() && keep_.ok() &&
         history_.ok();
}

std::int64_t CountStore::SourceId(const SourceIdentity& source, bool create) {
  for (const KnownSource& known : sources_)
    if (known.source == source) return known.id;
  const auto bind = [&](SqliteStatement& s) {
    s.Reset();
    s.BindText(1, source.kind);
    s.BindText(2, source.address);
    s.BindText(3, source.countPointer);
  };
  bind(findSource_);
  int code = findSource_.Step();
  if (code == SQLITE_DONE && create) {
    bind(addSource_);
    code = addSource_.Step();
    addSource_.Reset();
    if (code != SQLITE_DONE) return Failed(code, "write") ? -1 : 0;
    bind(findSource_);
    code = findSource_.Step();
  }
  std::int64_t id = 0;
  if (code == SQLITE_ROW) {
    id = findSource_.Int(0);
    sources_.push_back({source, id});
  } else if (code != SQLITE_DONE) {
    findSource_.Reset();
    return Failed(code, "read") ? -1 : 0;
  }
  findSource_.Reset();
  return id;
}

std::optional<StoredAnswer> CountStore::LatestCount(const std::string& name,
                                                    const SourceIdentity& source,
                                                    std::chrono::sys_seconds notBefore) {
  for (int attempt = 0; attempt < 2 && Open(); ++attempt) {
    const std::int64_t id = SourceId(source, false);
    if (id < 0) continue;  // moved aside: the new store is asked
    if (id == 0) return std::nullopt;
    latest_.Reset();
    latest_.BindBlob(1, name);
    latest_.BindInt(2, id);
    latest_.BindInt(3, notBefore.time_since_epoch().count());
    const int code = latest_.Step();
    if (code == SQLITE_ROW) {
      StoredAnswer found;
      found.name = name;
      found.source = source;
      found.askedAt = std::chrono::sys_seconds(std::chrono::seconds(latest_.Int(0)));
      found.count = latest_.Bytes(1);
      found.tries = static_cast<int>(latest_.Int(2));
      latest_.Reset();
      return found;
    }
    latest_.Reset();
    if (code == SQLITE_DONE || !Failed(code, "read")) return std::nullopt;
  }
  return std::nullopt;
}

bool CountStore::Keep(const StoredAnswer& answer) {
  for (int attempt = 0; attempt < 2 && Open(); ++attempt) {
    const std::int64_t id = SourceId(answer.source, true);
    if (id < 0) continue;
    if (id == 0) return false;
    keep_.Reset();
    keep_.BindBlob(1, answer.name);
    keep_.BindInt(2, id);
    keep_.BindInt(3, answer.askedAt.time_since_epoch().count());
    if (answer.count)
      keep_.BindText(4, *answer.count);
    else
      keep_.BindNull(4);
    keep_.BindText(5, answer.reason);
    keep_.BindInt(6, answer.tries);
    const int code = keep_.Step();
    keep_.Reset();
    if (code == SQLITE_DONE) return true;
    if (!Failed(code, "write")) return false;
  }
  return false;
}

std::vector<StoredAnswer> CountStore::History(const std::string& name) {
  std::vector<StoredAnswer> answers;
  for (int attempt = 0; attempt < 2 && Open(); ++attempt) {
    answers.clear();
    history_.Reset();
    history_.BindBlob(1, name);
    int code;
    while ((code = history_.Step()) == SQLITE_ROW) {
      StoredAnswer a;
      a.name = name;
      a.askedAt = std::chrono::sys_seconds(std::chrono::seconds(history_.Int(0)));
      if (!history_.IsNull(1)) a.count = history_.Bytes(1);
      a.reason = history_.Bytes(2);
      a.tries = static_cast<int>(history_.Int(3));
      a.source = {history_.Bytes(4), history_.Bytes(5), history_.Bytes(6)};
      answers.push_back(std::move(a));
    }
    history_.Reset();
    if (code == SQLITE_DONE) return answers;
    if (!Failed(code, "read")) break;
  }
  return {};
}

bool CountStore::Failed(int code, const std::string& doing) {
  if (Damaged(code) && !movedAside_) {
    Close();
    MoveAside();
    if (state_ != State::kOff) state_ = State::kNotOpened;  // made afresh on next use
    return state_ != State::kOff;
  }
  if ((code & 0xff) == SQLITE_BUSY) {
    // Never "database is locked": say who held it.
    TurnOff("another program held " + path_ + " for longer than " +
            std::to_string(kBusyWait.count() / 1000) + " s");
  } else {
    TurnOff("cannot " + doing + " " + path_ + ": " + Reason(code));
  }
  return false;
}

void CountStore::MoveAside() {
  movedAside_ = true;
  Close();
  const std::string aside =
      path_ + ".broken-" + FileTime(std::chrono::system_clock::now());
  std::error_code ec;
  fs::rename(path_, aside, ec);
  if (ec) {
    TurnOff(path_ + " is damaged and cannot be moved aside: " + ec.message());
    return;
  }
  // Its log goes with it: a new store must not take up the old one's pages.
  std::error_code ignored;
  if (fs::exists(path_ + "-wal", ignored))
    fs::rename(path_ + "-wal", aside + "-wal", ignored);
  fs::remove(path_ + "-shm", ignored);
  if (tell_)
    tell_("The store of kept counts " + path_ + " was damaged. It was moved aside as " +
          aside + ", and a new store is made in its place.");
}

void CountStore::TurnOff(const std::string& why) {
  const bool wasOff = state_ == State::kOff;
  state_ = State::kOff;
  Close();
  if (!wasOff && tell_) tell_("Counts are not being kept: " + why + ".");
}

void CountStore::Close() {
  findSource_ = {};
  addSource_ = {};
  latest_ = {};
  keep_ = {};
  history_ = {};
  sources_.clear();
  db_.reset();
}

std::string DefaultStorePath() {
  std::string base;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home)
      if (const passwd* user = getpwuid(getuid())) home = user->pw_dir;
    base = std::string(home ? home : "") + "/.local/share";
  }
  return base + "/brevantor/counts.sqlite";
}

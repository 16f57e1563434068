#include "store/count_store.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

namespace fs = std::filesystem;

// Answers are found by name and source, newest first: the index serves both
// the kept count a run looks for and a name's history. An answer without a
// count keeps why as data: the failure's kind and the download's end by
// their names (see KindName), and the facts beside them; `words` holds the
// source's own words, or a sentence alone where schema 1 kept nothing else.
//
// The sources table's columns, a source's identity (SourceIdentity) with its
// id: a new store and one brought up from schema 1 make it alike.
constexpr char kSourcesColumns[] = R"sql((
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  address TEXT NOT NULL,
  count_pointer TEXT NOT NULL,
  method TEXT NOT NULL DEFAULT 'GET',
  body TEXT NOT NULL DEFAULT '',
  content_type TEXT NOT NULL DEFAULT '',
  query_encoding TEXT NOT NULL DEFAULT '',
  UNIQUE(kind, address, count_pointer, method, body, content_type, query_encoding));)sql";
// What a new store holds beside its sources.
constexpr char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS answers(
  id INTEGER PRIMARY KEY,
  name BLOB NOT NULL,
  source INTEGER NOT NULL REFERENCES sources(id),
  asked_at INTEGER NOT NULL,
  count TEXT,
  words TEXT NOT NULL,
  tries INTEGER NOT NULL,
  failure TEXT,
  download TEXT,
  status INTEGER NOT NULL DEFAULT 0,
  detail TEXT NOT NULL DEFAULT '',
  limit_ms INTEGER NOT NULL DEFAULT 0,
  max_bytes INTEGER NOT NULL DEFAULT 0,
  wait_seconds INTEGER,
  problem INTEGER NOT NULL DEFAULT 0,
  blocks INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS answers_by_name_source ON answers(name, source, asked_at);
PRAGMA user_version = 2;
)sql";

// Schema 3 shares answers with a team's server: each answer has an id of its
// own, made when it is kept, by which the server tells it from every other
// (an answer sent twice is one row there); who asked it; and whether it
// waits to be sent, as one kept while the server could not be reached does.
// Answers kept before have no id and wait for nothing: they were kept for
// this computer alone. A new store is made as schema 2 and brought up so,
// as an old one is.
constexpr char kFromSchema2[] = R"sql(
ALTER TABLE answers ADD COLUMN share_id TEXT;
ALTER TABLE answers ADD COLUMN asked_by TEXT NOT NULL DEFAULT '';
ALTER TABLE answers ADD COLUMN waits INTEGER NOT NULL DEFAULT 0;
CREATE UNIQUE INDEX IF NOT EXISTS answers_by_share_id ON answers(share_id);
CREATE INDEX IF NOT EXISTS answers_waiting ON answers(id) WHERE waits = 1;
PRAGMA user_version = 3;
)sql";

// Schema 4 keeps the tasks a queued service was asked and has not answered
// yet, each under the tag it was posted with, from before it is posted
// until its answer is kept: a task paid for is never forgotten, whatever
// ends the program, and never posted twice. Its id comes once the post is
// answered. The tasks waiting are few beside the answers, and are read all
// at once: the tag is their only index, so that each post writes one.
constexpr char kFromSchema3[] = R"sql(
CREATE TABLE IF NOT EXISTS pending(
  tag TEXT PRIMARY KEY,
  source INTEGER NOT NULL REFERENCES sources(id),
  name BLOB NOT NULL,
  task_id TEXT NOT NULL DEFAULT '',
  posted_at INTEGER NOT NULL) WITHOUT ROWID;
PRAGMA user_version = 4;
)sql";

// Schema 1 kept a failure's sentence alone, as `reason`: it is kept as the
// failure's words, and its kind says that nothing else is known. Its
// sources were all asked with a GET and no body, which the new columns'
// defaults say; the table is made anew for its wider UNIQUE, under the same
// name, so that the answers' reference to it still holds.
// It follows the making of sources_2 (kSourcesColumns).
constexpr char kFromSchema1[] = R"sql(
INSERT INTO sources_2(id, kind, address, count_pointer)
  SELECT id, kind, address, count_pointer FROM sources;
DROP TABLE sources;
ALTER TABLE sources_2 RENAME TO sources;
ALTER TABLE answers RENAME COLUMN reason TO words;
ALTER TABLE answers ADD COLUMN failure TEXT;
ALTER TABLE answers ADD COLUMN download TEXT;
ALTER TABLE answers ADD COLUMN status INTEGER NOT NULL DEFAULT 0;
ALTER TABLE answers ADD COLUMN detail TEXT NOT NULL DEFAULT '';
ALTER TABLE answers ADD COLUMN limit_ms INTEGER NOT NULL DEFAULT 0;
ALTER TABLE answers ADD COLUMN max_bytes INTEGER NOT NULL DEFAULT 0;
ALTER TABLE answers ADD COLUMN wait_seconds INTEGER;
ALTER TABLE answers ADD COLUMN problem INTEGER NOT NULL DEFAULT 0;
ALTER TABLE answers ADD COLUMN blocks INTEGER NOT NULL DEFAULT 0;
UPDATE answers SET failure = 'words' WHERE count IS NULL;
PRAGMA user_version = 2;
)sql";

// SQLite's result code for what went wrong: the extended one when SQLite
// gave one, as it tells a full disk or a damaged page apart; the binding's
// own complaints carry -1.
int ResultOf(const SQLite::Exception& e) {
  return e.getExtendedErrorCode() > 0 ? e.getExtendedErrorCode() : e.getErrorCode();
}

bool Damaged(int code) {
  const int primary = code & 0xff;
  return code > 0 && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB);
}

// Another connection held the file for longer than the busy wait.
bool HeldByAnother(int code) { return code > 0 && (code & 0xff) == SQLITE_BUSY; }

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

// A blob or a text, byte for byte. The pointer first, then the size: asking
// for the size first could convert the value after it was measured.
std::string Bytes(const SQLite::Column& column) {
  const void* data = column.getBlob();
  const int size = column.getBytes();
  return data
             ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
             : std::string();
}

// A prepared statement in use: nothing bound when it starts, and reset when
// done, even by a throw, so that no read stays open on the connection
// between calls (it would hold back the other program's checkpoints and
// see nothing it wrote).
class InUse {
 public:
  explicit InUse(SQLite::Statement& statement) : statement_(statement) {
    statement_.tryReset();
    statement_.clearBindings();
  }
  ~InUse() { statement_.tryReset(); }
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;
  SQLite::Statement* operator->() { return &statement_; }
  SQLite::Statement& operator*() { return statement_; }

  // A name as a blob, byte for byte: a zero-length blob, not NULL, for an
  // empty name (the pointer of an empty string is never null).
  void BindName(int index, std::string_view name) {
    // No name of a pasted list comes near this; SQLite's own limit is lower.
    if (name.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
      throw SQLite::Exception("a name too long to keep", SQLITE_TOOBIG);
    statement_.bind(index, static_cast<const void*>(name.data()),
                    static_cast<int>(name.size()));
  }

 private:
  SQLite::Statement& statement_;
};

// Whole answers with their sources, as ReadAnswer reads them.
constexpr char kAnswerRows[] =
    "SELECT a.asked_at, a.count, a.words, a.tries, s.kind, s.address, "
    "s.count_pointer, a.failure, a.download, a.status, a.detail, a.limit_ms, "
    "a.max_bytes, a.wait_seconds, a.problem, a.blocks, s.method, s.body, "
    "s.content_type, s.query_encoding, a.share_id, a.asked_by, a.waits, a.name "
    "FROM answers a JOIN sources s ON s.id = a.source ";

// Every statement the store runs, prepared once a connection has the
// schema. Every value goes in as a bound parameter: no text of a caller's
// ever becomes part of SQL.
struct Statements {
  explicit Statements(const SQLite::Database& db)
      : findSource(db,
                   "SELECT id FROM sources WHERE kind = ?1 AND address = ?2 AND "
                   "count_pointer = ?3 AND method = ?4 AND body = ?5 AND "
                   "content_type = ?6 AND query_encoding = ?7"),
        addSource(db,
                  "INSERT OR IGNORE INTO sources(kind, address, count_pointer, method, body, "
                  "content_type, query_encoding) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
        latest(
            db,
            "SELECT asked_at, count, tries, asked_by, share_id FROM answers "
            "WHERE name = ?1 AND source = ?2 "
            "AND asked_at >= ?3 AND count IS NOT NULL ORDER BY asked_at DESC, id DESC "
            "LIMIT 1"),
        keep(db,
             "INSERT INTO answers(name, source, asked_at, count, words, tries, failure, "
             "download, status, detail, limit_ms, max_bytes, wait_seconds, problem, blocks, "
             "share_id, asked_by, waits) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
             "?12, ?13, ?14, ?15, ?16, ?17, ?18) ON CONFLICT(share_id) DO NOTHING"),
        history(db, std::string(kAnswerRows) +
                        "WHERE a.name = ?1 ORDER BY a.asked_at DESC, a.id DESC"),
        waiting(db, std::string(kAnswerRows) + "WHERE a.waits = 1 ORDER BY a.id"),
        countWaiting(db, "SELECT count(*) FROM answers WHERE waits = 1"),
        markShared(db, "UPDATE answers SET waits = 0 WHERE share_id = ?1"),
        addPending(db,
                   "INSERT OR REPLACE INTO pending(tag, source, name, task_id, posted_at) "
                   "VALUES(?1, ?2, ?3, ?4, ?5)"),
        setTaskId(db, "UPDATE pending SET task_id = ?2 WHERE tag = ?1"),
        dropPending(db, "DELETE FROM pending WHERE tag = ?1"),
        pending(db,
                "SELECT tag, name, task_id, posted_at FROM pending WHERE source = ?1 "
                "ORDER BY posted_at, tag") {}
  SQLite::Statement findSource, addSource, latest, keep, history, waiting, countWaiting,
      markShared, addPending, setTaskId, dropPending, pending;
};

// Binds `source` as the first seven parameters, in the order of the
// sources table's columns.
void BindSource(SQLite::Statement& statement, const SourceIdentity& source) {
  statement.bind(1, source.kind);
  statement.bind(2, source.address);
  statement.bind(3, source.countPointer);
  statement.bind(4, source.method);
  statement.bind(5, source.body);
  statement.bind(6, source.contentType);
  statement.bind(7, source.queryEncoding);
}

// The failure kept in a history row (columns 2 and 7 on). A kind or a
// download's end this program does not know leaves the words alone.
LookupFailure FailureOf(SQLite::Statement& row, int tries) {
  LookupFailure f;
  f.words = Bytes(row.getColumn(2));
  f.tries = tries;
  const std::optional<LookupFailure::Kind> kind = KindNamed(Bytes(row.getColumn(7)));
  const std::optional<DownloadOutcome::Kind> download =
      row.isColumnNull(8) ? DownloadOutcome::Kind::kOk
                          : DownloadNamed(Bytes(row.getColumn(8)));
  if (!kind || !download || *kind == LookupFailure::Kind::kNone) {
    f.kind = LookupFailure::Kind::kWords;
    return f;
  }
  f.kind = *kind;
  f.download = *download;
  f.status = static_cast<int>(row.getColumn(9).getInt64());
  f.detail = Bytes(row.getColumn(10));
  f.limitMs = row.getColumn(11).getInt64();
  f.maxBytes = row.getColumn(12).getInt64();
  if (!row.isColumnNull(13)) f.waitAskedSeconds = row.getColumn(13).getInt64();
  f.problem = static_cast<int>(row.getColumn(14).getInt64());
  f.answerBlocks = row.getColumn(15).getInt64() != 0;
  return f;
}

// The answer in a row of kAnswerRows.
StoredAnswer ReadAnswer(SQLite::Statement& row) {
  StoredAnswer a;
  a.name = Bytes(row.getColumn(23));
  a.askedAt = std::chrono::sys_seconds(std::chrono::seconds(row.getColumn(0).getInt64()));
  if (!row.isColumnNull(1)) a.count = Bytes(row.getColumn(1));
  a.tries = static_cast<int>(row.getColumn(3).getInt64());
  if (!row.isColumnNull(7)) a.failure = FailureOf(row, a.tries);
  a.source = {Bytes(row.getColumn(4)),  Bytes(row.getColumn(5)),  Bytes(row.getColumn(6)),
              Bytes(row.getColumn(16)), Bytes(row.getColumn(17)), Bytes(row.getColumn(18)),
              Bytes(row.getColumn(19))};
  a.shareId = Bytes(row.getColumn(20));
  a.askedBy = Bytes(row.getColumn(21));
  a.waitsToBeShared = row.getColumn(22).getInt64() != 0;
  return a;
}

}  // namespace

// Members go in the order they must close: the statements and a read under
// way end before the connection does.
struct CountStore::Connection {
  Connection(const std::string& path, int flags)
      : db(path, flags, static_cast<int>(kBusyWait.count())) {}
  SQLite::Database db;
  std::optional<SQLite::Transaction> reading;  // a CountStore::Reading's
  std::optional<Statements> statements;
};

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
  if (!store_.Open()) return;
  try {
    store_.db_->reading.emplace(store_.db_->db);
    began_ = store_.opened_;
  } catch (const SQLite::Exception&) {
    // Each look-up then reads on its own: slower, the same answers.
  }
}

CountStore::Reading::~Reading() {
  // Not when the store was closed meanwhile (moved aside, turned off): the
  // read ended with its connection.
  if (!began_ || !store_.db_ || store_.opened_ != began_ || !store_.db_->reading) return;
  try {
    store_.db_->reading->commit();
  } catch (const SQLite::Exception&) {
    // Rolled back below: a read has nothing to lose.
  }
  store_.db_->reading.reset();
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

namespace {

// `path` as an SQLite URI that opens it for reading only, never locked:
// for a file on a disk nothing can write, where SQLite could not make the
// shared-memory file a WAL database is read through. Only %, ? and # mean
// anything else in a URI's path.
std::string ImmutableUri(const std::string& path) {
  std::string uri = "file:";
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 0xf];
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

bool CountStore::OpenReadOnly() {
  // Whether it can be read at all shows only at the first read.
  const auto reads = [this] {
    db_->db.execAndGet("SELECT count(*) FROM sqlite_master");
    return db_->db.execAndGet("PRAGMA user_version").getInt64();
  };
  std::int64_t found = 0;
  try {
    found = reads();
  } catch (const SQLite::Exception&) {
    // A folder nothing may write to: a WAL database is read only as a file
    // that cannot change.
    db_.reset();
    db_ = std::make_unique<Connection>(ImmutableUri(path_),
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    ++opened_;
    found = reads();
  }
  if (found != kSchemaVersion) {
    // Empty, or of a schema this one reads only once it has brought it up.
    TurnOff("cannot write " + path_);
    return false;
  }
  readOnly_ = true;
  if (tell_)
    tell_("Counts are not being kept: cannot write " + path_ +
          ". The counts it holds are still used.");
  return true;
}

bool CountStore::OpenFile() {
  const char* doing = "open";
  try {
    db_ = std::make_unique<Connection>(path_, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    ++opened_;
    SQLite::Database& db = db_->db;
    // SQLite opens a file it may not write for reading only, and says so
    // only at the first write. What it holds is still read.
    if (sqlite3_db_readonly(db.getHandle(), "main") == 1) {
      doing = "read";
      if (!OpenReadOnly()) return false;
      db_->statements.emplace(db_->db);
      return true;
    }
    if (options_.maxPages)
      db.tryExec("PRAGMA max_page_count = " + std::to_string(*options_.maxPages));
    // WAL: a reader never waits for a writer, and with synchronous NORMAL a
    // commit survives the process being killed (the operating system holds
    // it), without a flush to the disk for every answer.
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = NORMAL");
    const std::int64_t found = db.execAndGet("PRAGMA user_version").getInt64();
    if (found > kSchemaVersion) {
      TurnOff(path_ +
              " was made by a newer version of the program, and is left as it is");
      return false;
    }
    if (found < kSchemaVersion) {
      doing = "write";
      MakeSchema();
    }
  } catch (const SQLite::Exception& e) {
    Failed(ResultOf(e), doing);
    return false;
  }
  try {
    db_->statements.emplace(db_->db);
  } catch (const SQLite::Exception& e) {
    // A file of this schema without the tables of it was not made by us.
    const int code = ResultOf(e);
    Failed((code & 0xff) == SQLITE_ERROR ? SQLITE_CORRUPT : code, "open");
    return false;
  }
  return true;
}

void CountStore::MakeSchema() {
  // IMMEDIATE: two programs that make or bring up the store at once take
  // turns; the second finds the work done.
  SQLite::Transaction making(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
  const std::int64_t now = db_->db.execAndGet("PRAGMA user_version").getInt64();
  if (now == 1)
    db_->db.exec(std::string("CREATE TABLE sources_2") + kSourcesColumns + kFromSchema1);
  else if (now == 0)
    db_->db.exec(std::string("CREATE TABLE IF NOT EXISTS sources") + kSourcesColumns +
                 kSchema);
  if (now <= 2) db_->db.exec(kFromSchema2);
  if (now <= 3) db_->db.exec(kFromSchema3);
  making.commit();
}

std::int64_t CountStore::SourceId(const SourceIdentity& source, bool create) {
  for (const KnownSource& known : sources_)
    if (known.source == source) return known.id;
  const auto find = [&]() -> std::int64_t {
    InUse statement(db_->statements->findSource);
    BindSource(*statement, source);
    return statement->executeStep() ? statement->getColumn(0).getInt64() : 0;
  };
  std::int64_t id = find();
  if (id == 0 && create) {
    {
      InUse add(db_->statements->addSource);
      BindSource(*add, source);
      add->exec();
    }
    id = find();
  }
  if (id != 0) sources_.push_back({source, id});
  return id;
}

std::optional<StoredAnswer> CountStore::LatestCount(const std::string& name,
                                                    const SourceIdentity& source,
                                                    std::chrono::sys_seconds notBefore) {
  std::optional<StoredAnswer> latest;
  LatestCounts({name}, source, notBefore, [&](std::size_t, StoredAnswer&& answer) {
    latest = std::move(answer);
    latest->source = source;
  });
  return latest;
}

void CountStore::LatestCounts(const std::vector<std::string_view>& names,
                              const SourceIdentity& source,
                              std::chrono::sys_seconds notBefore,
                              const std::function<void(std::size_t, StoredAnswer&&)>& found) {
  std::size_t next = 0;  // the first name not looked for yet
  for (int attempt = 0; attempt < 2 && next < names.size() && Open(); ++attempt) {
    try {
      const std::int64_t id = SourceId(source, false);
      if (id == 0) return;
      SQLite::Statement& latest = db_->statements->latest;
      for (; next < names.size(); ++next) {
        InUse statement(latest);
        statement.BindName(1, names[next]);
        latest.bind(2, id);
        latest.bind(3, static_cast<std::int64_t>(notBefore.time_since_epoch().count()));
        if (!latest.executeStep()) continue;
        StoredAnswer answer;
        answer.name = names[next];
        answer.askedAt =
            std::chrono::sys_seconds(std::chrono::seconds(latest.getColumn(0).getInt64()));
        answer.count = Bytes(latest.getColumn(1));
        answer.tries = static_cast<int>(latest.getColumn(2).getInt64());
        answer.askedBy = Bytes(latest.getColumn(3));
        answer.shareId = Bytes(latest.getColumn(4));
        found(next, std::move(answer));
      }
    } catch (const SQLite::Exception& e) {
      // Moved aside: the new store is asked for the names left.
      if (!Failed(ResultOf(e), "read")) return;
    }
  }
}

bool CountStore::Keep(const StoredAnswer& answer) { return KeepCollected(answer, {}); }

bool CountStore::KeepCollected(const StoredAnswer& answer, const std::string& tag) {
  for (int attempt = 0; attempt < 2 && Open() && !readOnly_; ++attempt) {
    try {
      const std::int64_t id = SourceId(answer.source, true);
      if (id == 0) return false;
      // The answer and the end of its task's wait are one write: a task is
      // never both answered and waiting, nor neither.
      std::optional<SQLite::Transaction> both;
      if (!tag.empty()) both.emplace(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
      InUse keep(db_->statements->keep);
      keep.BindName(1, answer.name);
      keep->bind(2, id);
      keep->bind(3, static_cast<std::int64_t>(answer.askedAt.time_since_epoch().count()));
      if (answer.count)
        keep->bind(4, *answer.count);
      else
        keep->bind(4);  // NULL
      const LookupFailure& f = answer.failure;
      keep->bind(5, f.words);
      keep->bind(6, answer.tries);
      if (answer.count || !f) {
        keep->bind(7);  // NULL: a count
      } else {
        keep->bind(7, KindName(f.kind));
        keep->bind(8, DownloadName(f.download));
      }
      keep->bind(9, f.status);
      keep->bind(10, f.detail);
      keep->bind(11, f.limitMs);
      keep->bind(12, f.maxBytes);
      if (f.waitAskedSeconds)
        keep->bind(13, *f.waitAskedSeconds);
      else
        keep->bind(13);
      keep->bind(14, f.problem);
      keep->bind(15, f.answerBlocks ? 1 : 0);
      if (answer.shareId.empty())
        keep->bind(16);  // NULL: many may have none
      else
        keep->bind(16, answer.shareId);
      keep->bind(17, answer.askedBy);
      keep->bind(18, answer.waitsToBeShared ? 1 : 0);
      keep->exec();
      if (both) {
        InUse drop(db_->statements->dropPending);
        drop->bind(1, tag);
        drop->exec();
        both->commit();
      }
      return true;
    } catch (const SQLite::Exception& e) {
      if (!Failed(ResultOf(e), "write")) return false;
    }
  }
  return false;
}

bool CountStore::AddPending(const SourceIdentity& source,
                            const std::vector<PendingTask>& tasks) {
  for (int attempt = 0; attempt < 2 && Open() && !readOnly_; ++attempt) {
    try {
      const std::int64_t id = SourceId(source, true);
      if (id == 0) return false;
      SQLite::Transaction all(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
      for (const PendingTask& task : tasks) {
        InUse add(db_->statements->addPending);
        add->bind(1, task.tag);
        add->bind(2, id);
        add.BindName(3, task.name);
        add->bind(4, task.taskId);
        add->bind(5, static_cast<std::int64_t>(task.postedAt.time_since_epoch().count()));
        add->exec();
      }
      all.commit();
      return true;
    } catch (const SQLite::Exception& e) {
      if (!Failed(ResultOf(e), "write")) return false;
    }
  }
  return false;
}

bool CountStore::SetTaskIds(const std::vector<std::pair<std::string, std::string>>& ids) {
  for (int attempt = 0; attempt < 2 && Open() && !readOnly_; ++attempt) {
    try {
      SQLite::Transaction all(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
      for (const auto& [tag, taskId] : ids) {
        InUse set(db_->statements->setTaskId);
        set->bind(1, tag);
        set->bind(2, taskId);
        set->exec();
      }
      all.commit();
      return true;
    } catch (const SQLite::Exception& e) {
      if (!Failed(ResultOf(e), "write")) return false;
    }
  }
  return false;
}

bool CountStore::DropPending(const std::vector<std::string>& tags) {
  for (int attempt = 0; attempt < 2 && Open() && !readOnly_; ++attempt) {
    try {
      SQLite::Transaction all(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
      for (const std::string& tag : tags) {
        InUse drop(db_->statements->dropPending);
        drop->bind(1, tag);
        drop->exec();
      }
      all.commit();
      return true;
    } catch (const SQLite::Exception& e) {
      if (!Failed(ResultOf(e), "write")) return false;
    }
  }
  return false;
}

std::vector<PendingTask> CountStore::Pending(const SourceIdentity& source) {
  for (int attempt = 0; attempt < 2 && Open(); ++attempt) {
    try {
      std::vector<PendingTask> tasks;
      const std::int64_t id = SourceId(source, false);
      if (id == 0) return tasks;
      InUse pending(db_->statements->pending);
      pending->bind(1, id);
      while (pending->executeStep()) {
        PendingTask task;
        task.tag = pending->getColumn(0).getString();
        task.name = Bytes(pending->getColumn(1));
        task.taskId = pending->getColumn(2).getString();
        task.postedAt = std::chrono::sys_seconds(
            std::chrono::seconds(pending->getColumn(3).getInt64()));
        tasks.push_back(std::move(task));
      }
      return tasks;
    } catch (const SQLite::Exception& e) {
      if (!Failed(ResultOf(e), "read")) break;
    }
  }
  return {};
}

std::vector<StoredAnswer> CountStore::History(const std::string& name) {
  for (int attempt = 0; attempt < 2 && Open(); ++attempt) {
    try {
      std::vector<StoredAnswer> answers;
      InUse history(db_->statements->history);
      history.BindName(1, name);
      while (history->executeStep()) answers.push_back(ReadAnswer(*history));
      return answers;
    } catch (const SQLite::Exception& e) {
      if (!Failed(ResultOf(e), "read")) break;
    }
  }
  return {};
}

long long CountStore::CountsAsked(const SourceIdentity& source,
                                  std::chrono::sys_seconds from,
                                  std::chrono::sys_seconds until) {
  for (int attempt = 0; attempt < 2 && Open(); ++attempt) {
    try {
      const std::int64_t id = SourceId(source, false);
      if (id == 0) return 0;
      // Asked seldom (a history opened): prepared when asked.
      SQLite::Statement counted(db_->db,
                                "SELECT count(*) FROM answers WHERE source = ?1 AND "
                                "asked_at >= ?2 AND asked_at < ?3 AND count IS NOT NULL");
      counted.bind(1, id);
      counted.bind(2, static_cast<std::int64_t>(from.time_since_epoch().count()));
      counted.bind(3, static_cast<std::int64_t>(until.time_since_epoch().count()));
      return counted.executeStep() ? counted.getColumn(0).getInt64() : 0;
    } catch (const SQLite::Exception& e) {
      if (!Failed(ResultOf(e), "read")) break;
    }
  }
  return 0;
}

std::vector<StoredAnswer> CountStore::WaitingToBeShared() {
  for (int attempt = 0; attempt < 2 && Open(); ++attempt) {
    try {
      std::vector<StoredAnswer> answers;
      InUse waiting(db_->statements->waiting);
      while (waiting->executeStep()) answers.push_back(ReadAnswer(*waiting));
      return answers;
    } catch (const SQLite::Exception& e) {
      if (!Failed(ResultOf(e), "read")) break;
    }
  }
  return {};
}

std::int64_t CountStore::CountWaitingToBeShared() {
  for (int attempt = 0; attempt < 2 && Open(); ++attempt) {
    try {
      InUse count(db_->statements->countWaiting);
      return count->executeStep() ? count->getColumn(0).getInt64() : 0;
    } catch (const SQLite::Exception& e) {
      if (!Failed(ResultOf(e), "read")) break;
    }
  }
  return 0;
}

bool CountStore::MarkShared(const std::vector<std::string>& shareIds) {
  for (int attempt = 0; attempt < 2 && Open() && !readOnly_; ++attempt) {
    try {
      SQLite::Transaction all(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
      for (const std::string& shareId : shareIds) {
        InUse mark(db_->statements->markShared);
        mark->bind(1, shareId);
        mark->exec();
      }
      all.commit();
      return true;
    } catch (const SQLite::Exception& e) {
      if (!Failed(ResultOf(e), "write")) return false;
    }
  }
  return false;
}

bool CountStore::Failed(int code, const std::string& doing) {
  if (Damaged(code) && !movedAside_) {
    Close();
    MoveAside();
    if (state_ != State::kOff) state_ = State::kNotOpened;  // made afresh on next use
    return state_ != State::kOff;
  }
  if (HeldByAnother(code)) {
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
  readOnly_ = false;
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

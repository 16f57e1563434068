#include "store/server_store.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <stdexcept>

namespace {

// libpq's objects, each freed by its own function.
struct ConnFree {
  void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using ConnPtr = std::unique_ptr<PGconn, ConnFree>;
using ResultPtr = std::unique_ptr<PGresult, ResultFree>;

// The type oids of the parameters, as the server's catalog has them.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt4 = 23, kText = 25, kByteaArray = 1001;

// A statement that failed: what the server or libpq said.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// libpq's words on one line: its messages carry line breaks, "FATAL:  "
// and a trailing newline; a connection's failure repeats where it went,
// which the store says itself.
std::string Worded(const char* message) {
  std::string text;
  bool blank = false;
  for (const char* c = message ? message : ""; *c; ++c) {
    if (*c == '\n' || *c == '\t' || *c == ' ') {
      blank = !text.empty();
      continue;
    }
    if (blank) text += ' ';
    blank = false;
    text += *c;
  }
  if (text.rfind("connection to server", 0) == 0)
    if (const std::size_t failed = text.find(" failed: "); failed != std::string::npos)
      text.erase(0, failed + 9);
  for (const char* prefix : {"FATAL: ", "ERROR: "})
    if (text.rfind(prefix, 0) == 0) text.erase(0, std::strlen(prefix));
  return text.empty() ? "no reason given" : text;
}

// Parameters, each in binary as the server reads it: a bytea is its bytes,
// a text its UTF-8, numbers big-endian. They are bound, never written into
// the SQL.
class Params {
 public:
  Params& Bytes(std::string_view value, Oid type = kBytea) {
    return Add(std::string(value), type, false);
  }
  Params& Null(Oid type) { return Add("", type, true); }
  Params& Int8(std::int64_t value) { return Add(BigEndian(value, 8), kInt8, false); }
  Params& Int4(std::int32_t value) { return Add(BigEndian(value, 4), kInt4, false); }
  Params& Bool(bool value) { return Add(std::string(1, value ? '\1' : '\0'), kBool, false); }
  // A one-dimensional bytea[] in the server's binary array format.
  Params& ByteaArray(const std::vector<std::string_view>& items) {
    std::string array = BigEndian(1, 4) + BigEndian(0, 4) + BigEndian(kBytea, 4) +
                        BigEndian(static_cast<std::int64_t>(items.size()), 4) +
                        BigEndian(1, 4);
    std::size_t size = array.size();
    for (const std::string_view item : items) size += 4 + item.size();
    array.reserve(size);
    for (const std::string_view item : items) {
      if (item.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw Failure("a name too long to send");
      array += BigEndian(static_cast<std::int64_t>(item.size()), 4);
      array.append(item);
    }
    return Add(std::move(array), kByteaArray, false);
  }
  // Binds `source` as the next seven parameters, in the order of the
  // sources table's columns.
  Params& Source(const SourceIdentity& s) {
    return Bytes(s.kind).Bytes(s.address).Bytes(s.countPointer).Bytes(s.method).Bytes(
        s.body).Bytes(s.contentType).Bytes(s.queryEncoding);
  }

  ResultPtr Run(PGconn* conn, const char* sql) const {
    const Bound bound(*this);
    return Checked(conn, PQexecParams(conn, sql, static_cast<int>(values_.size()),
                                      types_.data(), bound.values.data(),
                                      bound.lengths.data(), bound.formats.data(), 1));
  }

  // Sends `sql` with these parameters without waiting for its outcome,
  // which the caller reads with PQgetResult.
  void Send(PGconn* conn, const std::string& sql) const {
    const Bound bound(*this);
    if (!PQsendQueryParams(conn, sql.c_str(), static_cast<int>(values_.size()), types_.data(),
                           bound.values.data(), bound.lengths.data(), bound.formats.data(),
                           1))
      throw Failure(Worded(PQerrorMessage(conn)));
  }

 private:
  // The parameters as libpq takes them, each in binary.
  struct Bound {
    explicit Bound(const Params& p) : formats(p.values_.size(), 1) {
      for (std::size_t i = 0; i < p.values_.size(); ++i) {
        values.push_back(p.nulls_[i] ? nullptr : p.values_[i].data());
        lengths.push_back(static_cast<int>(p.values_[i].size()));
      }
    }
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
  };
  static ResultPtr Checked(PGconn* conn, PGresult* made) {
    ResultPtr result(made);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
      throw Failure(Worded(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(conn)));
    return result;
  }
  static std::string BigEndian(std::int64_t value, int bytes) {
    std::string out(static_cast<std::size_t>(bytes), '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
      out[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xff);
    return out;
  }
  Params& Add(std::string value, Oid type, bool null) {
    values_.push_back(std::move(value));
    types_.push_back(type);
    nulls_.push_back(null);
    return *this;
  }
  std::vector<std::string> values_;
  std::vector<Oid> types_;
  std::vector<bool> nulls_;
};

// Statements with no parameters and no data in them: the store's own
// tables and transactions. PQexec, as a schema is several statements.
void Exec(PGconn* conn, const char* sql) {
  const ResultPtr result(PQexec(conn, sql));
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
    throw Failure(Worded(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(conn)));
}

// A field of a binary result.
std::string Field(const PGresult* r, int row, int column) {
  return std::string(PQgetvalue(r, row, column),
                     static_cast<std::size_t>(PQgetlength(r, row, column)));
}
std::int64_t Integer(const PGresult* r, int row, int column) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, column));
  std::uint64_t value = 0;
  for (int i = 0; i < PQgetlength(r, row, column); ++i) value = (value << 8) | bytes[i];
  // A four-byte integer is widened with its sign.
  if (PQgetlength(r, row, column) == 4)
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return static_cast<std::int64_t>(value);
}
bool Null(const PGresult* r, int row, int column) { return PQgetisnull(r, row, column); }

// The tables of schema 1. A source is told apart by every part of its
// identity; its UNIQUE is over a digest of them, as a body may be longer
// than an index entry can be. A name may be as long as a paste makes it:
// answers are found through a digest of the name, and the name itself.
constexpr char kSchema1[] = R"sql(
CREATE TABLE brevantor_sources(
  id bigserial PRIMARY KEY,
  kind bytea NOT NULL,
  address bytea NOT NULL,
  count_pointer bytea NOT NULL,
  method bytea NOT NULL,
  body bytea NOT NULL,
  content_type bytea NOT NULL,
  query_encoding bytea NOT NULL,
  identity bytea GENERATED ALWAYS AS (sha256(
    int4send(length(kind)) || kind || int4send(length(address)) || address ||
    int4send(length(count_pointer)) || count_pointer || int4send(length(method)) || method ||
    int4send(length(body)) || body || int4send(length(content_type)) || content_type ||
    query_encoding)) STORED UNIQUE);
CREATE TABLE brevantor_answers(
  id text PRIMARY KEY,
  name bytea NOT NULL,
  name_digest bytea GENERATED ALWAYS AS (sha256(name)) STORED,
  source bigint NOT NULL REFERENCES brevantor_sources(id),
  asked_at bigint NOT NULL,
  count bytea,
  words bytea NOT NULL,
  tries integer NOT NULL,
  failure text,
  download text,
  status integer NOT NULL DEFAULT 0,
  detail bytea NOT NULL DEFAULT '',
  limit_ms bigint NOT NULL DEFAULT 0,
  max_bytes bigint NOT NULL DEFAULT 0,
  wait_seconds bigint,
  problem integer NOT NULL DEFAULT 0,
  blocks boolean NOT NULL DEFAULT false,
  asked_by bytea NOT NULL,
  kept_at timestamptz NOT NULL DEFAULT now());
CREATE INDEX brevantor_answers_by_name ON brevantor_answers(name_digest, source, asked_at);
INSERT INTO brevantor_schema(version) VALUES(1);
)sql";

constexpr char kFindSource[] =
    "SELECT id FROM brevantor_sources WHERE kind = $1 AND address = $2 AND "
    "count_pointer = $3 AND method = $4 AND body = $5 AND content_type = $6 AND "
    "query_encoding = $7";

// LookupFailure from a history row (columns 2 and 7 on), as the file does.
LookupFailure FailureOf(const PGresult* r, int row, int tries) {
  LookupFailure f;
  f.words = Field(r, row, 2);
  f.tries = tries;
  const std::optional<LookupFailure::Kind> kind = KindNamed(Field(r, row, 7));
  const std::optional<DownloadOutcome::Kind> download =
      Null(r, row, 8) ? DownloadOutcome::Kind::kOk : DownloadNamed(Field(r, row, 8));
  if (!kind || !download || *kind == LookupFailure::Kind::kNone) {
    f.kind = LookupFailure::Kind::kWords;
    return f;
  }
  f.kind = *kind;
  f.download = *download;
  f.status = static_cast<int>(Integer(r, row, 9));
  f.detail = Field(r, row, 10);
  f.limitMs = Integer(r, row, 11);
  f.maxBytes = Integer(r, row, 12);
  if (!Null(r, row, 13)) f.waitAskedSeconds = Integer(r, row, 13);
  f.problem = static_cast<int>(Integer(r, row, 14));
  f.answerBlocks = Field(r, row, 15) != std::string(1, '\0');
  return f;
}

}  // namespace

struct ServerStore::Connection {
  ConnPtr conn;
};

ServerStore::ServerStore(std::string connection, Tell tell, PasswordFor password)
    : connection_(std::move(connection)),
      tell_(std::move(tell)),
      password_(std::move(password)) {}

ServerStore::Named ServerStore::HostNamed(const std::string& connection) {
  Named named;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
  if (!options) {
    named.problem = error ? Worded(error) : Worded(PQerrorMessage(nullptr));
    PQfreemem(error);
    return named;
  }
  named.readable = true;
  std::string host, address;
  for (const PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val || !*o->val) continue;
    const std::string_view keyword = o->keyword;
    if (keyword == "password") named.password = true;
    if (keyword == "host") host = o->val;
    if (keyword == "hostaddr") address = o->val;
  }
  PQconninfoFree(options);
  // A host list is "a,b,c"; where only numeric addresses are given, the
  // first of those is the host.
  std::string first = host.empty() ? address : host;
  first = first.substr(0, first.find(','));
  for (char& c : first)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  named.host = first;
  return named;
}

ServerStore::~ServerStore() = default;

bool ServerStore::Usable() {
  if (state_ == State::kConnected) return true;
  if (state_ == State::kOff) return false;
  return Connect();
}

std::string ServerStore::Where() const { return where_; }

bool ServerStore::Connect() {
  // What the person wrote goes last, so that it says the last word on
  // anything set before it; libpq reads their service file, password file
  // and PG variables itself.
  std::vector<const char*> keys, values;
  const std::string timeout = std::to_string(kConnectSeconds);
  if (!std::getenv("PGCONNECT_TIMEOUT")) {
    keys.push_back("connect_timeout");
    values.push_back(timeout.c_str());
  }
  if (!std::getenv("PGAPPNAME")) {
    keys.push_back("application_name");
    values.push_back("brevantor");
  }
  // A password kept for the host goes before the string too: one the
  // string holds wins, and without one kept libpq looks where it always does.
  std::string password;
  if (password_) {
    const Named named = HostNamed(connection_);
    if (named.readable && !named.password && !named.host.empty())
      password = password_(named.host);
  }
  if (!password.empty()) {
    keys.push_back("password");
    values.push_back(password.c_str());
  }
  keys.push_back("dbname");
  values.push_back(connection_.c_str());
  keys.push_back(nullptr);
  values.push_back(nullptr);
  auto db = std::make_unique<Connection>();
  db->conn.reset(PQconnectdbParams(keys.data(), values.data(), 1));
  if (!db->conn) {
    TurnOff("cannot connect to the team's server: out of memory");
    return false;
  }
  PGconn* conn = db->conn.get();
  if (const char* host = PQhost(conn); host && *host) {
    where_ = host;
    if (const char* port = PQport(conn); port && *port) where_ += std::string(":") + port;
    if (const char* name = PQdb(conn); name && *name) where_ += std::string("/") + name;
  }
  if (where_.empty()) where_ = "the team's server";
  if (PQstatus(conn) != CONNECTION_OK) {
    TurnOff("cannot connect to " + where_ + ": " + Worded(PQerrorMessage(conn)));
    return false;
  }
  db_ = std::move(db);
  try {
    MakeSchema();
  } catch (const Failure& e) {
    TurnOff("cannot make the tables on " + where_ + ": " + e.what());
    return false;
  }
  state_ = State::kConnected;
  if (readOnly() && tell_)
    tell_("The team's counts on " + where_ +
          " were kept by a newer version of the program (its schema " +
          std::to_string(schemaVersion_) + ", this one knows " +
          std::to_string(kSchemaVersion) +
          "): they are read, and answers are kept on this computer only.");
  return true;
}

void ServerStore::MakeSchema() {
  PGconn* conn = db_->conn.get();
  const auto version = [conn]() -> int {
    const ResultPtr r = Params().Run(
        conn, "SELECT coalesce(max(version), 0)::int4 FROM brevantor_schema");
    return static_cast<int>(Integer(r.get(), 0, 0));
  };
  const ResultPtr exists =
      Params().Run(conn, "SELECT to_regclass('brevantor_schema') IS NOT NULL");
  if (Field(exists.get(), 0, 0) == std::string(1, '\1')) {
    schemaVersion_ = version();
    // Made already, by this version or a newer one: nothing to write, and
    // one that may only read gets this far.
    if (schemaVersion_ >= kSchemaVersion) return;
  }
  // Two programs that make the tables at once take turns; the second finds
  // the work done.
  Exec(conn, "BEGIN");
  try {
    Exec(conn, "SELECT pg_advisory_xact_lock(7306374531907301)");
    Exec(conn, "CREATE TABLE IF NOT EXISTS brevantor_schema(version integer NOT NULL)");
    schemaVersion_ = version();
    if (schemaVersion_ == 0) {
      Exec(conn, kSchema1);
      schemaVersion_ = 1;
    }
    Exec(conn, "COMMIT");
  } catch (const Failure&) {
    PQclear(PQexec(conn, "ROLLBACK"));
    throw;
  }
}

std::int64_t ServerStore::SourceId(const SourceIdentity& source) {
  for (const KnownSource& known : sources_)
    if (known.source == source) return known.id;
  PGconn* conn = db_->conn.get();
  // Another program may add it between the two: the insert then adds
  // nothing, and the look that follows (a statement of its own) sees it.
  ResultPtr added = Params().Source(source).Run(
      conn,
      "INSERT INTO brevantor_sources(kind, address, count_pointer, method, body, "
      "content_type, query_encoding) VALUES($1, $2, $3, $4, $5, $6, $7) "
      "ON CONFLICT (identity) DO NOTHING RETURNING id");
  if (PQntuples(added.get()) == 0) added = Params().Source(source).Run(conn, kFindSource);
  if (PQntuples(added.get()) == 0) throw Failure("the source was not kept");
  const std::int64_t id = Integer(added.get(), 0, 0);
  sources_.push_back({source, id});
  return id;
}

bool ServerStore::LatestCounts(const std::vector<std::string_view>& names,
                               const SourceIdentity& source,
                               std::chrono::sys_seconds notBefore,
                               const std::function<void(std::size_t, StoredAnswer&&)>& found) {
  Settle();
  if (!Usable()) return false;
  if (names.empty()) return true;
  try {
    // The names go as one array, and each comes back as its place in it:
    // one round trip for a run of any length, and a long name is sent once.
    const ResultPtr r =
        Params()
            .ByteaArray(names)
            .Source(source)
            .Int8(notBefore.time_since_epoch().count())
            .Run(db_->conn.get(),
                 "SELECT DISTINCT ON (n.i) n.i, a.asked_at, a.count, a.tries, a.asked_by, "
                 "a.id FROM unnest($1::bytea[]) WITH ORDINALITY AS n(name, i) "
                 "JOIN brevantor_answers a ON a.name_digest = sha256(n.name) "
                 "AND a.name = n.name "
                 "JOIN brevantor_sources s ON s.id = a.source "
                 "WHERE s.kind = $2 AND s.address = $3 AND s.count_pointer = $4 "
                 "AND s.method = $5 AND s.body = $6 AND s.content_type = $7 "
                 "AND s.query_encoding = $8 AND a.asked_at >= $9 AND a.count IS NOT NULL "
                 "ORDER BY n.i, a.asked_at DESC, a.kept_at DESC");
    for (int row = 0; row < PQntuples(r.get()); ++row) {
      const auto at = static_cast<std::size_t>(Integer(r.get(), row, 0) - 1);
      if (at >= names.size()) continue;
      StoredAnswer answer;
      answer.name = names[at];
      answer.askedAt = std::chrono::sys_seconds(std::chrono::seconds(Integer(r.get(), row, 1)));
      answer.count = Field(r.get(), row, 2);
      answer.tries = static_cast<int>(Integer(r.get(), row, 3));
      answer.askedBy = Field(r.get(), row, 4);
      answer.shareId = Field(r.get(), row, 5);
      found(at, std::move(answer));
    }
    return true;
  } catch (const Failure& e) {
    TurnOff("the team's server " + where_ + " failed: " + e.what());
    return false;
  }
}

namespace {

// The columns of an answer, as kept: AnswerParams binds them in this order.
constexpr char kKeepAnswers[] =
    "INSERT INTO brevantor_answers(id, name, source, asked_at, count, words, tries, "
    "failure, download, status, detail, limit_ms, max_bytes, wait_seconds, problem, "
    "blocks, asked_by) VALUES";
constexpr int kAnswerColumns = 17;

// The statement that keeps `rows` answers: one row of parameters each.
std::string KeepStatement(std::size_t rows) {
  std::string sql = kKeepAnswers;
  int param = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    sql += row ? ",(" : "(";
    for (int column = 0; column < kAnswerColumns; ++column)
      sql += (column ? ",$" : "$") + std::to_string(++param);
    sql += ')';
  }
  return sql + " ON CONFLICT (id) DO NOTHING";
}

// Binds `answer`, from the source kept as `source`, as the next row of a
// KeepStatement.
void AnswerParams(const StoredAnswer& answer, std::int64_t source, Params& p) {
  const LookupFailure& f = answer.failure;
  p.Bytes(answer.shareId, kText).Bytes(answer.name).Int8(source).Int8(
      answer.askedAt.time_since_epoch().count());
  if (answer.count)
    p.Bytes(*answer.count);
  else
    p.Null(kBytea);
  p.Bytes(f.words).Int4(answer.tries);
  if (answer.count || !f)
    p.Null(kText).Null(kText);
  else
    p.Bytes(KindName(f.kind), kText).Bytes(DownloadName(f.download), kText);
  p.Int4(f.status).Bytes(f.detail).Int8(f.limitMs).Int8(f.maxBytes);
  if (f.waitAskedSeconds)
    p.Int8(*f.waitAskedSeconds);
  else
    p.Null(kInt8);
  p.Int4(f.problem).Bool(f.answerBlocks).Bytes(answer.askedBy);
}

std::vector<std::string> ShareIds(std::span<const StoredAnswer> answers) {
  std::vector<std::string> ids;
  ids.reserve(answers.size());
  for (const StoredAnswer& answer : answers) ids.push_back(answer.shareId);
  return ids;
}

bool AllHaveIds(const std::vector<StoredAnswer>& answers) {
  return std::all_of(answers.begin(), answers.end(),
                     [](const StoredAnswer& a) { return !a.shareId.empty(); });
}

// `answers` in pieces of ServerStore::kMostAtOnce at most, in order: one
// statement each.
std::vector<std::span<const StoredAnswer>> Pieces(const std::vector<StoredAnswer>& answers) {
  std::vector<std::span<const StoredAnswer>> pieces;
  const std::span<const StoredAnswer> all(answers);
  for (std::size_t from = 0; from < all.size(); from += ServerStore::kMostAtOnce)
    pieces.push_back(all.subspan(from, std::min(ServerStore::kMostAtOnce, all.size() - from)));
  return pieces;
}

}  // namespace

void ServerStore::SendRows(std::span<const StoredAnswer> answers) {
  // Every source is known before anything is sent: a source not seen yet
  // is a statement of its own.
  Params p;
  for (const StoredAnswer& answer : answers) AnswerParams(answer, SourceId(answer.source), p);
  // Many rows in one statement: the server parses, checks and commits once
  // for them all, which is most of its work for each.
  p.Send(db_->conn.get(), KeepStatement(answers.size()));
}

void ServerStore::ReadOutcome() {
  // Every result up to libpq's end of the statement, the last error said.
  std::string failed;
  PGconn* conn = db_->conn.get();
  while (PGresult* next = PQgetResult(conn)) {
    const ResultPtr result(next);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
      failed = Worded(PQresultErrorMessage(result.get()));
  }
  if (!failed.empty()) throw Failure(failed);
}

bool ServerStore::Keep(const std::vector<StoredAnswer>& answers) {
  Settle();
  if (!Usable() || readOnly() || !AllHaveIds(answers)) return false;
  try {
    for (const std::span<const StoredAnswer> piece : Pieces(answers)) {
      SendRows(piece);
      ReadOutcome();
    }
    return true;
  } catch (const Failure& e) {
    TurnOff("the team's server " + where_ + " failed: " + e.what());
    return false;
  }
}

bool ServerStore::Send(const std::vector<StoredAnswer>& answers, Taken taken) {
  Settle();
  if (!Usable() || readOnly() || !AllHaveIds(answers)) return false;
  try {
    const std::vector<std::span<const StoredAnswer>> pieces = Pieces(answers);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      SendRows(pieces[i]);
      // The last piece's word is read later; those before it are read now,
      // as one connection has one statement on its way at a time.
      if (i + 1 == pieces.size()) {
        sent_ = {ShareIds(pieces[i]), std::move(taken)};
      } else {
        ReadOutcome();
        if (taken) taken(ShareIds(pieces[i]));
      }
    }
    return true;
  } catch (const Failure& e) {
    TurnOff("the team's server " + where_ + " failed: " + e.what());
    return false;
  }
}

void ServerStore::Settle() {
  if (!sent_) return;
  Sent sent = std::move(*sent_);
  sent_.reset();
  if (state_ != State::kConnected) return;
  try {
    ReadOutcome();
  } catch (const Failure& e) {
    TurnOff("the team's server " + where_ + " failed: " + e.what());
    return;
  }
  if (sent.taken) sent.taken(sent.shareIds);
}

std::vector<StoredAnswer> ServerStore::History(const std::string& name) {
  Settle();
  if (!Usable()) return {};
  try {
    const ResultPtr r = Params().Bytes(name).Run(
        db_->conn.get(),
        "SELECT a.asked_at, a.count, a.words, a.tries, s.kind, s.address, s.count_pointer, "
        "a.failure, a.download, a.status, a.detail, a.limit_ms, a.max_bytes, "
        "a.wait_seconds, a.problem, a.blocks, s.method, s.body, s.content_type, "
        "s.query_encoding, a.id, a.asked_by FROM brevantor_answers a "
        "JOIN brevantor_sources s ON s.id = a.source "
        "WHERE a.name_digest = sha256($1) AND a.name = $1 "
        "ORDER BY a.asked_at DESC, a.kept_at DESC");
    std::vector<StoredAnswer> answers;
    for (int row = 0; row < PQntuples(r.get()); ++row) {
      StoredAnswer a;
      a.name = name;
      a.askedAt = std::chrono::sys_seconds(std::chrono::seconds(Integer(r.get(), row, 0)));
      if (!Null(r.get(), row, 1)) a.count = Field(r.get(), row, 1);
      a.tries = static_cast<int>(Integer(r.get(), row, 3));
      if (!Null(r.get(), row, 7)) a.failure = FailureOf(r.get(), row, a.tries);
      a.source = {Field(r.get(), row, 4),  Field(r.get(), row, 5),  Field(r.get(), row, 6),
                  Field(r.get(), row, 16), Field(r.get(), row, 17), Field(r.get(), row, 18),
                  Field(r.get(), row, 19)};
      a.shareId = Field(r.get(), row, 20);
      a.askedBy = Field(r.get(), row, 21);
      answers.push_back(std::move(a));
    }
    return answers;
  } catch (const Failure& e) {
    TurnOff("the team's server " + where_ + " failed: " + e.what());
    return {};
  }
}

void ServerStore::TurnOff(const std::string& why) {
  const bool wasOff = state_ == State::kOff;
  state_ = State::kOff;
  sent_.reset();
  db_.reset();
  sources_.clear();
  problem_ = why;
  if (!wasOff && tell_) tell_("Counts are not shared: " + why + ".");
}

std::string NewShareId() {
  // The system's own source of randomness, opened once a thread: a run
  // makes an id for each answer.
  thread_local std::random_device random;
  static const char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t word = random();
    for (int shift = 28; shift >= 0; shift -= 4) id += kHex[(word >> shift) & 0xf];
  }
  return id;
}

std::string DefaultAskerLabel() {
  std::string user;
  if (const passwd* entry = getpwuid(getuid())) user = entry->pw_name;
  if (user.empty())
    if (const char* name = std::getenv("USER")) user = name;
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return (user.empty() ? "someone" : user) + "@" + (host[0] ? host : "somewhere");
}

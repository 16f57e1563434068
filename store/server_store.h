#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/count_store.h"

// The counts a team keeps together, on a PostgreSQL server the team runs.
//
// The server is reached through libpq with the connection string as the
// person wrote it ("postgresql://ana@db.example:5432/counts?sslmode=verify-full"
// or "service=team"), so that everything libpq reads itself works as it
// always does: a service file, ~/.pgpass, PGPASSWORD and the other PG
// variables, TLS settings. A password kept for the server's host elsewhere
// (the desktop's keyring) may be handed in as well: it is used when the
// string holds none of its own, ahead of ~/.pgpass and PGPASSWORD, and those
// work as always when there is none. Nothing here keeps a password.
//
// Nothing is connected before first used. A server that cannot be used
// (down, refused, unknown host, TLS, password) never stops a run: the store
// says why once, through `tell`, and is off for the rest of its life, as is
// one that fails in the middle of its work. A server whose tables were made
// by a newer version of the program is read but never written, said once.
//
// Answers are kept under an id made where they were first kept, so that an
// answer sent twice (again after a lost reply, or by a file that kept it
// while the server was away) is one row.
//
// One thread at a time.
class ServerStore {
 public:
  using Tell = std::function<void(const std::string& message)>;
  static constexpr int kSchemaVersion = 1;
  // How long a connection may take when the string sets no connect_timeout.
  static constexpr int kConnectSeconds = 10;

  // The password kept for `host` (as HostNamed gives it); empty: none.
  // Asked once, when connecting, and only when the string holds none.
  using PasswordFor = std::function<std::string(const std::string& host)>;

  // What a connection string names, read as libpq reads it, without
  // connecting.
  struct Named {
    bool readable = false;  // false: libpq cannot read it (why in `problem`)
    std::string problem;
    // The host whose password applies: the first the string names (a list
    // may name several), lowered; empty when it names none, as a service or
    // the PG variables leave it to libpq.
    std::string host;
    bool password = false;  // it holds a password of its own
  };
  static Named HostNamed(const std::string& connection);

  ServerStore(std::string connection, Tell tell, PasswordFor password = {});
  ~ServerStore();
  ServerStore(const ServerStore&) = delete;
  ServerStore& operator=(const ServerStore&) = delete;

  // Connects (and makes or brings up the tables) if that was not tried yet;
  // false when the server cannot be used.
  bool Usable();
  // Why the server cannot be used, as said; empty while it can.
  const std::string& problem() const { return problem_; }
  // The schema of the server's tables once connected: this program's, or a
  // newer one that is read only.
  int schemaVersion() const { return schemaVersion_; }
  bool readOnly() const { return schemaVersion_ > kSchemaVersion; }
  // Where the server is, for people: "db.example:5432/counts", no password.
  std::string Where() const;

  // The newest answer with a count from `source`, asked at `notBefore` or
  // later, of each of `names`, asked in one round trip: `found` hears the
  // place in `names` and the answer (its source left empty). False when the
  // server could not answer.
  bool LatestCounts(const std::vector<std::string_view>& names, const SourceIdentity& source,
                    std::chrono::sys_seconds notBefore,
                    const std::function<void(std::size_t, StoredAnswer&&)>& found);
  // Keeps `answers`, each with its shareId, in as few statements as the
  // server takes (kMostAtOnce answers each); an answer with an id the
  // server holds already is not kept again, and that is no failure. False
  // when they could not all be kept.
  static constexpr std::size_t kMostAtOnce = 1000;
  bool Keep(const std::vector<StoredAnswer>& answers);
  bool Keep(const StoredAnswer& answer) { return Keep(std::vector<StoredAnswer>{answer}); }
  // Keeps `answers` as Keep does, without waiting for the server's word:
  // the statement is on its way when this returns, and its outcome is read
  // when the server is next used, or by Settle. A run's next question need
  // not wait a round trip to the server for its answers: the server keeps
  // them while the next is asked. `taken` hears the answers' shareIds
  // then, once the server holds them; a failure then turns the server off,
  // said once, as Keep's does. False when they could not be sent.
  using Taken = std::function<void(const std::vector<std::string>& shareIds)>;
  bool Send(const std::vector<StoredAnswer>& answers, Taken taken);
  // Reads the outcome of the answers sent last, if it has not been read.
  void Settle();
  // Every answer the team kept for `name` from any source, newest first.
  std::vector<StoredAnswer> History(const std::string& name);

 private:
  struct Connection;
  bool Connect();
  void MakeSchema();
  std::int64_t SourceId(const SourceIdentity& source);
  void TurnOff(const std::string& why);

  const std::string connection_;
  const Tell tell_;
  const PasswordFor password_;
  enum class State { kNotConnected, kConnected, kOff } state_ = State::kNotConnected;
  std::unique_ptr<Connection> db_;
  std::string where_;
  std::string problem_;
  int schemaVersion_ = 0;
  struct KnownSource {
    SourceIdentity source;
    std::int64_t id;
  };
  std::vector<KnownSource> sources_;
  // The answers sent whose outcome is not read yet.
  struct Sent {
    std::vector<std::string> shareIds;
    Taken taken;
  };
  std::optional<Sent> sent_;
  // Sends one statement that keeps `answers` (kMostAtOnce at most), whose
  // outcome the caller reads.
  void SendRows(std::span<const StoredAnswer> answers);
  // Reads the outcome of the statement sent; throws when it failed.
  void ReadOutcome();
};

// A new id for an answer: 16 random bytes as 32 hex digits.
std::string NewShareId();
// Who asks, as the team sees it: "user@host".
std::string DefaultAskerLabel();

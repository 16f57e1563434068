#pragma once

#include "lookup/task_queue.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lookup/lookup_failure.h"

// Where an answer came from, as the store tells sources apart: the kind
// ("page" or "json"), the address template with its "{key}" placeholder
// (never a key), the JSON Pointer to the count, and everything else that
// shapes the question: the method, the body template, its content type, and
// how the name is encoded into it. Two runs share kept counts only when all
// of these are the same: a market or a language changed in the body is
// another source. An answer kept before the question's shape was kept is a
// GET with no body.
struct SourceIdentity {
  std::string kind;
  std::string address;
  std::string countPointer;
  std::string method = "GET";
  std::string body;
  std::string contentType;
  // "" for the usual encoding; "percent-decoding" for a service that
  // decodes %XX and '+' in the name it is sent.
  std::string queryEncoding;

  // The address's host, as the history shows the source: "serpapi.com".
  std::string Label() const;
  bool operator==(const SourceIdentity&) const = default;
};

// One answer as the store keeps it.
struct StoredAnswer {
  std::string name;  // exactly as asked, byte for byte
  SourceIdentity source;
  std::chrono::sys_seconds askedAt;  // UTC
  std::optional<std::string> count;  // as the source gave it; none when it gave none
  // Why there is no count, as data (its tries aside); kind kNone when there
  // is one. An answer kept by schema 1 has its sentence alone (kWords).
  LookupFailure failure;
  int tries = 0;
  // The answer's own id, made where it was first kept, by which a team's
  // server tells it from every other one (see ServerStore); empty for an
  // answer kept before answers were shared.
  std::string shareId;
  // Who asked, as the team sees it ("ana@laptop"); empty when not known.
  std::string askedBy;
  // Kept in the file while the team's server could not be reached: it is
  // sent there when the server is next reached.
  bool waitsToBeShared = false;
};

// Seams for the tests: a disk that is full after so many pages.
struct StoreOptions {
  std::optional<int> maxPages;
};

// The answers of every run, kept in one SQLite file between sittings.
//
// Nothing is opened or created until first used. A store that cannot be
// used never stops a run: it says why once, through `tell`, and from then on
// finds nothing and keeps nothing for the rest of its life. A store that can
// be read but not written (a read-only disk or file) is still read: only
// keeping is off, said once. A file that is
// not a database (random bytes, cut short) is moved aside as
// PATH.broken-<UTC time> and a new store is made in its place; a file made by
// a newer schema is never written. Writes wait up to kBusyWait for another
// process that holds the file, and each answer is committed as it is kept, so
// a process killed at any moment loses nothing it kept.
//
// One thread at a time.
class CountStore {
 public:
  using Tell = std::function<void(const std::string& message)>;
  static constexpr int kSchemaVersion = 4;
  static constexpr std::chrono::milliseconds kBusyWait{10000};

  CountStore(std::string path, Tell tell, StoreOptions options = {});
  ~CountStore();
  CountStore(const CountStore&) = delete;
  CountStore& operator=(const CountStore&) = delete;

  // The newest answer with a count for `name` from `source` that was asked
  // at `notBefore` or later; none when there is none or the store is not
  // usable.
  std::optional<StoredAnswer> LatestCount(const std::string& name,
                                          const SourceIdentity& source,
                                          std::chrono::sys_seconds notBefore);
  // LatestCount for each of `names` in turn, the source found once: `found`
  // hears the place in `names` and the answer of each name that has one,
  // its source left empty (it is `source`). A run's names are looked for so
  // before it starts.
  void LatestCounts(const std::vector<std::string_view>& names, const SourceIdentity& source,
                    std::chrono::sys_seconds notBefore,
                    const std::function<void(std::size_t, StoredAnswer&&)>& found);
  // Keeps `answer`; false when it could not be kept.
  bool Keep(const StoredAnswer& answer);

  // The tasks a queued source was asked and has not answered yet (see
  // QueuedCountSource). Each is kept before it is posted, and ends only
  // with its answer kept or the service's word that it has none.
  // Keeps `tasks` from `source`, all or none; false when they could not be
  // kept (nothing may then be posted).
  bool AddPending(const SourceIdentity& source, const std::vector<PendingTask>& tasks);
  // The service's id of each task by its tag, as its post's answer gave it.
  bool SetTaskIds(const std::vector<std::pair<std::string, std::string>>& ids);
  // The tasks of `source` still waiting, oldest first.
  std::vector<PendingTask> Pending(const SourceIdentity& source);
  // Ends the wait of the tasks with `tags`, which have no answer to keep.
  bool DropPending(const std::vector<std::string>& tags);
  // Keeps `answer` and ends the wait of the task tagged `tag` in one write
  // (with no tag: Keep).
  bool KeepCollected(const StoredAnswer& answer, const std::string& tag);
  // Every answer kept for `name` from any source, newest first.
  std::vector<StoredAnswer> History(const std::string& name);
  // How many answers with a count `source` gave that were asked at `from`
  // or later and before `until`: the questions it was paid for then. 0 when
  // the store is not usable.
  long long CountsAsked(const SourceIdentity& source, std::chrono::sys_seconds from,
                        std::chrono::sys_seconds until);
  // The answers that wait to be sent to the team's server, oldest first, and
  // how many there are (0 when the store cannot be read).
  std::vector<StoredAnswer> WaitingToBeShared();
  std::int64_t CountWaitingToBeShared();
  // The answers with `shareIds` are on the team's server now.
  bool MarkShared(const std::vector<std::string>& shareIds);

  // The look-ups made while one of these lives share one read of the file,
  // as a run looks for all its names before it starts: far quicker than a
  // read of its own for each.
  class Reading {
   public:
    explicit Reading(CountStore& store);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    CountStore& store_;
    std::uint64_t began_ = 0;  // the connection the read began on; 0: none
  };

  // Opens the store if that was not tried yet; false when it cannot be used.
  bool Usable();
  const std::string& path() const { return path_; }

 private:
  // The open file: the SQLite connection and the statements prepared on it.
  struct Connection;
  enum class State { kNotOpened, kOpen, kOff };
  bool Open();
  bool OpenFile();
  // Opens for reading the file SQLite could open for nothing else: a store
  // of this schema is read, and only keeping is off, said once; anything
  // else turns the store off. Throws what SQLite said.
  bool OpenReadOnly();
  // Why the file at path_ cannot be opened as it is, read from its first
  // bytes: none when it is missing, or looks like a store this schema can
  // write.
  enum class Header { kUsable, kNotADatabase, kNewer };
  Header ReadHeader(int* version) const;
  // Makes the schema in a new file, or brings a file of an older schema up
  // to this one.
  void MakeSchema();
  // The id of `source`, made when `create`; 0 when there is none. Throws
  // what SQLite said, as the statements do.
  std::int64_t SourceId(const SourceIdentity& source, bool create);
  // What to do after SQLite failed with the result `code` while `doing`
  // ("read", "write", "open"): a damaged file is moved aside and a new store
  // made (true: try again); anything else turns the store off.
  bool Failed(int code, const std::string& doing);
  void MoveAside();
  void TurnOff(const std::string& why);
  void Close();

  const std::string path_;
  const Tell tell_;
  const StoreOptions options_;
  State state_ = State::kNotOpened;
  bool readOnly_ = false;    // the file is read, and nothing is kept
  bool movedAside_ = false;  // once a sitting: a file that breaks again is left
  std::unique_ptr<Connection> db_;
  std::uint64_t opened_ = 0;  // connections made so far; the open one's number
  struct KnownSource {
    SourceIdentity source;
    std::int64_t id;
  };
  std::vector<KnownSource> sources_;
};

// Where the store lives: $XDG_DATA_HOME/brevantor/counts.sqlite, or
// ~/.local/share/brevantor/counts.sqlite when XDG_DATA_HOME is unset or not
// an absolute path (as the XDG base directory rules say).
std::string DefaultStorePath();

// The store of kept counts on a scratch file: awkward names come back byte
// for byte, only young counts from the same source stand in for questions,
// a run asks nothing it has kept, and the store's faults (a damaged file, a
// newer schema, a disk that cannot be written, two writers at once, a kill
// in the middle of a run) never stop a run or lose an answer. The key never
// reaches the file.
#include "store/count_store.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <thread>

#include "run/batch_run.h"
#include "lookup/json_source.h"
#include "lookup/result_count.h"
#include "store/month_spend.h"
#include "store/store_kept_counts.h"
#include "tests/memory_view.h"
#include "tests/scoped_environment.h"
#include "tests/stand_in_json_service.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::days;
using std::chrono::seconds;
using std::chrono::sys_seconds;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::SizeIs;

const SourceIdentity kSerp{"json",
                           "https://serpapi.com/search.json?q={query}&api_key={key}",
                           "/search_information/total_results"};
const SourceIdentity kPage{"page", "http://www.google.com", ""};

sys_seconds At(int day, int hour = 12) {
  // 2026-12-01 00:00:00 UTC, and days and hours after it.
  return sys_seconds(seconds(1795996800)) + days(day - 1) + std::chrono::hours(hour);
}

StoredAnswer Answer(std::string name, std::optional<std::string> count, sys_seconds at,
                    const SourceIdentity& source = kSerp) {
  StoredAnswer a;
  a.name = std::move(name);
  a.source = source;
  a.askedAt = at;
  a.count = std::move(count);
  if (!a.count) {
    a.failure.kind = LookupFailure::Kind::kDownload;
    a.failure.download = DownloadOutcome::Kind::kHttpStatus;
    a.failure.status = 500;
  }
  a.tries = 1;
  return a;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CountStoreTest : public testing::Test {
 protected:
  std::string Path() const { return dir_.path() + "/data/brevantor/counts.sqlite"; }
  CountStore& Store(StoreOptions options = {}) {
    store_ = std::make_unique<CountStore>(
        Path(), [this](const std::string& m) { messages_.push_back(m); }, options);
    return *store_;
  }
  ScopedWorkDir dir_;
  std::unique_ptr<CountStore> store_;
  std::vector<std::string> messages_;
};

TEST_F(CountStoreTest, AwkwardNamesAreKeptAndFoundExactly) {
  const std::string names[] = {
      "",
      "it's.example",
      "\"quoted\".example",
      "back\\slash.example",
      "'); DROP TABLE answers; --",
      "b\xc3\xbc"
      "cher.de",
      "\xe4\xbe\x8b\xe3\x81\x88.\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88",
      std::string("nul\0inside.example", 19),
      "\xff\xfe not utf-8",
      "%_ like wildcards",
      std::string(1 << 20, 'm') + ".example",
  };
  CountStore& store = Store();
  int count = 0;
  for (const std::string& name : names)
    ASSERT_TRUE(store.Keep(Answer(name, std::to_string(++count), At(1)))) << name.size();
  count = 0;
  for (const std::string& name : names) {
    const auto found = store.LatestCount(name, kSerp, At(1));
    ASSERT_TRUE(found) << "name of " << name.size() << " bytes";
    EXPECT_EQ(found->name, name);
    EXPECT_EQ(found->count, std::to_string(++count));
    EXPECT_THAT(store.History(name), SizeIs(1));
  }
  // A prefix, a different case, or a wildcard never finds another name.
  EXPECT_FALSE(store.LatestCount("nul", kSerp, At(1)));
  EXPECT_FALSE(
      store.LatestCount("B\xc3\xbc"
                        "cher.de",
                        kSerp, At(1)));
  EXPECT_FALSE(store.LatestCount("%", kSerp, At(1)));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(CountStoreTest, OnlyAYoungCountFromTheSameSourceStandsIn) {
  CountStore& store = Store();
  store.Keep(Answer("old.example", "10", At(1)));
  store.Keep(Answer("young.example", "20", At(5)));
  store.Keep(Answer("young.example", "21", At(6)));          // the newest is used
  store.Keep(Answer("young.example", std::nullopt, At(7)));  // a failure never is
  store.Keep(Answer("paged.example", "30", At(7), kPage));
  SourceIdentity otherCount = kSerp;
  otherCount.countPointer = "/other";

  auto now = [] { return std::chrono::system_clock::time_point(At(8)); };
  StoreKeptCounts kept(store, kSerp, 7, now);
  EXPECT_FALSE(kept.Kept("old.example"));  // seven days and more
  const auto young = kept.Kept("young.example");
  ASSERT_TRUE(young);
  EXPECT_EQ(young->countText, "21");
  EXPECT_EQ(young->count, 21u);
  EXPECT_TRUE(young->kept);
  EXPECT_EQ(young->askedAt, At(6));
  EXPECT_FALSE(kept.Kept("paged.example"));
  EXPECT_FALSE(StoreKeptCounts(store, otherCount, 7, now).Kept("young.example"));
  EXPECT_TRUE(StoreKeptCounts(store, kPage, 7, now).Kept("paged.example"));
  // Exactly seven days old is too old; a second younger is not.
  EXPECT_FALSE(StoreKeptCounts(store, kSerp, 7, [] {
                 return std::chrono::system_clock::time_point(At(13));
               }).Kept("young.example"));
  EXPECT_TRUE(StoreKeptCounts(store, kSerp, 7, [] {
                return std::chrono::system_clock::time_point(At(13) - seconds(1));
              }).Kept("young.example"));
  // keep-days 0: everything is asked.
  EXPECT_FALSE(StoreKeptCounts(store, kSerp, 0, now).Kept("young.example"));

  const std::vector<StoredAnswer> history = store.History("young.example");
  ASSERT_THAT(history, SizeIs(3));
  EXPECT_EQ(history[0].askedAt, At(7));
  EXPECT_FALSE(history[0].count);
  EXPECT_EQ(Describe(history[0].failure), "the engine answered HTTP 500");
  EXPECT_EQ(history[1].count, "21");
  EXPECT_EQ(history[2].count, "20");
  EXPECT_EQ(history[1].source.Label(), "serpapi.com");
}

// A domain is one domain however it is spelt, from one sitting to the next:
// its answer is kept under one spelling, and found by any other.
// Everything that shapes the question tells sources apart: a count asked
// for one market's body never stands in for another's.
TEST_F(CountStoreTest, EveryPartOfTheQuestionTellsSourcesApart) {
  SourceIdentity posted = kSerp;
  posted.method = "POST";
  posted.body = R"([{"keyword":"{query}","location_code":2840}])";
  posted.contentType = "application/json";
  CountStore& store = Store();
  ASSERT_TRUE(store.Keep(Answer("m.example", "12", At(1), posted)));
  const std::vector<std::pair<const char*, std::function<void(SourceIdentity&)>>> changes = {
      {"body", [](SourceIdentity& s) { s.body = R"([{"keyword":"{query}","location_code":2276}])"; }},
      {"method", [](SourceIdentity& s) { s.method = "GET"; }},
      {"content type", [](SourceIdentity& s) { s.contentType = "text/plain"; }},
      {"query encoding", [](SourceIdentity& s) { s.queryEncoding = "percent-decoding"; }},
      {"count pointer", [](SourceIdentity& s) { s.countPointer = "/other"; }},
  };
  for (const auto& [what, change] : changes) {
    SourceIdentity other = posted;
    change(other);
    EXPECT_FALSE(store.LatestCount("m.example", other, At(1))) << what;
  }
  EXPECT_TRUE(store.LatestCount("m.example", posted, At(1)));
  EXPECT_EQ(store.History("m.example")[0].source, posted);
}

TEST_F(CountStoreTest, ADomainKeptUnderOneSpellingIsFoundByAnyOther) {
  CountStore& store = Store();
  // Kept before domains had one spelling: found as it was written.
  store.Keep(Answer("Old-Spelling.com", "7", At(5)));
  auto now = [] { return std::chrono::system_clock::time_point(At(8)); };
  StoreKeptCounts kept(store, kSerp, 7, now);
  LookupResult answer;
  answer.name = "B\xc3\xbc" "cher.de";
  answer.countText = "73871";
  answer.count = 73871;
  answer.askedAt = At(6);
  kept.Keep(answer);
  for (const char* spelling : {"b\xc3\xbc" "cher.de", "B\xc3\x9c" "CHER.DE", "xn--bcher-kva.de",
                               "XN--BCHER-KVA.DE"}) {
    const auto found = kept.Kept(spelling);
    ASSERT_TRUE(found) << spelling;
    EXPECT_EQ(found->countText, "73871");
    EXPECT_THAT(HistoryOf(store, spelling), SizeIs(1)) << spelling;
  }
  EXPECT_FALSE(kept.Kept("b\xc3\xbc" "cher.com"));
  ASSERT_TRUE(kept.Kept("Old-Spelling.com"));
  EXPECT_EQ(kept.Kept("Old-Spelling.com")->countText, "7");
  EXPECT_THAT(HistoryOf(store, "Old-Spelling.com"), SizeIs(1));
  // A name that is no domain is kept as it is.
  LookupResult phrase = answer;
  phrase.name = "Two Words";
  kept.Keep(phrase);
  EXPECT_TRUE(kept.Kept("Two Words"));
  EXPECT_FALSE(kept.Kept("two words"));

  // A run's names in one go find what each alone finds.
  const std::vector<std::string> names = {"b\xc3\xbc" "cher.de", "XN--BCHER-KVA.DE",
                                          "b\xc3\xbc" "cher.com", "Old-Spelling.com",
                                          "Two Words", "two words"};
  const auto all = kept.KeptOf(names);
  EXPECT_EQ(all.size(), 4u);
  for (const std::string& name : names) {
    const auto alone = kept.Kept(name);
    const auto found = all.find(name);
    ASSERT_EQ(found != all.end(), alone.has_value()) << name;
    if (alone) {
      EXPECT_EQ(found->second.countText, alone->countText) << name;
      EXPECT_EQ(found->second.askedAt, alone->askedAt) << name;
      EXPECT_TRUE(found->second.kept) << name;
    }
  }
}

// A kept count is a number only when its text is a plain run of digits that
// fits, as for a fresh lookup; the page source keeps whatever text it found.
TEST(FromStoredTest, AKeptCountTextIsANumberOnlyWhenPlainDigitsThatFit) {
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"2340000", 2340000},
      {"0", 0},
      {"0042", 42},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"about 5", std::nullopt},
      {"1,234", std::nullopt},
      {"", std::nullopt},
      // More than 20 characters, zeros in front or not, is no number here.
      {std::string(20, '0') + "7", std::nullopt},
  };
  for (const auto& [text, count] : cases) {
    const LookupResult kept = FromStored(Answer("a.example", text, At(1)));
    EXPECT_EQ(kept.countText, text);
    EXPECT_EQ(kept.count, count) << text;
  }
  const LookupResult failed = FromStored(Answer("a.example", std::nullopt, At(1)));
  EXPECT_EQ(failed.countText, kFailedCount);
  EXPECT_FALSE(failed.count);
}

TEST(SourceIdentityTest, LabelIsTheHost) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://serpapi.com/search.json?q={query}", "serpapi.com"},
      {"http://127.0.0.1:8080/search?q={query}", "127.0.0.1"},
      {"http://[::1]:8080/s", "[::1]"},
      {"http://www.google.com", "www.google.com"},
      {"https://user@api.example/x", "api.example"},
  };
  for (const auto& [address, label] : cases)
    EXPECT_EQ((SourceIdentity{"json", address, ""}.Label()), label) << address;
}

// A damaged file is moved aside, with its log, one message names both files,
// and a new store works at once.
TEST_F(CountStoreTest, ADamagedFileIsMovedAsideAndAFreshStoreMade) {
  struct Damage {
    const char* what;
    std::function<void(const std::string&)> apply;
  };
  const Damage damages[] = {
      {"random bytes",
       [](const std::string& path) {
         std::mt19937 random(7);
         std::string bytes(8192, '\0');
         for (char& c : bytes) c = static_cast<char>(random());
         WriteWholeFile(path, bytes);
       }},
      {"cut short",
       [](const std::string& path) {
         std::string bytes = Bytes(path);
         WriteWholeFile(path, bytes.substr(0, bytes.size() / 3));
       }},
      {"a few bytes", [](const std::string& path) { WriteWholeFile(path, "SQLite"); }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    fs::remove_all(dir_.path() + "/data");
    {
      // A store with enough in it to span many pages, checkpointed and closed.
      CountStore& full = Store();
      for (int i = 0; i < 2000; ++i)
        full.Keep(Answer("n" + std::to_string(i) + ".example", "1", At(1)));
      store_.reset();
    }
    damage.apply(Path());
    messages_.clear();
    CountStore& store = Store();
    // The damage shows at the latest when the store is read.
    for (int i = 0; i < 2000 && messages_.empty(); i += 97)
      store.LatestCount("n" + std::to_string(i) + ".example", kSerp, At(1));
    ASSERT_THAT(messages_, SizeIs(1));
    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(dir_.path() + "/data/brevantor"))
      if (entry.path().filename().string().starts_with("counts.sqlite.broken-"))
        aside.push_back(entry.path().string());
    ASSERT_FALSE(aside.empty());
    EXPECT_THAT(messages_[0], HasSubstr(Path()));
    EXPECT_THAT(messages_[0], HasSubstr(aside[0].substr(0, Path().size() + 16)));
    EXPECT_THAT(aside[0], testing::MatchesRegex(
                              ".*counts\\.sqlite\\.broken-[0-9]{8}T[0-9]{6}Z(-wal)?"));
    // The fresh store keeps and finds.
    EXPECT_TRUE(store.Keep(Answer("after.example", "5", At(2))));
    EXPECT_TRUE(store.LatestCount("after.example", kSerp, At(1)));
    EXPECT_THAT(messages_, SizeIs(1));
  }
}

TEST_F(CountStoreTest, AFileOfANewerSchemaIsNeverWritten) {
  {
    CountStore& store = Store();
    store.Keep(Answer("a.example", "1", At(1)));
    store_.reset();
  }
  {
    // What a later version would leave: a higher user_version.
    SQLite::Database db(Path(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA journal_mode = DELETE; PRAGMA user_version = 9");
  }
  const std::string before = Bytes(Path());
  const auto modified = fs::last_write_time(Path());
  CountStore& store = Store();
  EXPECT_FALSE(store.LatestCount("a.example", kSerp, At(1)));  // asked as if no store
  EXPECT_FALSE(store.Keep(Answer("b.example", "2", At(2))));
  EXPECT_TRUE(store.History("a.example").empty());
  ASSERT_THAT(messages_, SizeIs(1));
  EXPECT_THAT(messages_[0], HasSubstr("Counts are not being kept: " + Path()));
  EXPECT_THAT(messages_[0], HasSubstr("newer version"));
  EXPECT_EQ(Bytes(Path()), before);
  EXPECT_EQ(fs::last_write_time(Path()), modified);
  EXPECT_FALSE(fs::exists(Path() + "-wal"));
  EXPECT_FALSE(fs::exists(Path() + "-shm"));
}

// A failure is kept as its kind and facts, and worded afresh when read.
TEST_F(CountStoreTest, AFailureIsKeptAsDataAndWordedWhenRead) {
  DownloadOutcome slowDown;
  slowDown.kind = DownloadOutcome::Kind::kHttpStatus;
  slowDown.status = 429;
  slowDown.retryAfter = seconds(30);
  DownloadOutcome proxy;
  proxy.kind = DownloadOutcome::Kind::kProxy;
  proxy.proxy = "proxy.example:3128";
  proxy.limit = std::chrono::milliseconds(1500);
  AnswerProblem quota;
  quota.code = 7;
  quota.reason = "the service says the quota is used up: \u201cno searches left\u201d";
  quota.blocksLaterNames = true;
  const std::vector<LookupFailure> failures = {
      RateLimitFailure(slowDown, 3, {}),
      DownloadFailure(proxy, 1),
      AnswerFailure(quota, 1),
  };
  CountStore& store = Store();
  for (std::size_t i = 0; i < failures.size(); ++i) {
    StoredAnswer a = Answer("f.example", std::nullopt, At(static_cast<int>(i) + 1));
    a.failure = failures[i];
    a.tries = failures[i].tries;
    ASSERT_TRUE(store.Keep(a));
  }
  std::vector<StoredAnswer> history = store.History("f.example");
  ASSERT_THAT(history, SizeIs(3));
  std::reverse(history.begin(), history.end());  // oldest first, as kept
  for (std::size_t i = 0; i < failures.size(); ++i) {
    const LookupFailure& got = history[i].failure;
    const LookupFailure& want = failures[i];
    EXPECT_EQ(got.kind, want.kind) << i;
    EXPECT_EQ(got.download, want.download) << i;
    EXPECT_EQ(got.status, want.status) << i;
    EXPECT_EQ(got.detail, want.detail) << i;
    EXPECT_EQ(got.limitMs, want.limitMs) << i;
    EXPECT_EQ(got.waitAskedSeconds, want.waitAskedSeconds) << i;
    EXPECT_EQ(got.problem, want.problem) << i;
    EXPECT_EQ(got.answerBlocks, want.answerBlocks) << i;
    EXPECT_EQ(Describe(got), Describe(want)) << i;
  }
  EXPECT_EQ(Describe(history[0].failure), "the engine answered HTTP 429 to all 3 tries");
  EXPECT_EQ(Describe(history[1].failure),
            "no connection to the proxy proxy.example:3128 within 1.5 s");
}

// What the program kept before failures were kept as data: schema 1, its
// tables as that program made them, with a failure's sentence alone. The
// first open brings it up to date; every answer stays, the sentences as
// their failures' words, and the store keeps and finds as a new one does.
TEST_F(CountStoreTest, AFileOfSchema1IsBroughtUpToDateOnFirstOpen) {
  fs::create_directories(fs::path(Path()).parent_path());
  {
    SQLite::Database db(Path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(R"sql(
CREATE TABLE sources(id INTEGER PRIMARY KEY, kind TEXT NOT NULL, address TEXT NOT NULL,
  count_pointer TEXT NOT NULL, UNIQUE(kind, address, count_pointer));
CREATE TABLE answers(id INTEGER PRIMARY KEY, name BLOB NOT NULL,
  source INTEGER NOT NULL REFERENCES sources(id), asked_at INTEGER NOT NULL, count TEXT,
  reason TEXT NOT NULL, tries INTEGER NOT NULL);
CREATE INDEX answers_by_name_source ON answers(name, source, asked_at);
PRAGMA user_version = 1;
)sql");
    SQLite::Statement source(db, "INSERT INTO sources VALUES(1, ?1, ?2, ?3)");
    source.bind(1, kSerp.kind);
    source.bind(2, kSerp.address);
    source.bind(3, kSerp.countPointer);
    source.exec();
    SQLite::Statement answer(db, "INSERT INTO answers VALUES(NULL, ?1, 1, ?2, ?3, ?4, ?5)");
    const auto add = [&](const std::string& name, sys_seconds at, const char* count,
                         const std::string& reason, int tries) {
      answer.reset();
      answer.bind(1, static_cast<const void*>(name.data()), static_cast<int>(name.size()));
      answer.bind(2, static_cast<std::int64_t>(at.time_since_epoch().count()));
      if (count)
        answer.bind(3, count);
      else
        answer.bind(3);
      answer.bind(4, reason);
      answer.bind(5, tries);
      answer.exec();
    };
    add("old.example", At(1), "42", "", 1);
    add("old.example", At(2), nullptr, "the engine answered HTTP 503 to all 3 tries", 3);
  }
  CountStore& store = Store();
  const std::vector<StoredAnswer> history = store.History("old.example");
  ASSERT_THAT(history, SizeIs(2));
  EXPECT_FALSE(history[0].count);
  EXPECT_EQ(history[0].failure.kind, LookupFailure::Kind::kWords);
  EXPECT_EQ(Describe(history[0].failure), "the engine answered HTTP 503 to all 3 tries");
  EXPECT_EQ(history[0].tries, 3);
  EXPECT_EQ(history[1].count, "42");
  EXPECT_FALSE(history[1].failure);
  const std::optional<StoredAnswer> kept = store.LatestCount("old.example", kSerp, At(1));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->count, "42");
  // Kept and found with its facts beside the old rows, and a source that
  // differs from the old one only in its body is a source of its own.
  EXPECT_TRUE(store.Keep(Answer("old.example", std::nullopt, At(3))));
  SourceIdentity posted = kSerp;
  posted.method = "POST";
  posted.body = "{query}";
  EXPECT_TRUE(store.Keep(Answer("old.example", "7", At(4), posted)));
  EXPECT_EQ(store.LatestCount("old.example", kSerp, At(1))->count, "42");
  EXPECT_EQ(store.History("old.example")[1].failure.status, 500);
  EXPECT_THAT(messages_, testing::IsEmpty());
  store_.reset();
  SQLite::Database db(Path(), SQLite::OPEN_READONLY);
  EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), CountStore::kSchemaVersion);
}

// What the program kept before answers were shared: schema 2, as that
// program made it. The first open keeps every row as it was, with no id and
// nothing waiting to be shared (they were kept for this computer alone);
// new answers keep their id, who asked, and whether they wait.
TEST_F(CountStoreTest, AFileOfSchema2KeepsEveryRowAndWaitsForNothing) {
  fs::create_directories(fs::path(Path()).parent_path());
  {
    SQLite::Database db(Path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(R"sql(
CREATE TABLE sources(id INTEGER PRIMARY KEY, kind TEXT NOT NULL, address TEXT NOT NULL,
  count_pointer TEXT NOT NULL, method TEXT NOT NULL DEFAULT 'GET',
  body TEXT NOT NULL DEFAULT '', content_type TEXT NOT NULL DEFAULT '',
  query_encoding TEXT NOT NULL DEFAULT '',
  UNIQUE(kind, address, count_pointer, method, body, content_type, query_encoding));
CREATE TABLE answers(id INTEGER PRIMARY KEY, name BLOB NOT NULL,
  source INTEGER NOT NULL REFERENCES sources(id), asked_at INTEGER NOT NULL, count TEXT,
  words TEXT NOT NULL, tries INTEGER NOT NULL, failure TEXT, download TEXT,
  status INTEGER NOT NULL DEFAULT 0, detail TEXT NOT NULL DEFAULT '',
  limit_ms INTEGER NOT NULL DEFAULT 0, max_bytes INTEGER NOT NULL DEFAULT 0,
  wait_seconds INTEGER, problem INTEGER NOT NULL DEFAULT 0, blocks INTEGER NOT NULL DEFAULT 0);
CREATE INDEX answers_by_name_source ON answers(name, source, asked_at);
PRAGMA user_version = 2;
)sql");
    SQLite::Statement source(db, "INSERT INTO sources(id, kind, address, count_pointer) "
                                 "VALUES(1, ?1, ?2, ?3)");
    source.bind(1, kSerp.kind);
    source.bind(2, kSerp.address);
    source.bind(3, kSerp.countPointer);
    source.exec();
    SQLite::Statement answer(
        db, "INSERT INTO answers(name, source, asked_at, count, words, tries, failure, "
            "download, status) VALUES(?1, 1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    for (int i = 0; i < 50; ++i) {
      const std::string name = "old" + std::to_string(i % 10) + ".example";
      answer.reset();
      answer.bind(1, static_cast<const void*>(name.data()), static_cast<int>(name.size()));
      answer.bind(2, static_cast<std::int64_t>(At(1 + i / 10).time_since_epoch().count()));
      if (i % 7 == 3) {
        answer.bind(3);
        answer.bind(6, "download");
        answer.bind(7, "http-status");
        answer.bind(8, 502);
      } else {
        answer.bind(3, std::to_string(i));
        answer.bind(6);
        answer.bind(7);
        answer.bind(8, 0);
      }
      answer.bind(4, "");
      answer.bind(5, 1);
      answer.exec();
    }
  }
  CountStore& store = Store();
  EXPECT_THAT(store.History("old3.example"), SizeIs(5));
  EXPECT_EQ(store.History("old3.example")[4].failure.status, 502);  // i = 3
  EXPECT_EQ(store.LatestCount("old4.example", kSerp, At(1))->count, "44");
  EXPECT_THAT(store.WaitingToBeShared(), testing::IsEmpty());
  EXPECT_EQ(store.CountWaitingToBeShared(), 0);
  for (const StoredAnswer& a : store.History("old5.example")) {
    EXPECT_EQ(a.shareId, "");
    EXPECT_FALSE(a.waitsToBeShared);
  }

  StoredAnswer waits = Answer("new.example", "7", At(6));
  waits.shareId = "0123456789abcdef0123456789abcdef";
  waits.askedBy = "ana@laptop";
  waits.waitsToBeShared = true;
  StoredAnswer shared = Answer("new.example", "8", At(7));
  shared.shareId = "fedcba9876543210fedcba9876543210";
  EXPECT_TRUE(store.Keep(waits));
  EXPECT_TRUE(store.Keep(shared));
  EXPECT_TRUE(store.Keep(Answer("another.example", "9", At(7))));  // kept with no id
  // One id is one answer: one with the same id again is not kept twice.
  EXPECT_TRUE(store.Keep(waits));
  messages_.clear();
  store_.reset();
  CountStore& reopened = Store();
  const std::vector<StoredAnswer> waiting = reopened.WaitingToBeShared();
  ASSERT_THAT(waiting, SizeIs(1));
  EXPECT_EQ(waiting[0].name, "new.example");
  EXPECT_EQ(waiting[0].count, "7");
  EXPECT_EQ(waiting[0].askedAt, At(6));
  EXPECT_EQ(waiting[0].source, kSerp);
  EXPECT_EQ(waiting[0].shareId, waits.shareId);
  EXPECT_EQ(waiting[0].askedBy, "ana@laptop");
  EXPECT_EQ(reopened.LatestCount("new.example", kSerp, At(1))->askedBy, "");
  EXPECT_TRUE(reopened.MarkShared({waits.shareId}));
  EXPECT_EQ(reopened.CountWaitingToBeShared(), 0);
  EXPECT_THAT(reopened.History("new.example"), SizeIs(2));
  store_.reset();
  SQLite::Database db(Path(), SQLite::OPEN_READONLY);
  EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), CountStore::kSchemaVersion);
  EXPECT_EQ(db.execAndGet("SELECT count(*) FROM answers").getInt(), 53);
}

// A store that cannot be written: one message a sitting, and the run goes
// on as if there were none.
TEST_F(CountStoreTest, AStoreThatCannotBeWrittenSaysSoOnceAndKeepsNothing) {
  // The folder cannot be made: a file is where it would be (a read-only
  // folder would not stop a test that runs as root).
  fs::create_directories(dir_.path() + "/data");
  WriteWholeFile(dir_.path() + "/data/brevantor", "a file, not a folder");
  CountStore& blocked = Store();
  EXPECT_FALSE(blocked.Keep(Answer("a.example", "1", At(1))));
  EXPECT_FALSE(blocked.Keep(Answer("b.example", "1", At(1))));
  EXPECT_FALSE(blocked.LatestCount("a.example", kSerp, At(1)));
  ASSERT_THAT(messages_, SizeIs(1));
  EXPECT_THAT(messages_[0],
              testing::StartsWith("Counts are not being kept: cannot make the folder"));

  // A full disk, part of the way through a run.
  fs::remove(dir_.path() + "/data/brevantor");
  messages_.clear();
  CountStore& full = Store(StoreOptions{.maxPages = 10});
  int kept = 0;
  for (int i = 0; i < 400; ++i)
    kept += full.Keep(Answer(std::string(200, 'x') + std::to_string(i), "1", At(1)));
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 400);
  ASSERT_THAT(messages_, SizeIs(1));
  EXPECT_THAT(messages_[0],
              testing::StartsWith("Counts are not being kept: cannot write"));
  EXPECT_THAT(messages_[0], HasSubstr("full"));
  EXPECT_FALSE(full.LatestCount(std::string(200, 'x') + "0", kSerp, At(1)));
}

// What the source as set now cost this calendar month (UTC): its answers
// with a count from the first second of the month on, at its price; last
// month's, failures and another source's answers are not this month's
// spend.
TEST_F(CountStoreTest, TheMonthsSpendCountsThisMonthsAnswersOfTheSource) {
  using namespace std::chrono;
  // December 2026, day and hour, in UTC.
  const auto dec = [](int day, int hour = 12) {
    return sys_seconds(sys_days(2026y / December / 1)) + days(day - 1) + hours(hour);
  };
  CountStore& store = Store();
  const SourceIdentity other{"json", "https://api.other.example/s?q={query}&k={key}",
                             "/total"};
  for (const StoredAnswer& answer :
       {Answer("a.example", "10", dec(1, 0)),  // the month's first second
        Answer("b.example", "0", dec(5)), Answer("a.example", "12", dec(14)),
        Answer("c.example", std::nullopt, dec(14)),  // no count: not paid for
        Answer("d.example", "7", dec(1, 0) - seconds(1)),  // November's last second
        Answer("e.example", "7", dec(-20)),                 // November
        Answer("f.example", "7", dec(32, 0)),               // January
        Answer("g.example", "7", dec(14), other)})
    ASSERT_TRUE(store.Keep(answer));

  const auto now = dec(14, 18);
  EXPECT_EQ(MonthStart(now), dec(1, 0));
  EXPECT_EQ(MonthStart(dec(1, 0)), dec(1, 0));
  EXPECT_EQ(MonthStart(dec(1, 0) - seconds(1)), sys_seconds(sys_days(2026y / November / 1)));
  EXPECT_EQ(MonthSpendText(store, kSerp, Price{6000000, "USD"}, now),
            "this month: 3 questions, about $1.80");
  EXPECT_EQ(MonthSpendText(store, kSerp, Price{20000, "USD"}, now),
            "this month: 3 questions, about $0.01");
  EXPECT_EQ(MonthSpendText(store, other, Price{300000, "EUR"}, now),
            "this month: 1 question, about 0.03 EUR");
  // November, asked in November.
  EXPECT_EQ(MonthSpendText(store, kSerp, Price{1000000, "USD"}, dec(-3)),
            "this month: 2 questions, about $0.20");
  // A source never asked has spent nothing.
  EXPECT_EQ(MonthSpendText(store, kPage, Price{20000, "USD"}, now),
            "this month: 0 questions, about $0.00");
  EXPECT_TRUE(messages_.empty());
}

// The same list twice against the stand-in service: the second run asks
// nothing, its lines are the first run's counts, and the tally says so.
class KeptRunTest : public CountStoreTest {
 protected:
  KeptRunTest() {
    environment_.UnsetProxies();
    json_.address = service_.Address() + "/search.json?q={query}&api_key={key}";
    json_.countPointer = "/search_information/total_results";
    identity_ = {"json", json_.address, json_.countPointer};
  }
  RunTally Run(const std::vector<std::string>& names, int keepDays, MemoryView& view) {
    const JsonCountSource source(json_, kKey, "http://127.0.0.1:9");
    const ResultCountLookup lookup(source, web_);
    StoreKeptCounts kept(*store_, identity_, keepDays);
    PlannedRun planned(&kept, names);
    plans_.push_back(planned.plan());
    return LookUpNames(view, lookup, names, &planned).tally;
  }
  static constexpr char kKey[] = "k3y-th4t-must-n0t-be-kept";
  ScopedEnvironment environment_;
  StandInJsonService service_;
  FakeBrowser web_{ShortLimits()};
  JsonSourceSettings json_;
  SourceIdentity identity_;
  std::vector<RunPlan> plans_;
};

TEST_F(KeptRunTest, ASecondRunAsksNothingItKeptAndTheKeyIsNeverInTheFile) {
  Store();
  service_.RequireKey(kKey, StandInJsonService::KeyIn::kQuery, "api_key");
  service_.Answer("bad.example", JsonAnswer::Error("Something odd"));
  std::vector<std::string> names;
  for (int i = 1; i <= 30; ++i) names.push_back("n" + std::to_string(i) + ".example");
  names.push_back("bad.example");
  names.push_back("n1.example");  // pasted twice

  MemoryView first, second;
  const RunTally one = Run(names, 7, first);
  EXPECT_EQ(one.asked, 31);
  EXPECT_EQ(one.kept, 0);
  ASSERT_THAT(service_.Requests(), SizeIs(31));
  const RunTally two = Run(names, 7, second);
  // Only the failed name is asked again: a failure never stands in.
  ASSERT_THAT(service_.Requests(), SizeIs(32));
  EXPECT_EQ(service_.Requests().back().name, "bad.example");
  EXPECT_EQ(two.asked, 1);
  EXPECT_EQ(two.kept, 30);
  EXPECT_EQ(TallyText(two), "1 asked, 30 kept");
  EXPECT_EQ(plans_[1].questions, 1);
  EXPECT_EQ(plans_[1].kept, 30);
  EXPECT_EQ(second.lines, first.lines);
  EXPECT_EQ(second.progress, first.progress);  // a kept name counts as answered
  EXPECT_TRUE(second.Line("n7.example").kept);
  EXPECT_EQ(second.Line("n7.example").askedAt, first.Line("n7.example").askedAt);
  EXPECT_FALSE(second.Line("bad.example").kept);
  // keep-days 0 asks everything again.
  MemoryView third;
  EXPECT_EQ(Run(names, 0, third).asked, 31);
  EXPECT_THAT(service_.Requests(), SizeIs(63));

  // Every answer, the failures too, is in the history; the key is in no
  // byte the store wrote.
  EXPECT_THAT(store_->History("n1.example"), SizeIs(2));
  EXPECT_THAT(store_->History("bad.example"), SizeIs(3));
  EXPECT_EQ(Describe(store_->History("bad.example")[0].failure),
            "the service answered: \xe2\x80\x9cSomething odd\xe2\x80\x9d");
  for (const std::string& file : {Path(), Path() + "-wal", Path() + "-shm"}) {
    const std::string bytes = Bytes(file);
    EXPECT_EQ(bytes.find(kKey), std::string::npos) << file;
    EXPECT_EQ(bytes.find("k3y-th4t"), std::string::npos) << file;
  }
  EXPECT_GT(Bytes(Path() + "-wal").size() + Bytes(Path()).size(), 0u);
  EXPECT_TRUE(messages_.empty());
}

// Two programs write at once, one holding the file in a long transaction
// for a while: every answer of both is kept, and no "database is locked"
// reaches anyone.
TEST_F(CountStoreTest, TwoWritersAtOnceLoseNothing) {
  constexpr int kEach = 500;
  Store().Usable();  // made before the two start
  store_.reset();
  const auto write = [this](const std::string& prefix, bool holdFirst) {
    std::vector<std::string> said;
    CountStore store(Path(), [&said](const std::string& m) { said.push_back(m); });
    if (holdFirst) {
      // Another program's long write: the first answer waits for it. The
      // holder waits for the other writer as the store does, or it is the
      // one that gives up when the child's write is under way as it begins.
      SQLite::Database holder(Path(), SQLite::OPEN_READWRITE,
                              static_cast<int>(CountStore::kBusyWait.count()));
      SQLite::Transaction holding(holder, SQLite::TransactionBehavior::IMMEDIATE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      holding.commit();
    }
    int kept = 0;
    for (int i = 0; i < kEach; ++i)
      kept += store.Keep(Answer(prefix + std::to_string(i), "7", At(1)));
    return std::make_pair(kept, said);
  };
  const auto start = std::chrono::steady_clock::now();
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeEnds[0]);
    const auto [kept, said] = write("child", false);
    const std::string report =
        std::to_string(kept) + "\n" + (said.empty() ? std::string() : said.front());
    (void)!::write(pipeEnds[1], report.data(), report.size());
    _exit(0);
  }
  close(pipeEnds[1]);
  const auto [kept, said] = write("parent", true);
  std::string report;
  char buffer[512];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(got));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  const auto took = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(kept, kEach);
  EXPECT_TRUE(said.empty()) << said.front();
  EXPECT_EQ(report, std::to_string(kEach) + "\n");
  CountStore& after = Store();
  int found = 0;
  for (const char* prefix : {"child", "parent"})
    for (int i = 0; i < kEach; ++i)
      found += after.History(prefix + std::to_string(i)).size() == 1;
  EXPECT_EQ(found, 2 * kEach);
  std::printf("two writers: %d + %d answers written at once, %d found, %lld ms\n", kEach,
              kEach, found,
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

// A run of 200 names killed with SIGKILL part of the way: every line that
// was shown is in the store, and the store opens cleanly afterwards.
TEST_F(KeptRunTest, AKillInTheMiddleOfARunLosesNoShownLine) {
#if defined(__SANITIZE_ADDRESS__)
  // The child forked off this process (whose stand-in service runs threads)
  // shows no line at all under AddressSanitizer within the test's time; the
  // plain build runs it.
  GTEST_SKIP() << "a forked run does not get going under AddressSanitizer";
#endif
  Store().Usable();
  store_.reset();
  service_.SetDelay(std::chrono::milliseconds(5));
  const std::string shownFile = dir_.path() + "/shown";
  std::vector<std::string> names;
  for (int i = 1; i <= 200; ++i) names.push_back("k" + std::to_string(i) + ".example");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The run as the window has it: a line is shown (here, written to a
    // file at once) as its answer comes.
    CountStore store(Path(), {});
    const JsonCountSource source(json_, kKey, "http://127.0.0.1:9");
    FakeBrowser web{ShortLimits()};
    const ResultCountLookup lookup(source, web);
    StoreKeptCounts kept(store, identity_, 7);
    const int shown = ::open(shownFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    MemoryView view;
    view.onLine = [shown](const LookupResult& r) {
      const std::string line = r.name + "\n";
      (void)!::write(shown, line.data(), line.size());
    };
    LookUpNames(view, lookup, names, &kept);
    _exit(0);
  }
  // Kill once somewhere between a third and two thirds of the lines show.
  const long killAt = 70 + static_cast<long>(std::random_device()() % 60);
  for (int i = 0; i < 2000; ++i) {
    std::ifstream shown(shownFile);
    const auto lines = std::count(std::istreambuf_iterator<char>(shown), {}, '\n');
    if (lines >= killAt) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  std::vector<std::string> shown;
  std::ifstream in(shownFile);
  for (std::string line; std::getline(in, line);) shown.push_back(line);
  ASSERT_GT(shown.size(), 10u);
  ASSERT_LT(shown.size(), 200u);
  CountStore& after = Store();
  int kept = 0;
  for (const std::string& name : shown)
    kept += after.LatestCount(name, identity_, At(1)).has_value();
  EXPECT_EQ(kept, static_cast<int>(shown.size()));
  {
    SQLite::Database db(Path());
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
  }
  EXPECT_TRUE(messages_.empty());
  std::printf("killed after %zu of 200 lines shown: %d of them kept, integrity ok\n",
              shown.size(), kept);
}

}  // namespace

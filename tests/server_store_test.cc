// The team's counts on a real PostgreSQL 15 server of the test's own, on
// loopback: awkward names come back byte for byte, an answer is one row
// however often and by however many it is sent, a newer schema is only read,
// each reason the server cannot be reached is said plainly once, and a run
// shares its counts with the team, keeps them in its file when the server is
// away, and sends them once when it is back.
#include "store/server_store.h"

#include <SQLiteCpp/Database.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "lookup/json_source.h"
#include "lookup/result_count.h"
#include "run/batch_run.h"
#include "store/count_store.h"
#include "store/store_kept_counts.h"
#include "tests/memory_view.h"
#include "tests/scoped_environment.h"
#include "tests/stand_in_json_service.h"
#include "tests/test_postgres.h"
#include "tests/test_tls.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::days;
using std::chrono::seconds;
using std::chrono::sys_seconds;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

const SourceIdentity kSerp{"json",
                           "https://serpapi.com/search.json?q={query}&api_key={key}",
                           "/search_information/total_results"};

sys_seconds At(int day) {
  // 2026-12-01 12:00 UTC and days after it.
  return sys_seconds(seconds(1795996800)) + days(day - 1) + std::chrono::hours(12);
}

StoredAnswer Answer(std::string name, std::optional<std::string> count, sys_seconds at,
                    const SourceIdentity& source = kSerp) {
  StoredAnswer a;
  a.name = std::move(name);
  a.source = source;
  a.askedAt = at;
  a.count = std::move(count);
  a.tries = 1;
  a.shareId = NewShareId();
  a.askedBy = "ana@laptop";
  return a;
}

// Every test has a server of its own; the password reaches libpq as a
// person's would, through PGPASSWORD, unless the test says otherwise.
class ServerStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!TestPostgres::Available())
      GTEST_SKIP() << "PostgreSQL 15 is not installed (no initdb and pg_ctl in "
                      "/usr/lib/postgresql/15/bin): apt-get install postgresql-15";
    for (const char* name : {"PGSERVICE", "PGSERVICEFILE", "PGHOST", "PGPORT", "PGUSER",
                             "PGDATABASE", "PGSSLMODE", "PGCONNECT_TIMEOUT", "PGAPPNAME"})
      environment_.Unset(name);
    environment_.Set("PGPASSWORD", TestPostgres::kPassword);
    // No ~/.pgpass of whoever runs the tests.
    environment_.Set("PGPASSFILE", dir_.path() + "/no-pgpass");
    server_ = MakeServer();
  }
  virtual std::unique_ptr<TestPostgres> MakeServer() { return std::make_unique<TestPostgres>(); }
  ServerStore& Store(const std::string& connection = "") {
    stores_.push_back(std::make_unique<ServerStore>(
        connection.empty() ? server_->Url() : connection,
        [this](const std::string& m) { messages_.push_back(m); }));
    return *stores_.back();
  }
  long Rows(const std::string& what = "count(*)") const {
    return std::stol(server_->Query("SELECT " + what + " FROM brevantor_answers"));
  }
  // Everything `store` has of `names` from kSerp since day 1, by place.
  std::map<std::size_t, StoredAnswer> Found(ServerStore& store,
                                            const std::vector<std::string_view>& names,
                                            const SourceIdentity& source = kSerp) {
    std::map<std::size_t, StoredAnswer> found;
    EXPECT_TRUE(store.LatestCounts(names, source, At(1), [&](std::size_t at, StoredAnswer&& a) {
      EXPECT_TRUE(found.emplace(at, std::move(a)).second) << "twice: " << at;
    }));
    return found;
  }

  ScopedWorkDir dir_;
  ScopedEnvironment environment_;
  std::unique_ptr<TestPostgres> server_;
  std::vector<std::unique_ptr<ServerStore>> stores_;
  std::vector<std::string> messages_;
};

TEST_F(ServerStoreTest, AwkwardNamesAreKeptAndFoundExactly) {
  const std::string megabyte = [] {
    std::string name;
    while (name.size() < (1u << 20)) name += "quote'back\\slash\xc3\xa9" + std::to_string(name.size());
    return name;
  }();
  const std::vector<std::string> names = {
      "it's.example", "back\\slash.example", std::string("nul\0byte.example", 16),
      "b\xc3\xbc" "cher.de", "\xe6\x97\xa5\xe6\x9c\xac.jp", "not utf-8 \xff\xfe", "",
      "%s;DROP TABLE brevantor_answers;--", megabyte};
  ServerStore& store = Store();
  for (std::size_t i = 0; i < names.size(); ++i)
    ASSERT_TRUE(store.Keep(Answer(names[i], std::to_string(1000 + i), At(2))))
        << store.problem();
  // Asked for with names that are near them but not them: a prefix before
  // the NUL, another case, the long name one byte short.
  std::vector<std::string_view> asked(names.begin(), names.end());
  const std::string shortOne = megabyte.substr(0, megabyte.size() - 1);
  for (const std::string_view near : {std::string_view("nul"), std::string_view("IT'S.example"),
                                      std::string_view(shortOne)})
    asked.push_back(near);
  const std::map<std::size_t, StoredAnswer> found = Found(Store(), asked);
  ASSERT_THAT(found, SizeIs(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(found.count(i)) << i;
    EXPECT_EQ(found.at(i).name, names[i]);
    EXPECT_EQ(found.at(i).count, std::to_string(1000 + i));
    EXPECT_EQ(found.at(i).askedAt, At(2));
    EXPECT_EQ(found.at(i).askedBy, "ana@laptop");
  }
  const std::vector<StoredAnswer> history = Store().History(megabyte);
  ASSERT_THAT(history, SizeIs(1));
  EXPECT_EQ(history[0].name, megabyte);
  EXPECT_EQ(history[0].source, kSerp);
  EXPECT_EQ(Rows(), static_cast<long>(names.size()));
  EXPECT_THAT(messages_, IsEmpty());
}

// Only a count from the very same source, young enough, stands in; the
// newest of several does; a failure is history, never a count.
TEST_F(ServerStoreTest, OnlyTheNewestYoungCountOfTheSameSourceIsFound) {
  ServerStore& store = Store();
  SourceIdentity otherBody = kSerp;
  otherBody.method = "POST";
  otherBody.body = std::string(5000, 'b');  // longer than an index entry may be
  StoredAnswer failed = Answer("a.example", std::nullopt, At(9));
  failed.failure.kind = LookupFailure::Kind::kDownload;
  failed.failure.download = DownloadOutcome::Kind::kHttpStatus;
  failed.failure.status = 503;
  failed.failure.waitAskedSeconds = 30;
  for (const StoredAnswer& a :
       {Answer("a.example", "1", At(2)), Answer("a.example", "2", At(5)), failed,
        Answer("a.example", "3", At(4)), Answer("b.example", "9", At(5), otherBody),
        Answer("old.example", "7", At(1) - days(1))})
    ASSERT_TRUE(store.Keep(a)) << store.problem();
  const std::vector<std::string_view> names = {"a.example", "b.example", "old.example"};
  const std::map<std::size_t, StoredAnswer> found = Found(store, names);
  ASSERT_THAT(found, SizeIs(1));
  EXPECT_EQ(found.at(0).count, "2");
  const std::map<std::size_t, StoredAnswer> posted = Found(store, names, otherBody);
  ASSERT_THAT(posted, SizeIs(1));
  EXPECT_EQ(posted.at(1).count, "9");
  const std::vector<StoredAnswer> history = store.History("a.example");
  ASSERT_THAT(history, SizeIs(4));
  EXPECT_FALSE(history[0].count);
  EXPECT_EQ(history[0].failure.status, 503);
  EXPECT_EQ(history[0].failure.waitAskedSeconds, 30);
  EXPECT_EQ(history[0].failure.kind, LookupFailure::Kind::kDownload);
  EXPECT_EQ(history[1].count, "2");
}

// Two programs keep the same answers at once (as two starts send what one
// file kept) on a server neither has made tables on: each answer is one
// row, and each program's own answers are all there.
TEST_F(ServerStoreTest, TwoConnectionsKeepingTheSameAnswersAtOnceMakeOneRowOfEach) {
  std::vector<StoredAnswer> shared;
  for (int i = 0; i < 300; ++i)
    shared.push_back(Answer("shared" + std::to_string(i) + ".example", "1", At(2)));
  ServerStore& one = Store();
  ServerStore& two = Store();
  const auto keep = [&shared](ServerStore& store, const std::string& own) {
    int kept = 0;
    for (int i = 0; i < 300; ++i) {
      kept += store.Keep(shared[static_cast<std::size_t>(i)]);
      if (i % 3 == 0) kept += store.Keep(Answer(own + std::to_string(i), "2", At(2)));
    }
    return kept;
  };
  int keptOne = 0, keptTwo = 0;
  std::thread first([&] { keptOne = keep(one, "one"); });
  std::thread second([&] { keptTwo = keep(two, "two"); });
  first.join();
  second.join();
  EXPECT_EQ(keptOne, 400);
  EXPECT_EQ(keptTwo, 400);
  EXPECT_EQ(Rows(), 500);
  EXPECT_EQ(Rows("count(DISTINCT name)"), 500);
  EXPECT_EQ(server_->Query("SELECT count(*) FROM brevantor_sources"), "1");
  EXPECT_EQ(server_->Query("SELECT string_agg(version::text, ',') FROM brevantor_schema"), "1");
  EXPECT_THAT(messages_, IsEmpty());
}

// Tables a newer program made (it says so in their version) are read, and
// never written, said once.
TEST_F(ServerStoreTest, ASchemaNewerThanTheProgramsIsOnlyRead) {
  ASSERT_TRUE(Store().Keep(Answer("kept.example", "42", At(2))));
  server_->Query("UPDATE brevantor_schema SET version = 7");
  ServerStore& newer = Store();
  ASSERT_TRUE(newer.Usable());
  EXPECT_TRUE(newer.readOnly());
  EXPECT_EQ(newer.schemaVersion(), 7);
  const std::map<std::size_t, StoredAnswer> found = Found(newer, {"kept.example"});
  ASSERT_THAT(found, SizeIs(1));
  EXPECT_EQ(found.at(0).count, "42");
  EXPECT_FALSE(newer.Keep(Answer("new.example", "1", At(3))));
  EXPECT_FALSE(newer.Keep(Answer("new2.example", "1", At(3))));
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(server_->Query("SELECT string_agg(version::text, ',') FROM brevantor_schema"), "7");
  EXPECT_THAT(messages_, ElementsAre(HasSubstr("newer version of the program (its schema 7, "
                                               "this one knows 1)")));
}

// The password and the rest come from wherever libpq finds them: the
// environment, a password file, a service file; none of them is the
// program's own.
TEST_F(ServerStoreTest, ItConnectsAsLibpqDoes) {
  const std::string port = std::to_string(server_->port());
  WriteWholeFile(dir_.path() + "/pgpass",
                 "127.0.0.1:" + port + ":counts:ana:s3cr3t 'pass' \\\\word\n");
  fs::permissions(dir_.path() + "/pgpass", fs::perms::owner_read | fs::perms::owner_write);
  WriteWholeFile(dir_.path() + "/services",
                 "[team]\nhost=127.0.0.1\nport=" + port + "\ndbname=counts\nuser=ana\n");
  struct Case {
    const char* what;
    std::function<void(ScopedEnvironment&)> set;
    std::string connection;
  };
  const std::vector<Case> cases = {
      {"PGPASSWORD", [](ScopedEnvironment&) {}, server_->Url()},
      {"a password file",
       [this](ScopedEnvironment& env) {
         env.Unset("PGPASSWORD");
         env.Set("PGPASSFILE", dir_.path() + "/pgpass");
       },
       server_->Url()},
      {"a service file",
       [this](ScopedEnvironment& env) { env.Set("PGSERVICEFILE", dir_.path() + "/services"); },
       "service=team sslmode=disable"},
      {"PG variables",
       [port](ScopedEnvironment& env) {
         env.Set("PGHOST", "127.0.0.1");
         env.Set("PGPORT", port);
       },
       "postgresql:///counts?user=ana"},
  };
  for (const Case& c : cases) {
    ScopedEnvironment env;
    c.set(env);
    ServerStore& store = Store(c.connection);
    EXPECT_TRUE(store.Usable()) << c.what << ": " << store.problem();
    EXPECT_TRUE(store.Keep(Answer(c.what, "1", At(2)))) << c.what;
  }
  EXPECT_EQ(Rows(), static_cast<long>(cases.size()));
  EXPECT_THAT(messages_, IsEmpty());
}

// Answers sent without waiting are the server's once its word is read:
// with the next answers sent, or at the server's next use; an answer sent
// again is still one row. Those whose word never comes are never said
// taken.
TEST_F(ServerStoreTest, AnswersSentAreTakenWhenTheServersWordIsRead) {
  ServerStore& store = Store();
  std::vector<std::vector<std::string>> taken;
  const auto note = [&taken](const std::vector<std::string>& ids) { taken.push_back(ids); };
  const StoredAnswer a = Answer("a.example", "1", At(2));
  const StoredAnswer b = Answer("b.example", "2", At(2));
  const StoredAnswer c = Answer("c.example", "3", At(2));
  ASSERT_TRUE(store.Send({a, b}, note)) << store.problem();
  EXPECT_THAT(taken, IsEmpty());
  ASSERT_TRUE(store.Send({c}, note));
  EXPECT_THAT(taken, ElementsAre(ElementsAre(a.shareId, b.shareId)));
  EXPECT_THAT(Found(store, {"a.example", "b.example", "c.example"}), SizeIs(3));
  EXPECT_THAT(taken, ElementsAre(SizeIs(2), ElementsAre(c.shareId)));
  ASSERT_TRUE(store.Send({a, c}, note));
  store.Settle();
  EXPECT_THAT(taken, ElementsAre(SizeIs(2), SizeIs(1), ElementsAre(a.shareId, c.shareId)));
  EXPECT_EQ(Rows(), 3);

  // More than one statement takes: all are kept, each once.
  std::vector<StoredAnswer> many;
  for (std::size_t i = 0; i < ServerStore::kMostAtOnce + 7; ++i)
    many.push_back(Answer("many" + std::to_string(i) + ".example", "1", At(2)));
  many.push_back(a);
  taken.clear();
  ASSERT_TRUE(store.Send(many, note));
  store.Settle();
  ASSERT_THAT(taken, SizeIs(2));
  EXPECT_EQ(taken[0].size() + taken[1].size(), many.size());
  EXPECT_EQ(Rows(), 3 + static_cast<long>(ServerStore::kMostAtOnce) + 7);

  // Gone before the next ones: whether the send or the word fails, they
  // are not taken, and why is said once.
  taken.clear();
  server_->Stop();
  store.Send({Answer("d.example", "4", At(2)), Answer("e.example", "5", At(2))}, note);
  store.Settle();
  EXPECT_THAT(taken, IsEmpty());
  EXPECT_FALSE(store.Usable());
  ASSERT_THAT(messages_, SizeIs(1));
  EXPECT_THAT(messages_[0], testing::StartsWith("Counts are not shared: the team's server"));
}

// A password kept for the server's host (as in the desktop's keyring) goes
// to libpq when the connection string holds none: it reaches a server whose
// password is nowhere libpq looks, it is the one used while PGPASSWORD is
// set too, and it gives way to the string's own; with none kept, libpq's
// own places work as before.
TEST_F(ServerStoreTest, APasswordKeptForTheHostIsHandedToLibpq) {
  struct Case {
    const char* what;
    std::string connection;
    std::string kept;         // for 127.0.0.1; empty: none
    const char* environment;  // PGPASSWORD; null: not set
    bool usable;
  };
  const std::string right = TestPostgres::kPassword;
  const std::vector<Case> cases = {
      {"kept only", server_->Url(), right, nullptr, true},
      {"kept, and PGPASSWORD wrong", server_->Url(), right, "wrong", true},
      {"kept wrong, and PGPASSWORD right", server_->Url(), "wrong", right.c_str(), false},
      {"none kept: PGPASSWORD", server_->Url(), "", right.c_str(), true},
      {"the string's own", server_->UrlWithPassword(), "wrong", nullptr, true},
  };
  for (const Case& c : cases) {
    ScopedEnvironment env;
    if (c.environment)
      env.Set("PGPASSWORD", c.environment);
    else
      env.Unset("PGPASSWORD");
    std::vector<std::string> asked;
    std::vector<std::string> said;
    ServerStore store(
        c.connection, [&said](const std::string& m) { said.push_back(m); },
        [&](const std::string& host) {
          asked.push_back(host);
          return c.kept;
        });
    EXPECT_EQ(store.Usable(), c.usable) << c.what << ": " << store.problem();
    if (c.usable) {
      EXPECT_TRUE(store.Keep(Answer(c.what, "1", At(2)))) << c.what;
    } else {
      EXPECT_THAT(store.problem(), HasSubstr("password authentication failed")) << c.what;
    }
    for (const std::string& message : said)
      EXPECT_THAT(message, testing::Not(HasSubstr(right))) << c.what;
    // A string with a password of its own has the keyring asked nothing.
    if (c.connection == server_->UrlWithPassword())
      EXPECT_THAT(asked, IsEmpty()) << c.what;
    else
      EXPECT_THAT(asked, ElementsAre("127.0.0.1")) << c.what;
  }
}

// What the keyring keeps a server's password under: the first host the
// string names, as libpq reads it.
TEST(ServerStoreHostNamed, IsTheFirstHostTheStringNames) {
  const struct {
    const char* connection;
    bool readable;
    const char* host;
    bool password;
  } cases[] = {
      {"postgresql://ana@DB.Example:5432/counts?sslmode=verify-full", true, "db.example",
       false},
      {"postgresql://ana:pw@db.example/counts", true, "db.example", true},
      {"host=a.example,b.example port=5432,5433 dbname=counts", true, "a.example", false},
      {"hostaddr=127.0.0.1 dbname=counts password=''", true, "127.0.0.1", false},
      {"postgresql://[::1]:5432/counts", true, "::1", false},
      {"service=team", true, "", false},
      {"postgresql:///counts?user=ana", true, "", false},
      {"host='db.example", false, "", false},
      {"db.example", false, "", false},
  };
  for (const auto& c : cases) {
    const ServerStore::Named named = ServerStore::HostNamed(c.connection);
    EXPECT_EQ(named.readable, c.readable) << c.connection;
    EXPECT_EQ(named.host, c.host) << c.connection;
    EXPECT_EQ(named.password, c.password) << c.connection;
    EXPECT_EQ(named.problem.empty(), c.readable) << c.connection << ": " << named.problem;
  }
}

// A server that cannot be used says why once, in libpq's words, and after
// that finds nothing and keeps nothing without trying again.
void ExpectRefusedOnce(ServerStore& store, std::vector<std::string>& messages,
                       const std::string& where, const std::string& why) {
  EXPECT_FALSE(store.Usable());
  EXPECT_FALSE(store.LatestCounts({"a.example"}, kSerp, At(1),
                                  [](std::size_t, StoredAnswer&&) { ADD_FAILURE(); }));
  EXPECT_FALSE(store.Keep(Answer("a.example", "1", At(2))));
  ASSERT_THAT(messages, SizeIs(1)) << why;
  EXPECT_THAT(messages[0], testing::StartsWith("Counts are not shared: cannot connect to " +
                                               where + ": "));
  EXPECT_THAT(messages[0], HasSubstr(why));
  EXPECT_THAT(messages[0], testing::EndsWith("."));
  EXPECT_THAT(messages[0], testing::Not(HasSubstr("s3cr3t")));
  EXPECT_THAT(messages[0], testing::Not(HasSubstr("\n")));
  EXPECT_EQ("Counts are not shared: " + store.problem() + ".", messages[0]);
  messages.clear();
}

TEST_F(ServerStoreTest, EachReasonTheServerCannotBeUsedIsSaidOnce) {
  const std::string where = "127.0.0.1:" + std::to_string(server_->port()) + "/counts";
  {
    ScopedEnvironment env;
    env.Set("PGPASSWORD", "wrong");
    ExpectRefusedOnce(Store(), messages_, where,
                      "password authentication failed for user \"ana\"");
  }
  {
    ScopedEnvironment env;
    env.Unset("PGPASSWORD");
    ExpectRefusedOnce(Store(), messages_, where, "no password supplied");
  }
  const int closed = ClosedPort();
  ExpectRefusedOnce(Store("postgresql://ana@127.0.0.1:" + std::to_string(closed) + "/counts"),
                    messages_, "127.0.0.1:" + std::to_string(closed) + "/counts",
                    "Connection refused");
  const DroppingPort dropping;
  const auto started = std::chrono::steady_clock::now();
  ExpectRefusedOnce(Store("postgresql://ana@127.0.0.1:" + std::to_string(dropping.port()) +
                          "/counts?connect_timeout=2"),
                    messages_, "127.0.0.1:" + std::to_string(dropping.port()) + "/counts",
                    "timeout expired");
  EXPECT_LT(std::chrono::steady_clock::now() - started, seconds(10));
  // A database that is not there.
  ExpectRefusedOnce(Store("postgresql://ana@127.0.0.1:" + std::to_string(server_->port()) +
                          "/nowhere"),
                    messages_, "127.0.0.1:" + std::to_string(server_->port()) + "/nowhere",
                    "database \"nowhere\" does not exist");
}

// A server that speaks TLS with a certificate from the test's own
// authority: trusted with that authority, refused with another.
class TlsServerStoreTest : public ServerStoreTest {
 protected:
  std::unique_ptr<TestPostgres> MakeServer() override {
    return std::make_unique<TestPostgres>(
        TestPostgres::Tls{certificates_.server().certFile, certificates_.server().keyFile});
  }
  TestCertificates certificates_;
  TestCertificates others_;  // another authority, which signed nothing of the server's
};

TEST_F(TlsServerStoreTest, ACertificateTheAuthorityDidNotSignIsRefused) {
  const std::string where = "127.0.0.1:" + std::to_string(server_->port()) + "/counts";
  ServerStore& trusted =
      Store(server_->Url("sslmode=verify-full&sslrootcert=" + certificates_.caFile()));
  EXPECT_TRUE(trusted.Keep(Answer("tls.example", "5", At(2)))) << trusted.problem();
  EXPECT_EQ(server_->Query("SELECT ssl::text FROM pg_stat_ssl WHERE pid <> pg_backend_pid() "
                           "AND ssl LIMIT 1"),
            "true");
  ExpectRefusedOnce(Store(server_->Url("sslmode=verify-full&sslrootcert=" + others_.caFile())),
                    messages_, where, "certificate verify failed");
  // The host's name is checked too: "localhost" is in the certificate.
  ServerStore& byName = Store("postgresql://ana@localhost:" + std::to_string(server_->port()) +
                              "/counts?sslmode=verify-full&hostaddr=127.0.0.1&sslrootcert=" +
                              certificates_.caFile());
  EXPECT_TRUE(byName.Usable()) << byName.problem();
}

// Two computers, each with a file of its own, share one server.
class SharedRunTest : public ServerStoreTest {
 protected:
  void SetUp() override {
    ServerStoreTest::SetUp();
    if (IsSkipped()) return;
    environment_.UnsetProxies();
    json_.address = service_.Address() + "/search.json?q={query}&api_key={key}";
    json_.countPointer = "/search_information/total_results";
    identity_ = {"json", json_.address, json_.countPointer};
  }
  struct Computer {
    Computer(const std::string& path, std::vector<std::string>& messages)
        : file(path, [&messages](const std::string& m) { messages.push_back(m); }) {}
    CountStore file;
  };
  Computer& NewComputer() {
    computers_.push_back(std::make_unique<Computer>(
        dir_.path() + "/computer" + std::to_string(computers_.size()) + "/counts.sqlite",
        messages_));
    return *computers_.back();
  }
  RunTally Run(Computer& computer, ServerStore& server, const std::vector<std::string>& names,
               MemoryView& view, const std::string& who = "ana@laptop") {
    const JsonCountSource source(json_, "key", "http://127.0.0.1:9");
    const ResultCountLookup lookup(source, web_);
    StoreKeptCounts kept(computer.file, identity_, 7);
    kept.ShareWith(server, who);
    PlannedRun planned(&kept, names);
    return LookUpNames(view, lookup, names, &planned).tally;
  }
  std::int64_t FileRows(Computer& computer) {
    SQLite::Database db(computer.file.path(), SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT count(*) FROM answers").getInt64();
  }

  StandInJsonService service_;
  FakeBrowser web_{ShortLimits()};
  JsonSourceSettings json_;
  SourceIdentity identity_;
  std::vector<std::unique_ptr<Computer>> computers_;
};

TEST_F(SharedRunTest, TheSecondComputersRunOfTheSameListAsksTheServiceNothing) {
  std::vector<std::string> names;
  for (int i = 1; i <= 40; ++i) names.push_back("n" + std::to_string(i) + ".example");
  names.push_back("B\xc3\x9c" "CHER.de");  // found by its domain's one spelling

  Computer& ana = NewComputer();
  MemoryView first;
  EXPECT_EQ(Run(ana, Store(), names, first).asked, 41);
  ASSERT_THAT(service_.Requests(), SizeIs(41));

  Computer& ben = NewComputer();
  MemoryView second;
  const RunTally two = Run(ben, Store(), names, second, "ben@desk");
  EXPECT_THAT(service_.Requests(), SizeIs(41));
  EXPECT_EQ(two.asked, 0);
  EXPECT_EQ(two.kept, 41);
  EXPECT_EQ(two.fromTeam, 41);
  EXPECT_EQ(TallyText(two), "0 asked, 41 kept (41 from the team)");
  EXPECT_EQ(second.Line("n7.example").keptBy, "ana@laptop");
  EXPECT_TRUE(second.Line("n7.example").fromTeam);
  EXPECT_EQ(second.lines, first.lines);
  EXPECT_EQ(second.Line("n7.example").askedAt, first.Line("n7.example").askedAt);

  // Ana's answers are in her file and on the server, each once, with who
  // asked; Ben's history shows them though his file holds nothing.
  EXPECT_EQ(FileRows(ana), 41);
  EXPECT_EQ(FileRows(ben), 0);
  EXPECT_EQ(Rows(), 41);
  EXPECT_EQ(Rows("count(*) FILTER (WHERE asked_by = 'ana@laptop'::bytea)"), 41);
  EXPECT_EQ(ana.file.CountWaitingToBeShared(), 0);
  const std::vector<StoredAnswer> history = HistoryOf(&ben.file, "n3.example", &Store());
  ASSERT_THAT(history, SizeIs(1));
  EXPECT_EQ(history[0].askedBy, "ana@laptop");
  EXPECT_THAT(HistoryOf(&ana.file, "n3.example", &Store()), SizeIs(1));
  EXPECT_THAT(messages_, IsEmpty());
}

// The server stops half-way through a 200-name run: the run goes on to the
// end, says once why counts are not shared, and keeps every answer in its
// file; the next start that reaches the server sends the answers it missed,
// each once.
TEST_F(SharedRunTest, AServerThatStopsMidRunMissesNothingOnceItIsBack) {
  std::vector<std::string> names;
  for (int i = 1; i <= 200; ++i) names.push_back("n" + std::to_string(i) + ".example");
  Computer& ana = NewComputer();
  MemoryView view;
  view.onLine = [this, &view](const LookupResult&) {
    if (view.lines.size() == 100) server_->Stop();
  };
  const RunTally tally = Run(ana, Store(), names, view);
  EXPECT_EQ(tally.asked, 200);
  EXPECT_EQ(tally.failed, 0);
  EXPECT_THAT(view.lines, SizeIs(200));
  ASSERT_THAT(messages_, SizeIs(1));
  EXPECT_THAT(messages_[0], testing::StartsWith("Counts are not shared: "));
  EXPECT_EQ(FileRows(ana), 200);
  const std::int64_t waiting = ana.file.CountWaitingToBeShared();
  EXPECT_GT(waiting, 0);

  server_->Start();
  const long before = Rows();
  EXPECT_EQ(before + waiting, 200);
  // A start: the run's kept counts are looked for, which sends what waits.
  StoreKeptCounts again(ana.file, identity_, 7);
  ServerStore& back = Store();
  again.ShareWith(back, "ana@laptop");
  EXPECT_THAT(again.KeptOf(names), SizeIs(200));
  EXPECT_EQ(Rows(), 200);
  EXPECT_EQ(Rows("count(DISTINCT id)"), 200);
  EXPECT_EQ(Rows("count(DISTINCT name)"), 200);
  EXPECT_EQ(ana.file.CountWaitingToBeShared(), 0);
  // Another start sends nothing more.
  StoreKeptCounts third(ana.file, identity_, 7);
  third.ShareWith(Store(), "ana@laptop");
  third.KeptOf(names);
  EXPECT_EQ(Rows(), 200);
  EXPECT_EQ(FileRows(ana), 200);
  EXPECT_THAT(service_.Requests(), SizeIs(200));
  EXPECT_THAT(messages_, SizeIs(1));
}

// Answers that come close together go to the server together: the first
// at once, those of the next second with the one that comes after it, or
// as soon as enough are gathered, and the last with the run's end. Until
// the server's word comes, the file keeps them as waiting.
TEST_F(SharedRunTest, AnswersThatComeCloseTogetherGoToTheServerTogether) {
  Computer& ana = NewComputer();
  ServerStore& server = Store();
  std::chrono::system_clock::time_point now = At(3);
  StoreKeptCounts kept(ana.file, identity_, 7, [&now] { return now; });
  kept.ShareWith(server, "ana@laptop");
  int names = 0;
  const auto answer = [&] {
    LookupResult r;
    r.name = "n" + std::to_string(++names) + ".example";
    r.countText = "5";
    r.count = 5;
    r.askedAt = At(3);
    kept.Keep(r);
  };
  const auto onServer = [&] {
    server.Settle();
    return Rows();
  };
  answer();
  EXPECT_EQ(onServer(), 1);
  EXPECT_EQ(ana.file.CountWaitingToBeShared(), 0);
  // The same second: gathered until there are enough to go.
  while (names < static_cast<int>(StoreKeptCounts::kShareTogether)) answer();
  EXPECT_EQ(onServer(), 1);
  EXPECT_EQ(ana.file.CountWaitingToBeShared(), names - 1);
  answer();
  EXPECT_EQ(onServer(), names);
  EXPECT_EQ(ana.file.CountWaitingToBeShared(), 0);
  // Two answers a second apart: the second goes with the one before it.
  answer();
  EXPECT_EQ(onServer(), names - 1);
  now += StoreKeptCounts::kShareEvery;
  answer();
  EXPECT_EQ(onServer(), names);
  // The last of a run goes when it ends.
  answer();
  answer();
  EXPECT_EQ(onServer(), names - 2);
  kept.Flush();
  EXPECT_EQ(onServer(), names);
  EXPECT_EQ(ana.file.CountWaitingToBeShared(), 0);
  EXPECT_EQ(FileRows(ana), names);
  EXPECT_THAT(messages_, IsEmpty());
}

// The window keeps a run's kept counts until its next run: the answers
// the run gathered are on the server when it ends all the same, however
// close together they came.
TEST_F(SharedRunTest, ARunsLastAnswersAreOnTheServerWhenItEnds) {
  std::vector<std::string> names;
  for (int i = 1; i <= 10; ++i) names.push_back("n" + std::to_string(i) + ".example");
  Computer& ana = NewComputer();
  ServerStore& server = Store();
  const JsonCountSource source(json_, "key", "http://127.0.0.1:9");
  const ResultCountLookup lookup(source, web_);
  // A clock that stands still: every answer after the first is gathered.
  StoreKeptCounts kept(ana.file, identity_, 7,
                       [] { return std::chrono::system_clock::time_point(At(3)); });
  kept.ShareWith(server, "ana@laptop");
  PlannedRun planned(&kept, names);
  MemoryView view;
  EXPECT_EQ(LookUpNames(view, lookup, names, &planned).tally.asked, 10);
  server.Settle();
  EXPECT_EQ(Rows(), 10);
  EXPECT_EQ(ana.file.CountWaitingToBeShared(), 0);
  EXPECT_THAT(messages_, IsEmpty());
}

// A server that cannot be reached at all: the run uses the file, as a run
// without a server does, and its answers wait there.
TEST_F(SharedRunTest, AServerThatCannotBeReachedNeverStopsARun) {
  const std::vector<std::string> names = {"a.example", "b.example"};
  Computer& ana = NewComputer();
  ServerStore& down = Store("postgresql://ana@127.0.0.1:" + std::to_string(ClosedPort()) +
                            "/counts");
  MemoryView first, second;
  EXPECT_EQ(Run(ana, down, names, first).asked, 2);
  ServerStore& stillDown = Store("postgresql://ana@127.0.0.1:" +
                                 std::to_string(ClosedPort()) + "/counts");
  const RunTally two = Run(ana, stillDown, names, second);
  EXPECT_EQ(two.asked, 0);
  EXPECT_EQ(two.kept, 2);
  EXPECT_EQ(two.fromTeam, 0);  // from this computer's file
  EXPECT_EQ(TallyText(two), "0 asked, 2 kept");
  EXPECT_EQ(ana.file.CountWaitingToBeShared(), 2);
  ASSERT_THAT(messages_, SizeIs(2));  // once a run
  EXPECT_THAT(messages_[0], HasSubstr("Connection refused"));
}

}  // namespace

// The command line's batch run in this process, through streams it is
// handed: what it writes, what it says, and the exit status its run's
// outcome gives, against the stand-in JSON service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "terminal/command_line.h"
#include "terminal/batch_command.h"
#include "terminal/history_command.h"
#include "terminal/store_status_command.h"
#include "tests/scoped_environment.h"
#include "tests/stand_in_json_service.h"
#include "tests/test_postgres.h"
#include "tests/test_util.h"

namespace {

using testing::HasSubstr;
using testing::IsEmpty;

// A stream in memory whose text can be read back once it is closed.
class MemoryStream {
 public:
  MemoryStream() : stream_(open_memstream(&text_, &size_)) {}
  ~MemoryStream() {
    Close();
    std::free(text_);
  }
  std::FILE* get() const { return stream_; }
  std::string Text() {
    Close();
    return std::string(text_, size_);
  }

 private:
  void Close() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
  }
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};

class TerminalTest : public testing::Test {
 protected:
  static constexpr char kKey[] = "terminal-k3y";

  TerminalTest() {
    const std::string config = dir_.path() + "/config";
    std::filesystem::create_directories(config + "/brevantor");
    std::ofstream(config + "/brevantor/brevantor.conf")
        << "[source]\nkind=json\naddress=" << service_.Address()
        << "/search?q={query}&api_key={key}\ncount=/search_information/total_results\n";
    service_.RequireKey(kKey, StandInJsonService::KeyIn::kQuery, "api_key");
    environment_.UnsetProxies();
    environment_.Unset("DBUS_SESSION_BUS_ADDRESS");
    environment_.Set("HOME", dir_.path());
    environment_.Set("XDG_CONFIG_HOME", config);
    environment_.Set("XDG_DATA_HOME", dir_.path() + "/data");
    environment_.Set("XDG_RUNTIME_DIR", dir_.path());
    environment_.Set("BREVANTOR_API_KEY", kKey);
  }

  // The settings with the service's account asked for the searches left.
  void WithAccount() {
    std::ofstream(dir_.path() + "/config/brevantor/brevantor.conf", std::ios::app)
        << "account=" << service_.Address() << "/account.json?api_key={key}\n"
        << "left=/total_searches_left\n";
  }

  // `brevantor ARGS... -` with `list` on standard input.
  int Run(const std::string& list, std::vector<std::string> args = {"--batch"}) {
    args.push_back("-");
    std::FILE* in = fmemopen(const_cast<char*>(list.data()), list.size(), "r");
    if (list.empty()) in = std::fopen("/dev/null", "r");
    MemoryStream out, err;
    static char name[] = "brevantor";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    const int status =
        RunBatchCommand(ParseCommandLine(args), argc, argv, {in, out.get(), err.get()});
    std::fclose(in);
    out_ = out.Text();
    err_ = err.Text();
    return status;
  }

  // `brevantor --store-status`.
  int StoreStatus() {
    MemoryStream out, err;
    const int status = RunStoreStatusCommand(out.get(), err.get());
    out_ = out.Text();
    err_ = err.Text();
    return status;
  }

  // `brevantor --history NAMES...`.
  int History(std::vector<std::string> names) {
    names.insert(names.begin(), "--history");
    MemoryStream out, err;
    const int status = RunHistoryCommand(ParseCommandLine(names), out.get(), err.get());
    out_ = out.Text();
    err_ = err.Text();
    return status;
  }

  std::vector<std::string> Asked() const {
    std::vector<std::string> asked;
    for (const auto& request : service_.Requests()) asked.push_back(request.name);
    return asked;
  }

  ScopedWorkDir dir_;
  ScopedEnvironment environment_;
  StandInJsonService service_;
  std::string out_, err_;
};

TEST_F(TerminalTest, EveryLineGoesOutInListOrderAndNothingIsSaid) {
  service_.Answer("b.example", JsonAnswer::Count(7));
  service_.Answer("a.example", JsonAnswer::Count(1234567));
  EXPECT_EQ(Run("3. a.example\nb.example\n"), 0);
  EXPECT_EQ(out_, "0007  b.example\n1234567  a.example\n");
  EXPECT_THAT(err_, IsEmpty());  // no terminal: no progress, no plan
}

// The exit status is the outcome's, and what the terminal says of a wall is
// in its own words.
TEST_F(TerminalTest, TheExitStatusComesFromTheOutcome) {
  service_.Answer("odd.example", JsonAnswer::NoCount());
  EXPECT_EQ(Run("a.example\nodd.example\n"), 1);
  EXPECT_THAT(out_, HasSubstr("????  odd.example"));

  environment_.Set("BREVANTOR_API_KEY", "wrong");
  EXPECT_EQ(Run("a.example\nb.example\nc.example\nd.example\n"), 2);
  EXPECT_THAT(err_, HasSubstr("refused the key"));
  EXPECT_THAT(err_, HasSubstr("--batch again asks every name."));
  EXPECT_THAT(err_, testing::Not(HasSubstr("F5")));
}

TEST_F(TerminalTest, ARunOverItsLimitAsksNothingAndWritesNothing) {
  EXPECT_EQ(Run("a.example\nb.example\nc.example\n", {"--batch", "--max-questions", "2"}), 2);
  EXPECT_THAT(out_, IsEmpty());
  EXPECT_THAT(err_, HasSubstr("more than --max-questions 2 allows, so nothing was asked"));
  EXPECT_THAT(Asked(), IsEmpty());
}

TEST_F(TerminalTest, HeaderLinesAreNeitherAskedNorListedAndTheirNumberIsSaid) {
  EXPECT_EQ(Run("Deleted Domains - .com .net .org - Page 1 of 37\n"
                "Search: *.io, 3 letters\n"
                "a.example\n"),
            0);
  EXPECT_EQ(Asked(), std::vector<std::string>{"a.example"});
  EXPECT_THAT(out_, testing::EndsWith("  a.example\n"));
  EXPECT_EQ(err_, "brevantor: 2 lines without a domain name were left out.\n");
}

// An account that refuses the key, or has no searches left, stops the run
// before its first question, with exit status 2, however long the list.
TEST_F(TerminalTest, AnAccountThatRefusesStopsTheRunBeforeItsFirstQuestion) {
  WithAccount();
  environment_.Set("BREVANTOR_API_KEY", "wrong");
  EXPECT_EQ(Run("a.example\nb.example\n"), 2);
  EXPECT_THAT(Asked(), IsEmpty());
  EXPECT_THAT(err_, HasSubstr("refused the key"));
  EXPECT_EQ(out_, "????  a.example\n????  b.example\n");

  environment_.Set("BREVANTOR_API_KEY", kKey);
  service_.SetAccount(StandInJsonService::AccountBody(0, 0));
  EXPECT_EQ(Run("a.example\n"), 2);
  EXPECT_THAT(Asked(), IsEmpty());
  EXPECT_THAT(err_, HasSubstr("0 searches left"));

  service_.SetAccount(StandInJsonService::AccountBody(5, 0));
  EXPECT_EQ(Run("a.example\n"), 0);
  EXPECT_EQ(Asked(), std::vector<std::string>{"a.example"});
}

TEST_F(TerminalTest, AnEmptyListSaysSo) {
  EXPECT_EQ(Run("\n \n"), 0);
  EXPECT_THAT(out_, IsEmpty());
  EXPECT_EQ(err_, "brevantor: no names to look up.\n");
}

TEST_F(TerminalTest, KeptCountsStandInOnTheNextRun) {
  service_.Answer("a.example", JsonAnswer::Count(42));
  EXPECT_EQ(Run("a.example\n"), 0);
  EXPECT_EQ(Run("A.example\n"), 0);
  EXPECT_EQ(Asked().size(), 1u);
  EXPECT_EQ(out_, "0042  A.example\n");
}

// Two computers of a team name one server in their settings, written by
// hand: the second's run of the same list asks the service nothing. With
// the server down, a run goes on with its own file and says once why.
TEST_F(TerminalTest, CountsAreSharedThroughTheTeamsServer) {
  if (!TestPostgres::Available()) GTEST_SKIP() << "PostgreSQL 15 is not installed";
  TestPostgres server;
  environment_.Set("PGPASSWORD", TestPostgres::kPassword);
  environment_.Set("PGPASSFILE", dir_.path() + "/no-pgpass");
  std::ofstream(dir_.path() + "/config/brevantor/brevantor.conf", std::ios::app)
      << "[store]\nserver=" << server.Url("sslmode=disable") << "\nname=ana@laptop\n";
  service_.Answer("a.example", JsonAnswer::Count(42));
  const std::string list = "a.example\nb.example\nc.example\n";
  EXPECT_EQ(Run(list), 0);
  const std::string first = out_;
  EXPECT_THAT(err_, IsEmpty());
  environment_.Set("XDG_DATA_HOME", dir_.path() + "/other-computer");
  EXPECT_EQ(Run(list), 0);
  EXPECT_EQ(Asked().size(), 3u);
  EXPECT_EQ(out_, first);
  EXPECT_THAT(err_, IsEmpty());
  EXPECT_EQ(server.Query("SELECT count(*) FROM brevantor_answers WHERE asked_by = "
                         "'ana@laptop'::bytea"),
            "3");

  server.Stop();
  environment_.Set("XDG_DATA_HOME", dir_.path() + "/third-computer");
  EXPECT_EQ(Run(list), 0);
  EXPECT_EQ(Asked().size(), 6u);
  EXPECT_EQ(out_, first);
  EXPECT_THAT(err_, HasSubstr("Counts are not shared: cannot connect to 127.0.0.1:" +
                              std::to_string(server.port()) + "/counts: "));
  EXPECT_EQ(err_.find("Counts are not shared"), err_.rfind("Counts are not shared"));
}

// --store-status says where counts are kept, whether the team's server is
// reached and its schema, and how many answers wait for it, sending none;
// status 2 while the server cannot be reached. Once shared, another
// computer's --history shows who asked.
TEST_F(TerminalTest, StoreStatusSaysWhereCountsAreAndWhatWaits) {
  if (!TestPostgres::Available()) GTEST_SKIP() << "PostgreSQL 15 is not installed";
  const std::string file = dir_.path() + "/data/brevantor/counts.sqlite";
  EXPECT_EQ(StoreStatus(), 0);
  EXPECT_EQ(out_, "Counts are kept in " + file +
                      ", which holds none yet.\nThey are kept on this computer only: the "
                      "settings' [store] names no server.\n");
  EXPECT_THAT(err_, IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(file));

  TestPostgres server;
  environment_.Set("PGPASSWORD", TestPostgres::kPassword);
  environment_.Set("PGPASSFILE", dir_.path() + "/no-pgpass");
  std::ofstream(dir_.path() + "/config/brevantor/brevantor.conf", std::ios::app)
      << "[store]\nserver=" << server.Url("sslmode=disable") << "\nname=ana@laptop\n";
  server.Stop();
  const std::string list = "a.example\nb.example\nc.example\n";
  EXPECT_EQ(Run(list), 0);
  EXPECT_EQ(StoreStatus(), 2);
  EXPECT_EQ(out_, "Counts are kept in " + file + ".\n3 answers wait to be shared.\n");
  EXPECT_THAT(err_, testing::StartsWith("brevantor: Counts are not shared: cannot connect to "
                                        "127.0.0.1:" + std::to_string(server.port()) +
                                        "/counts: "));

  server.Start();
  EXPECT_EQ(StoreStatus(), 0);
  EXPECT_EQ(out_, "Counts are kept in " + file + ".\nThey are shared with the team on 127.0.0.1:" +
                      std::to_string(server.port()) +
                      "/counts (its schema 1), as ana@laptop.\n3 answers wait to be shared.\n");
  EXPECT_THAT(err_, IsEmpty());
  // The next run sends them, and asks nothing: they are kept here.
  EXPECT_EQ(Run(list), 0);
  EXPECT_EQ(Asked().size(), 3u);
  EXPECT_EQ(StoreStatus(), 0);
  EXPECT_THAT(out_, HasSubstr("\n0 answers wait to be shared.\n"));
  EXPECT_EQ(server.Query("SELECT count(*) FROM brevantor_answers"), "3");

  // Another computer's history of a name shows the team's answer, and who
  // bought it.
  environment_.Set("XDG_DATA_HOME", dir_.path() + "/another");
  EXPECT_EQ(History({"b.example"}), 0) << err_;
  EXPECT_THAT(out_, testing::MatchesRegex("[-0-9T:]+Z  [0-9]+  127\\.0\\.0\\.1  by ana@laptop\n"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/another/brevantor/counts.sqlite"));
}

// --store-status reaches a server whose password is kept for its host only
// (as the window keeps it in the keyring), with none in PGPASSWORD or a
// password file; without it, the server refuses.
TEST_F(TerminalTest, StoreStatusUsesThePasswordKeptForTheServersHost) {
  if (!TestPostgres::Available()) GTEST_SKIP() << "PostgreSQL 15 is not installed";
  TestPostgres server;
  environment_.Unset("PGPASSWORD");
  environment_.Set("PGPASSFILE", dir_.path() + "/no-pgpass");
  std::ofstream(dir_.path() + "/config/brevantor/brevantor.conf", std::ios::app)
      << "[store]\nserver=" << server.Url("sslmode=disable") << "\n";
  std::vector<std::string> askedFor;
  MemoryStream out, err;
  EXPECT_EQ(RunStoreStatusCommand(out.get(), err.get(),
                                  [&askedFor](const std::string& host) {
                                    askedFor.push_back(host);
                                    return std::string(TestPostgres::kPassword);
                                  }),
            0)
      << err.Text();
  EXPECT_THAT(out.Text(), HasSubstr("They are shared with the team on 127.0.0.1:"));
  EXPECT_THAT(askedFor, testing::ElementsAre("127.0.0.1"));
  EXPECT_EQ(StoreStatus(), 2);
  EXPECT_THAT(err_, HasSubstr("password"));
}

}  // namespace

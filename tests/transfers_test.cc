// Requests side by side on the downloader's one multi handle: each end is
// handed back once and to its own request, connections are kept for the
// next requests, and Abort and Cancel reach every request in flight.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "tests/scoped_environment.h"
#include "tests/stand_in_engine.h"
#include "tests/stand_in_json_service.h"
#include "tests/test_util.h"
#include "web/download.h"

namespace {

using Kind = DownloadOutcome::Kind;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

HttpRequest Search(const StandInJsonService& service, const std::string& name) {
  HttpRequest request;
  request.url = service.Address() + "/search.json?q=%22" + name + "%22";
  return request;
}

class TransfersTest : public testing::Test {
 protected:
  TransfersTest() { environment_.UnsetProxies(); }

  // Starts a search for each name and collects every end Next hands back
  // until nothing is in flight: each ticket's outcome, by its name.
  std::map<std::string, DownloadOutcome> Round(const std::vector<std::string>& names) {
    std::map<TransferTicket, std::string> named;
    for (const std::string& name : names)
      named[downloader_.Start(Search(service_, name))] = name;
    std::map<std::string, DownloadOutcome> outcomes;
    while (downloader_.InFlight() > 0) {
      EndedTransfer ended = downloader_.Next();
      EXPECT_EQ(named.count(ended.ticket), 1u) << "ticket " << ended.ticket;
      EXPECT_TRUE(outcomes.emplace(named[ended.ticket], std::move(ended.outcome)).second)
          << "handed back twice: " << named[ended.ticket];
    }
    return outcomes;
  }

  ScopedEnvironment environment_;
  StandInJsonService service_;
  Downloader downloader_{ShortLimits()};
};

TEST_F(TransfersTest, RunSideBySideEachEndToItsOwnRequestOverKeptConnections) {
  service_.SetDelay(milliseconds(300));
  const std::vector<std::string> first = {"a.example", "b.example", "c.example",
                                          "d.example"};
  const auto start = Clock::now();
  const auto outcomes = Round(first);
  // Together, not one after the other.
  EXPECT_LT(Clock::now() - start, milliseconds(900));
  EXPECT_EQ(service_.MostInFlight(), 4);
  ASSERT_EQ(outcomes.size(), 4u);
  for (const auto& [name, outcome] : outcomes) {
    ASSERT_TRUE(outcome.ok()) << name << ": " << outcome.detail;
    EXPECT_EQ(outcome.body, JsonAnswer::Count(StandInEngine::DefaultCount(name)).body)
        << name;
  }
  EXPECT_EQ(downloader_.ConnectionsOpened(), 4);

  // The next round rides the connections the first one left open.
  const auto again = Round({"e.example", "f.example", "g.example", "h.example"});
  for (const auto& [name, outcome] : again) EXPECT_TRUE(outcome.ok()) << name;
  EXPECT_EQ(downloader_.ConnectionsOpened(), 4);
  EXPECT_EQ(downloader_.Next().ticket, 0u);  // nothing left in flight
}

TEST_F(TransfersTest, AbortEndsEveryRequestInFlightAtOnce) {
  for (const char* name : {"a.example", "b.example", "c.example"})
    service_.Answer(name, JsonAnswer::Stall());
  std::thread stopper([this] {
    std::this_thread::sleep_for(milliseconds(300));
    downloader_.Abort();
  });
  const auto start = Clock::now();
  const auto outcomes = Round({"a.example", "b.example", "c.example"});
  stopper.join();
  EXPECT_LT(Clock::now() - start, milliseconds(800));
  ASSERT_EQ(outcomes.size(), 3u);
  for (const auto& [name, outcome] : outcomes)
    EXPECT_EQ(outcome.kind, Kind::kStopped) << name;
}

// A request refused before it is sent ends at once and alone; a cancelled
// one, even one the server has in hand, is never handed back and holds
// nothing up.
TEST_F(TransfersTest, RefusedAndCancelledRequestsLeaveTheOthersAlone) {
  service_.Answer("stall.example", JsonAnswer::Stall());
  const TransferTicket stalled = downloader_.Start(Search(service_, "stall.example"));
  const TransferTicket first = downloader_.Start(Search(service_, "first.example"));
  ASSERT_EQ(downloader_.Next().ticket, first);  // the stalled one went out with it

  HttpRequest bad = Search(service_, "bad.example");
  bad.headers = {{"X-Key", "a\r\nX-Evil: 1"}};
  const TransferTicket refused = downloader_.Start(bad);
  const TransferTicket good = downloader_.Start(Search(service_, "good.example"));
  EXPECT_EQ(downloader_.InFlight(), 3u);
  // Sent is not yet read: the cancel is for a request the server has in hand.
  const auto sent = Clock::now();
  const auto serverHasIt = [&] {
    for (const auto& request : service_.Requests())
      if (request.name == "stall.example") return true;
    return false;
  };
  while (!serverHasIt() && Clock::now() - sent < std::chrono::seconds(5))
    std::this_thread::sleep_for(milliseconds(1));
  downloader_.Cancel(stalled);
  EXPECT_EQ(downloader_.InFlight(), 2u);

  const auto start = Clock::now();
  std::map<TransferTicket, Kind> kinds;
  while (downloader_.InFlight() > 0) {
    const EndedTransfer ended = downloader_.Next();
    kinds[ended.ticket] = ended.outcome.kind;
  }
  EXPECT_LT(Clock::now() - start, milliseconds(500));  // the stall was not waited for
  EXPECT_EQ(kinds, (std::map<TransferTicket, Kind>{{good, Kind::kOk},
                                                   {refused, Kind::kBadHeader}}));
  EXPECT_EQ(downloader_.Next().ticket, 0u);
  std::set<std::string> asked;
  for (const auto& request : service_.Requests()) asked.insert(request.name);
  EXPECT_EQ(asked,
            (std::set<std::string>{"stall.example", "first.example", "good.example"}));
}

}  // namespace

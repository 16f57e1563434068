#include "lookup/result_count.h"

#include <gtest/gtest.h>

#include "lookup/search_address.h"
#include "platform/download.h"
#include "tests/stand_in_engine.h"
#include "tests/test_util.h"

namespace {

using Kind = EngineAnswer::Kind;

struct ExtractCase {
  const char* name;
  std::string page;
  bool found;
  std::string count;
  friend void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.name; }
};

class ExtractResultCountTest : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractResultCountTest, Extracts) {
  std::string count = "untouched";
  EXPECT_EQ(ExtractResultCount(GetParam().page, &count), GetParam().found);
  EXPECT_EQ(count, GetParam().found ? GetParam().count : "untouched");
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ExtractResultCountTest,
    testing::Values(
        ExtractCase{
            "OfAbout",
            "x Results <b>1</b> - <b>10</b> of about <b>2340000</b>. Search took ...",
            true, "2340000"},
        ExtractCase{"Of", "Results <b>1</b> - <b>3</b> of <b>3</b>.", true, "3"},
        ExtractCase{"NoMatchWinsOverEverything",
                    "Results <b>1</b> - <b>3</b> of <b>3</b> did not match any documents",
                    true, "0"},
        ExtractCase{"NoMatchIsCaseSensitive",
                    "Did not match any documents Results <b>1</b> - <b>3</b> of <b>3</b>",
                    true, "3"},
        ExtractCase{"LessThanRightAfterBold", "Results <b>1</b> - <b>3</b> of <b><", true,
                    ""},
        ExtractCase{"NoBoldDropsTwoCharacters", "Results>>>ab123<", true, "123"},
        ExtractCase{"CountIsNotChecked", "Results <b>1</b> - <b>3</b> of <b> x y </b>",
                    true, " x y "},
        ExtractCase{"NoResults", "<html>nothing here</html>", false, ""},
        ExtractCase{"ResultsButNoLessThan", "Results 1 - 3 of 3", false, ""},
        ExtractCase{"ResultsAtEnd", "Results", false, ""},
        ExtractCase{"Empty", "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct AddressCase {
  const char* name;
  std::string domain;
  std::string query;  // what stands between the quotes
  friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
};

class SearchAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(SearchAddressTest, Builds) {
  EXPECT_EQ(SearchAddress("http://www.google.com", GetParam().domain),
            "http://www.google.com/search?hl=en&ie=UTF-8&oe=UTF-8&q=\"" +
                GetParam().query + "\"&btnG=Google+Search");
}

INSTANTIATE_TEST_SUITE_P(
    Names, SearchAddressTest,
    testing::Values(AddressCase{"Plain", "example.com", "example.com"},
                    AddressCase{"Unreserved", "a-b_c~d.Z9", "a-b_c~d.Z9"},
                    AddressCase{"Empty", "", ""},
                    AddressCase{"Specials", "a b&c#d+e%f\"g",
                                "a%20b%26c%23d%2Be%25f%22g"},
                    AddressCase{"Control", std::string("a\r\n\0b", 5), "a%0D%0A%00b"},
                    AddressCase{"Utf8",
                                "b\xC3\xBC"
                                "cher.de",
                                "b%C3%BCcher.de"}),
    [](const auto& info) { return std::string(info.param.name); });

// The lookup against the stand-in engine, with a recorded browser.
class GetResultCountTest : public testing::Test {
 protected:
  std::string Lookup(const std::string& flag, const std::string& domain) {
    std::string count;
    GetResultCount(flag, domain, count, &why_);
    return count;
  }
  ScopedWorkDir dir_;
  StandInEngine engine_;
  FakeBrowser browser_;
  ScopedLookupSetup setup_{engine_.Address(), &browser_};
  std::string why_;
};

TEST_F(GetResultCountTest, ReadsTheCountOfTheQuotedName) {
  engine_.AnswerPage("example.com", "2,340,000");
  EXPECT_EQ(Lookup("n", "example.com"), "2340000");
  EXPECT_EQ(why_, "");
  EXPECT_EQ(engine_.RawQueries(), std::vector<std::string>{"\"example.com\""});
  EXPECT_EQ(browser_.downloaded,
            std::vector<std::string>{SearchAddress(engine_.Address(), "example.com")});
  // The page stays for whoever wants to look at it.
  EXPECT_EQ(dir_.Files(), std::vector<std::string>{"google.html"});
}

TEST_F(GetResultCountTest, NoMatchIsZero) {
  engine_.Answer("nothing.example", {Kind::kNoMatch});
  EXPECT_EQ(Lookup("n", "nothing.example"), "0");
}

TEST_F(GetResultCountTest, OnlyYesFlagsOpenTheBrowserAndTheCountStillFollows) {
  engine_.AnswerPage("example.com", "7");
  for (const std::string flag : {"n", "", "yes", "N"})
    EXPECT_EQ(Lookup(flag, "example.com"), "7");
  EXPECT_TRUE(browser_.opened.empty());
  for (const std::string flag : {"y", "Y"}) EXPECT_EQ(Lookup(flag, "example.com"), "7");
  const std::string address = SearchAddress(engine_.Address(), "example.com");
  EXPECT_EQ(browser_.opened, (std::vector<std::string>{address, address}));
  EXPECT_EQ(browser_.showCommands, (std::vector<int>{10, 10}));
  EXPECT_EQ(browser_.downloaded.size(), 6u);
}

TEST_F(GetResultCountTest, EncodedNamesArriveWhole) {
  const std::string name = "a b&c#d+e%f\xC3\xBC";
  engine_.AnswerPage(name, "5");
  EXPECT_EQ(Lookup("n", name), "5");
  EXPECT_EQ(engine_.Requests(), std::vector<std::string>{name});
}

struct FailureCase {
  const char* name;
  EngineAnswer answer;
  const char* why;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class GetResultCountFailureTest : public GetResultCountTest,
                                  public testing::WithParamInterface<FailureCase> {};

// A failed lookup says "????" even though the page of a good earlier lookup
// still lies in google.html.
TEST_P(GetResultCountFailureTest, NeverReportsACountItDidNotRead) {
  engine_.AnswerPage("good.example", "1,234");
  ASSERT_EQ(Lookup("n", "good.example"), "1234");
  engine_.Answer("bad.example", GetParam().answer);
  EXPECT_EQ(Lookup("n", "bad.example"), kFailedCount);
  EXPECT_NE(why_.find(GetParam().why), std::string::npos) << why_;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, GetResultCountFailureTest,
    testing::Values(FailureCase{"HttpError", {Kind::kRaw, "", 503, "busy"}, "HTTP 503"},
                    FailureCase{"EmptyPage", {Kind::kRaw, "", 200, ""}, "empty page"},
                    FailureCase{"NoResults",
                                {Kind::kRaw, "", 200, "<html>JavaScript</html>"},
                                "no result count"},
                    FailureCase{"NoLessThan",
                                {Kind::kRaw, "", 200, "Results 1 of 3"},
                                "no result count"},
                    FailureCase{"Junk", {Kind::kJunk}, "no result count"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GetResultCountTest, RefusedConnectionIsAFailure) {
  SetLookupEngine("http://127.0.0.1:" + std::to_string(ClosedPort()));
  EXPECT_EQ(Lookup("n", "example.com"), kFailedCount);
  EXPECT_EQ(why_, "the engine refused the connection");
}

}  // namespace

// The JSON source's reading of an error answer that quotes the key: the key
// never shows, whatever it looks like.
#include "lookup/json_source.h"

#include <gtest/gtest.h>

namespace {

struct QuotedKeyCase {
  const char* name;
  std::string key;
  std::string message;  // the service's error words
  std::string shown;    // what the line's reason quotes
  friend void PrintTo(const QuotedKeyCase& c, std::ostream* os) { *os << c.name; }
};

class QuotedKeyTest : public testing::TestWithParam<QuotedKeyCase> {};

TEST_P(QuotedKeyTest, IsMaskedEveryTime) {
  const QuotedKeyCase& c = GetParam();
  JsonSourceSettings settings;
  settings.address = "https://api.example/search?q={query}";
  settings.countPointer = "/total";
  const JsonCountSource source(settings, c.key, "https://www.example");
  DownloadOutcome answer;
  answer.status = 200;
  answer.body = "{\"error\":\"" + c.message + "\"}";
  const SourceReading reading = source.Read(answer);
  ASSERT_EQ(reading.kind, SourceReading::Kind::kProblem);
  EXPECT_EQ(reading.problem.reason, "the service answered: \u201c" + c.shown + "\u201d");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QuotedKeyTest,
    testing::Values(QuotedKeyCase{"Twice", "s3cr3t", "bad key s3cr3t, not s3cr3t",
                                  "bad key [the key], not [the key]"},
                    // Keys the stand-in itself holds: each is masked once, and the
                    // reading ends.
                    QuotedKeyCase{"AWordOfTheStandIn", "key", "Bad request for key",
                                  "Bad request for [the key]"},
                    QuotedKeyCase{"ALetterOfTheStandIn", "e", "use e",
                                  "us[the key] [the key]"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

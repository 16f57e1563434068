/*
 * Feeds literal response bodies to ReadJsonCount and checks how it sorts them: a kind, a count and
 * the service's own words. Most tests are a table of cases and one loop that makes the call,
 * compares the result and streams the row's label or value, so that a failure names its row. The
 * call grows from test to test, from body, pointer and status to a list of message pointers and
 * then the signs of an empty search. Nothing is shared between the tests but the pointer and the
 * WithCount helper, so they can run in any order.
 */
#include "lookup/json_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = JsonReading::Kind;

// Must name the same two members that WithCount writes. If they drift apart, the rows that expect
// a count fail, while those that expect none still pass and prove nothing.
constexpr char kPointer[] = "/search_information/total_results";

// An answer whose count member holds `value` (JSON text).
std::string WithCount(const std::string& value) {
  // The value is pasted in unquoted, so a row chooses the JSON type itself: 617000000 becomes a
  // number, while R"("1,234")" keeps its inner quotes and becomes a string. The closing }} ends
  // both objects.
  return R"({"search_information": {"total_results": )" + value + "}}";
}

// A row with counts false carries 0 as a filler, since its count is not compared.
struct CountCase {
  const char* value;  // JSON text at the pointer
  bool counts;
  std::uint64_t count;
};

// A number counts when it is whole and not negative, however it is written: 6.17e8 and 12.0 pass,
// 12.5 does not. A string counts when it is bare digits, or a first group of one to three digits
// followed by groups of exactly three, with one separator throughout. So "1.234.567" gives
// 1234567, but "1,2345" and "1,234.567" give nothing. Blanks or words around the digits are not
// skipped.
TEST(ReadJsonCount, ReadsNumbersAndGroupedDigitStrings) {
  const CountCase cases[] = {
      {"617000000", true, 617000000},
      {"0", true, 0},
      {"6.17e8", true, 617000000},
      {"12.0", true, 12},
      {"9223372036854775807", true, 9223372036854775807ULL},
      {R"("617000000")", true, 617000000},
      {R"("1,234")", true, 1234},
      {R"("1.234.567")", true, 1234567},
      {R"("1 234")", true, 1234},
      {"\"1\u00a0234\u00a0567\"", true, 1234567},
      {R"("123,456,789")", true, 123456789},
      {R"("9223372036854775807")", true, 9223372036854775807ULL},
      {R"("9,223,372,036,854,775,807")", true, 9223372036854775807ULL},
      // Not counts.
      {R"("1,23")", false, 0},
      {R"("1,2345")", false, 0},
      {R"("1234,567")", false, 0},   // a first group of four
      {R"("1,234.567")", false, 0},  // mixed separators
      {"\"1 234\u00a0567\"", false, 0},
      {R"("1,,234")", false, 0},
      {R"("1,234,")", false, 0},
      {R"(",234")", false, 0},
      {R"("0.123")", false, 0},  // a decimal, not a grouping
      {R"("about 1,000")", false, 0},
      {R"(" 1234")", false, 0},
      {R"("")", false, 0},
      {R"("-5")", false, 0},
      {R"("99999999999999999999")", false, 0},
      {R"("9223372036854775808")", false, 0},  // 2^63, as for a number
      {R"("9,223,372,036,854,775,808")", false, 0},
      {R"("18446744073709551615")", false, 0},
      {"-5", false, 0},
      {"12.5", false, 0},
      {"-0.5", false, 0},
      {"9223372036854775808", false, 0},  // 2^63
      {"1e300", false, 0},
      {"null", false, 0},
      {"true", false, 0},
      {"{}", false, 0},
      {"[1]", false, 0},
  };
  for (const CountCase& c : cases) {
    // The status is held at 200 so that the value alone decides the outcome.
    const JsonReading got = ReadJsonCount(WithCount(c.value), kPointer, 200);
    EXPECT_EQ(got.kind, c.counts ? Kind::kCount : Kind::kNoCount) << c.value;
    if (c.counts) {
      EXPECT_EQ(got.count, c.count) << c.value;
    }
  }
}

// The body is a std::string because some rows build theirs at run time. An empty message is an
// expectation too: that answer must quote nothing.
struct AnswerCase {
  const char* label;
  long status;
  std::string body;
  Kind kind;
  std::string message;
};

// Shows which evidence wins. 401, 402 and 403 settle the kind by themselves, even over a readable
// count. An error text beats a count, a plain message yields to one, and wording can turn either
// into a used quota or a refused key. A count under status 500 is dropped. A body that does not
// parse is kNotJson, unless the status has already decided or is 429 with quota words in plain
// text.
TEST(ReadJsonCount, SortsAnswersByWhatTheySay) {
  // Shared by several rows, so that they differ from the accepted answer in one thing: the status
  // 401 or 500, or a single "x" after the last brace.
  const std::string counted = WithCount("42");
  // Many rows come in near pairs that fix where a word match ends: "Your Balance is too low" is a
  // used quota but "load balancer timeout" is not, and a limit that "has been reached" is one but
  // "limit must be below 100" is not. The 100000 nested brackets must come back as kNotJson
  // instead of exhausting the stack, while 1000 brackets inside a string are mere text.
  const AnswerCase cases[] = {
      {"count", 200, counted, Kind::kCount, ""},
      {"missing member", 200, R"({"search_information": {}})", Kind::kNoCount, ""},
      {"top level is an array", 200, "[1, 2]", Kind::kNoCount, ""},
      {"401 refuses the key whatever the body", 401, counted, Kind::kKeyRefused, ""},
      {"403 keeps the service's words", 403, R"({"error": "Invalid API key."})",
       Kind::kKeyRefused, "Invalid API key."},
      {"402 is a used quota, body or not", 402, "<html>", Kind::kQuotaUsed, ""},
      {"error string", 200, R"({"error": "Unsupported engine."})", Kind::kErrorMessage,
       "Unsupported engine."},
      {"error object", 400, R"({"error": {"code": 400, "message": "Bad q."}})",
       Kind::kErrorMessage, "Bad q."},
      {"error wins over a count", 200,
       R"({"error": "Backend down.", "search_information": {"total_results": 5}})",
       Kind::kErrorMessage, "Backend down."},
      {"quota words", 200, R"({"error": "Your account has run out of searches."})",
       Kind::kQuotaUsed, "Your account has run out of searches."},
      {"quota words, any case", 429, R"({"error": {"message": "Daily QUOTA used."}})",
       Kind::kQuotaUsed, "Daily QUOTA used."},
      {"limit reached", 200, R"({"message": "Monthly limit has been reached"})",
       Kind::kQuotaUsed, "Monthly limit has been reached"},
      {"limit alone is no quota", 200, R"({"error": "limit must be below 100"})",
       Kind::kErrorMessage, "limit must be below 100"},
      {"funds", 200, R"({"error": "Insufficient funds."})", Kind::kQuotaUsed,
       "Insufficient funds."},
      {"balance", 200, R"({"message": "Your Balance is too low"})", Kind::kQuotaUsed,
       "Your Balance is too low"},
      {"a load balancer is no balance", 200, R"({"error": "load balancer timeout"})",
       Kind::kErrorMessage, "load balancer timeout"},
      {"refused in words", 200, R"({"error": "You are not authorized."})",
       Kind::kKeyRefused, "You are not authorized."},
      {"authentication failed", 400, R"({"message": "Authentication failed"})",
       Kind::kKeyRefused, "Authentication failed"},
      {"null, empty or blank error is none", 200,
       R"({"error": null, "message": " \n", "search_information": {"total_results": 7}})",
       Kind::kCount, ""},
      {"error object without message", 200, R"({"error": {"code": 5}})", Kind::kNoCount,
       ""},
      {"message beside a count is a note", 200,
       R"({"message": "ok", "search_information": {"total_results": 7}})", Kind::kCount,
       ""},
      {"message without a count", 200, R"({"message": "Engine busy."})",
       Kind::kErrorMessage, "Engine busy."},
      {"429 is the caller's to judge", 429, R"({"status": "slow down"})", Kind::kNoCount,
       ""},
      {"a count in an error answer is not trusted", 500, counted, Kind::kNoCount, ""},
      {"not json", 200, "<html>Results 1,234</html>", Kind::kNotJson, ""},
      {"not json with an error status", 503, "Service Unavailable", Kind::kNotJson, ""},
      {"credits", 429, R"({"error": "No credits left on this plan."})", Kind::kQuotaUsed,
       "No credits left on this plan."},
      {"insufficient funds", 503, R"({"message": "Insufficient funds."})",
       Kind::kQuotaUsed, "Insufficient funds."},
      {"a pause in plain quota words", 429, "Account has\nrun out of searches ",
       Kind::kQuotaUsed, "Account has run out of searches"},
      {"plain quota words are read only on a pause", 200, "You ran out of searches",
       Kind::kNotJson, ""},
      {"empty body", 200, "", Kind::kNotJson, ""},
      {"truncated", 200, R"({"search_information": {"total_results": 4)", Kind::kNotJson,
       ""},
      {"trailing garbage", 200, counted + "x", Kind::kNotJson, ""},
      {"deep nesting", 200, std::string(100000, '[') + std::string(100000, ']'),
       Kind::kNotJson, ""},
      {"deep nesting in a string is no nesting", 200,
       R"({"note": ")" + std::string(1000, '[') +
           R"(", "search_information": )"
           R"({"total_results": 3}})",
       Kind::kCount, ""},
  };
  // The message is compared in every row, whatever the kind, but the count is not: this table only
  // sorts answers.
  for (const AnswerCase& c : cases) {
    const JsonReading got = ReadJsonCount(c.body, kPointer, c.status);
    EXPECT_EQ(got.kind, c.kind) << c.label;
    EXPECT_EQ(got.message, c.message) << c.label;
  }
}

// A service that says why somewhere of its own: the first of the pointers
// that holds a string is quoted, and only when there is no count.
TEST(ReadJsonCount, QuotesTheFirstMessagePointerThatHoldsAString) {
  // Order matters: the task's own status comes before the one for the whole answer. In the first
  // row the outer "Ok." would otherwise hide "Invalid Field: 'keyword'.".
  const std::vector<std::string> pointers = {"/tasks/0/status_message",
                                             "/status_message"};
  const std::string taskCount = "/tasks/0/result/0/se_results_count";
  // A pointer that finds something other than a string is passed over: with the task's
  // status_message at 7, the outer "Bad request." is quoted. The quoted words still go through the
  // quota matching, so "Balance is empty." ends as kQuotaUsed.
  const AnswerCase cases[] = {
      {"a task error", 200,
       R"({"status_message": "Ok.", "tasks": [{"status_code": 40501,
           "status_message": "Invalid Field: 'keyword'.", "result": null}]})",
       Kind::kErrorMessage, "Invalid Field: 'keyword'."},
      {"messages beside a count are notes", 200,
       R"({"status_message": "Ok.", "tasks": [{"status_message": "Ok.",
           "result": [{"se_results_count": 5}]}]})",
       Kind::kCount, ""},
      {"the first that is a string", 200,
       R"({"tasks": [{"status_message": 7}], "status_message": "Bad request."})",
       Kind::kErrorMessage, "Bad request."},
      {"a refusal keeps them", 401, R"({"status_message": "Wrong login."})",
       Kind::kKeyRefused, "Wrong login."},
      {"balance words", 200, R"({"tasks": [{"status_message": "Balance is empty."}]})",
       Kind::kQuotaUsed, "Balance is empty."},
      {"none holds one", 200, R"({"message": "not one of them"})", Kind::kNoCount, ""},
  };
  for (const AnswerCase& c : cases) {
    // The list given here replaces the usual members instead of adding to them, which is why a
    // body with only "message" gives kNoCount and no words in the last row.
    const JsonReading got = ReadJsonCount(c.body, taskCount, c.status, pointers);
    EXPECT_EQ(got.kind, c.kind) << c.label;
    EXPECT_EQ(got.message, c.message) << c.label;
  }
  // An empty list quotes nothing. The call without a list does read "message", as the "Engine
  // busy." row above shows.
  EXPECT_EQ(ReadJsonCount(R"({"message": "hi"})", taskCount, 200, {}).kind,
            Kind::kNoCount);
}

// In a JSON Pointer ~1 stands for a slash and ~0 for a tilde, so a~1b~0 names the member "a/b~" in
// element 0 of the array. The misfits are an index past the end, a name used on an array, the
// empty pointer, which means the whole document, and a pointer with no leading slash.
TEST(ReadJsonCount, FollowsArrayIndexesAndEscapedNames) {
  EXPECT_EQ(ReadJsonCount(R"({"response": {"head": [{"a/b~": 9}]}})",
                          "/response/head/0/a~1b~0", 200)
                .count,
            9u);
  // A pointer that does not fit the answer is no count, not an exception.
  for (const char* pointer : {"/response/head/1/a~1b~0", "/response/head/x", "", "nope"})
    EXPECT_EQ(
        ReadJsonCount(R"({"response": {"head": [{"a/b~": 9}]}})", pointer, 200).kind,
        Kind::kNoCount)
        << pointer;
}

TEST(ReadJsonCount, CleansTheServicesWords) {
  // Line ends and tabs part words; other controls, C1 ones too, are dropped.
  EXPECT_EQ(
      ReadJsonCount(R"({"error": "  Bad\r\nkey\u0007\u0085 here\t"})", kPointer, 200)
          .message,
      "Bad  key here");

  // Cut at 200 characters, counted as characters: two-byte 'é' is never split.
  std::string long_words;
  // Makes 300 characters in 450 bytes, so a limit counted in bytes would give a different cut from
  // one counted in characters.
  for (int i = 0; i < 150; ++i) long_words += "a\u00e9";
  const JsonReading cut =
      ReadJsonCount(R"({"error": ")" + long_words + R"("})", kPointer, 200);
  ASSERT_EQ(cut.kind, Kind::kErrorMessage);
  EXPECT_EQ(cut.message, long_words.substr(0, 300));  // 100 x "a" + 100 x 2-byte 'é'

  // A four-byte character straddling the 200th place stays whole or goes whole.
  const std::string odd = std::string(199, 'x') + "\U0001F600\U0001F600";
  // The input is 201 characters long. The first emoji is the 200th and stays, which makes 203
  // bytes, and the second is dropped.
  EXPECT_EQ(ReadJsonCount(R"({"error": ")" + odd + R"("})", kPointer, 200).message,
            std::string(199, 'x') + "\U0001F600");

  // A cut just after a blank leaves no blank at the end, whatever the status.
  const std::string blankAt200 = std::string(199, 'x') + " run out of searches";
  // The blank is the 200th character, so the cut ends on it and trimming leaves 199. The three
  // statuses reach a message in different ways: by an error text, by a status that means a used
  // quota, and by a pause.
  for (const long status : {200L, 402L, 429L}) {
    EXPECT_EQ(
        ReadJsonCount(R"({"error": ")" + blankAt200 + R"("})", kPointer, status).message,
        std::string(199, 'x'))
        << status;
  }
}

// SerpApi's way of saying that Google found nothing.
TEST(ReadJsonCount, ASearchThatFoundNothingCountsZero) {
  // Holds phrases to look for in the service's words, then a pointer and the value expected there.
  // Either sign is enough by itself.
  const NoResultsSigns serpApi{{"hasn't returned any results", "No results"},
                               "/search_information/organic_results_state",
                               "Fully empty"};
  // Used with four combinations of status and signs, so those rows show that the same body is a
  // zero count only with status 200 and signs given.
  const std::string bothSigns =
      R"({"error": "Google hasn't returned any results for this query.",)"
      R"( "search_information": {"organic_results_state": "Fully empty"}})";
  // The phrases match in any letter case. A value that is not a string is compared by its JSON
  // text, so an empty array matches "[]".
  const struct {
    const char* label;
    long status;
    std::string body;
    NoResultsSigns signs;
    Kind kind;
  } cases[] = {
      {"both signs", 200, bothSigns, serpApi, Kind::kCount},
      {"the words alone, any case", 200,
       R"({"error": "Google HASN'T returned any results."})", serpApi, Kind::kCount},
      {"in a message member", 200, R"({"message": "No results for this query"})", serpApi,
       Kind::kCount},
      {"the state alone", 200,
       R"({"search_information": {"organic_results_state": "Fully empty"}})", serpApi,
       Kind::kCount},
      {"a value that is no string, by its JSON text",
       200,
       R"({"search_information": {"organic_results": []}})",
       {{}, "/search_information/organic_results", "[]"},
       Kind::kCount},
      {"another state", 200,
       R"({"search_information": {"organic_results_state": "Results for exact spelling"}})",
       serpApi, Kind::kNoCount},
      {"other words", 200, R"({"error": "Unsupported engine."})", serpApi,
       Kind::kErrorMessage},
      {"without signs it is the service's error",
       200,
       bothSigns,
       {},
       Kind::kErrorMessage},
      {"not with an error status", 500, bothSigns, serpApi, Kind::kErrorMessage},
      {"not when the key is refused", 401, bothSigns, serpApi, Kind::kKeyRefused},
  };
  for (const auto& c : cases) {
    // The message pointers are spelled out because the signs come after them in the argument list.
    const JsonReading got = ReadJsonCount(c.body, kPointer, c.status, {"/error", "/message"}, c.signs);
    EXPECT_EQ(got.kind, c.kind) << c.label;
    // The count is 0 in every row, failures included, so only the kind tells a search that found
    // nothing from an answer without a count.
    EXPECT_EQ(got.count, 0u) << c.label;
    // A found-nothing answer must not carry the service's sentence along as if it were an error.
    if (got.kind == Kind::kCount) {
      EXPECT_EQ(got.message, "") << c.label;
    }
  }
}

}  // namespace

// A keyed JSON source that asks with a POST body and signs in, against the
// stand-in shaped like DataForSEO's live endpoint: the name reaches the
// service's parsed keyword exactly, the service's own words say why an
// answer holds no count, and the key travels in the Authorization header
// and nowhere else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run/batch_run.h"
#include "lookup/json_source.h"
#include "lookup/result_count.h"
#include "tests/memory_view.h"
#include "tests/scoped_environment.h"
#include "tests/stand_in_engine.h"
#include "tests/stand_in_json_service.h"
#include "tests/stand_in_task_service.h"
#include "tests/test_util.h"
#include "tests/tricky_names.h"
#include "textfiles/file_service.h"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr char kLogin[] = "me@example.org";
constexpr char kKey[] = "Pa55-word_only-mine";
constexpr char kPageEngine[] = "http://127.0.0.1:9";

JsonSourceSettings TaskForm(const std::string& service) {
  return LiveTaskForm(service, kLogin);
}

// The same as a form.
JsonSourceSettings FormForm(const std::string& service) {
  JsonSourceSettings json = TaskForm(service);
  json.body = "keyword={query}&language_code=en";
  json.contentType = kFormContent;
  return json;
}

void ExpectNoKey(const std::string& text) { EXPECT_THAT(text, Not(HasSubstr(kKey))); }

class JsonPostTest : public testing::Test {
 protected:
  JsonPostTest() { environment_.UnsetProxies(); }
  ScopedEnvironment environment_;
  StandInTaskService service_{kLogin, kKey};
  FakeBrowser web_{ShortLimits()};
};

struct EncodingCase {
  const char* label;
  JsonSourceSettings (*form)(const std::string& service);
  const char* contentType;
};

class TrickyNameTest
    : public JsonPostTest,
      public testing::WithParamInterface<std::tuple<EncodingCase, TrickyName>> {};

TEST_P(TrickyNameTest, ReachesTheServiceAsTheQuotedName) {
  const auto& [encoding, tricky] = GetParam();
  const JsonCountSource source(encoding.form(service_.Address()), kKey, kPageEngine);
  const ResultCountLookup lookup(source, web_);
  const LookupResult result = lookup.Look("n", tricky.name);
  const auto tasks = service_.Tasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].keyword, '"' + tricky.name + '"');
  RecordProperty("keyword", tasks[0].keyword);
  EXPECT_EQ(tasks[0].contentType, encoding.contentType);
  EXPECT_TRUE(tasks[0].signedIn);
  EXPECT_FALSE(result.failure) << Describe(result.failure);
  EXPECT_EQ(result.count, StandInEngine::DefaultCount(tricky.name));
  ExpectNoKey(tasks[0].body);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TrickyNameTest,
    testing::Combine(testing::Values(EncodingCase{"Json", TaskForm, kJsonContent},
                                     EncodingCase{"Form", FormForm, kFormContent}),
                     testing::ValuesIn(TrickyNames())),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).label) + std::get<1>(info.param).label;
    });

// A task the service could not do says why in its own status; a key it
// does not take, or a balance that is used up, stops later names too.
TEST_F(JsonPostTest, TheServicesWordsSayWhyThereIsNoCount) {
  service_.AnswerTaskError("field.example", 40501, "Invalid Field: 'location_code'.");
  service_.AnswerTaskError("funds.example", 40210, "Insufficient funds.");
  const struct {
    const char* name;
    const char* key;
    std::string reason;
    bool blocks;
  } cases[] = {
      {"field.example", kKey,
       "the service answered: \u201cInvalid Field: 'location_code'.\u201d", false},
      {"funds.example", kKey,
       "the service says the quota is used up: \u201cInsufficient funds.\u201d", true},
      {"a.example", "not-the-password",
       "the service refused the key: \u201cYou are not authorized to access this resource. "
       "Authentication failed.\u201d",
       true},
  };
  for (const auto& c : cases) {
    const JsonCountSource source(TaskForm(service_.Address()), c.key, kPageEngine);
    const ResultCountLookup lookup(source, web_);
    const LookupResult result = lookup.Look("n", c.name);
    EXPECT_EQ(result.countText, kFailedCount) << c.name;
    EXPECT_EQ(Describe(result.failure), c.reason) << c.name;
    EXPECT_EQ(BlocksLaterNames(result.failure), c.blocks) << c.name;
    EXPECT_EQ(result.tries(), 1) << c.name;
  }
}

// Signed in with basic or bearer, the key is in the Authorization header of
// every request and in nothing else the program sends, shows or writes, a
// refusal included.
TEST_F(JsonPostTest, TheKeyTravelsOnlyInTheAuthorizationHeader) {
  ScopedWorkDir dir;
  StandInJsonService bearer;
  bearer.RequireKey(std::string("Bearer ") + kKey, StandInJsonService::KeyIn::kHeader,
                    "Authorization");
  JsonSourceSettings bearerForm;
  bearerForm.address = bearer.Address() + "/search?q={query}";
  bearerForm.countPointer = "/search_information/total_results";
  bearerForm.signIn = SignIn::kBearer;
  const struct {
    const char* label;
    JsonSourceSettings json;
  } forms[] = {{"basic", TaskForm(service_.Address())}, {"bearer", bearerForm}};
  for (const auto& form : forms) {
    for (const char* key : {kKey, "wrong"}) {
      const JsonCountSource source(form.json, key, kPageEngine);
      const ResultCountLookup lookup(source, web_);
      FileService files;
      MemoryView view;
      view.input = "a.example\nb.example\nc.example\nd.example\n";
      RunBatch(view, lookup, files);
      ASSERT_EQ(view.results.size(), 4u) << form.label;
      EXPECT_EQ(view.results[0].counted(), key == kKey) << form.label;
      for (const std::string& reason : view.reasons) ExpectNoKey(reason);
      for (const std::string& error : view.errors) ExpectNoKey(error);
      if (key != kKey) {
        ASSERT_EQ(view.errors.size(), 1u) << form.label;
        EXPECT_THAT(view.errors[0], HasSubstr("refused the key"));
      }
    }
  }
  const auto expectNoKeyBesideTheSignIn = [](const auto& headers) {
    for (const auto& [field, value] : headers)
      if (field != "Authorization") ExpectNoKey(value);
  };
  int keyed = 0;  // requests that carried the key
  const auto tasks = service_.Tasks();
  for (const auto& task : tasks) {
    ExpectNoKey(task.target);
    ExpectNoKey(task.body);
    expectNoKeyBesideTheSignIn(task.headers);
    keyed += task.signedIn;
  }
  const auto searches = bearer.Requests();
  for (const auto& request : searches) {
    ExpectNoKey(request.target);
    expectNoKeyBesideTheSignIn(request.headers);
    keyed += request.Header("Authorization") == std::string("Bearer ") + kKey;
  }
  // Four names with the key, and the one refused without it, each way.
  EXPECT_EQ(tasks.size(), 5u);
  EXPECT_EQ(searches.size(), 5u);
  EXPECT_EQ(keyed, 8);
  EXPECT_TRUE(dir.FileNames().empty());
  EXPECT_TRUE(web_.opened.empty());
}

}  // namespace

/*
 * Checks the helpers around JsonSourceSettings: filling in address and body templates, judging
 * whether settings can be used, and turning their parts into text and back. The rules lean on one
 * another: templates put the key into a request, so the settings checks demand https, with plain
 * http left to loopback addresses, and hold the account address to the same host. The expected
 * sentences are compared whole, so a change of wording has to be made here too. No request is
 * sent.
 */
#include "lookup/json_source_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The name is put in quotation marks and then percent-encoded, the key is only encoded. Without
// that, the & in a&b.com would start a new parameter and a + in the key could be read as a blank.
// Replacement is a single pass from left to right: in {quer{key}} only the inner {key} is whole,
// which leaves {querK}, and a lone { stays as it is.
TEST(ExpandAddress, EncodesTheQuotedNameAndTheKey) {
  const std::string address = "https://api.test/search?q={query}&api_key={key}";
  EXPECT_EQ(ExpandAddress(address, "example.com", "k1"),
            "https://api.test/search?q=%22example.com%22&api_key=k1");
  EXPECT_EQ(ExpandAddress(address, "a&b.com", "a&b+c=d"),
            "https://api.test/search?q=%22a%26b.com%22&api_key=a%26b%2Bc%3Dd");
  // Every placeholder is replaced, and only whole ones.
  EXPECT_EQ(ExpandAddress("{query}{query}{quer{key}}{", "x", "K"),
            "%22x%22%22x%22{querK}{");
  // What a placeholder puts in is not read again: a name cannot fetch the key.
  EXPECT_EQ(ExpandAddress(address, "{key}", "secret"),
            "https://api.test/search?q=%22%7Bkey%7D%22&api_key=secret");
  // The same rule the other way round: a key that spells {query} is sent as its own characters and
  // does not pull in the name.
  EXPECT_EQ(ExpandAddress("https://api.test/?k={key}", "n", "{query}"),
            "https://api.test/?k=%7Bquery%7D");
}

// Each placeholder's value written for where it goes: percent-encoded for
// an address or a form, a JSON string for a JSON body; the name's '%' and '+'
// encoded first when the service decodes them.
TEST(ExpandTemplate, WritesEachValueForWhereItGoes) {
  // The two settings differ in servicePercentDecodes alone, so any difference between their rows
  // comes from that flag.
  JsonSourceSettings plain;
  JsonSourceSettings decoding;
  decoding.servicePercentDecodes = true;
  // The rows hold references to the settings, so plain and decoding have to outlive the table.
  const struct {
    const JsonSourceSettings& settings;
    std::string text;
    std::string name;
    Encoding encoding;
    std::string expanded;
  } cases[] = {
      {plain, R"([{"keyword":{query},"k":{key}}])", "a.example", Encoding::kJsonString,
       R"([{"keyword":"\"a.example\"","k":"K\"1"}])"},
      {plain, "{query}", "a\"b\\c\x01\td\u00e9", Encoding::kJsonString,
       R"("\"a\"b\\c\u0001\td)"
       "\u00e9"
       R"(\"")"},
      // A byte that is not UTF-8 cannot go in JSON as it is.
      {plain, "{query}", "a\xff", Encoding::kJsonString, "\"\\\"a\uFFFD\\\"\""},
      {decoding, "{query}", "50%+a b", Encoding::kJsonString, R"("\"50%25%2Ba b\"")"},
      {plain, "q={query}", "a+b&c", Encoding::kQueryValue, "q=%22a%2Bb%26c%22"},
      {decoding, "q={query}", "a+%b", Encoding::kQueryValue, "q=%22a%252B%2525b%22"},
      // What a placeholder puts in is not read again.
      {plain, "{query}", "{key}", Encoding::kJsonString, R"("\"{key}\"")"},
  };
  // QueryText gets the settings, so the extra encoding happens there, before ExpandTemplate
  // encodes for the target. With the flag set, a+%b first becomes a%2B%25b and then, as a query
  // value, a%252B%2525b, so the service's second decoding still ends at the name. For JSON the
  // encoder writes the outer quotes itself, which is why the template has {query} without any. The
  // key K"1 shows that a quote inside a value is escaped.
  for (const auto& c : cases)
    EXPECT_EQ(ExpandTemplate(c.text, QueryText(c.settings, c.name), "K\"1", c.encoding),
              c.expanded)
        << c.name;
}

// The whole host has to match, not its beginning: localhost in any letter case, [::1], or 127
// followed by three decimal parts up to 255. Short and octal-looking forms such as 127.1 and
// 0177.0.0.1 are refused because URL parsers disagree on what they mean. A port, if there is a
// colon, needs one to five digits, so "localhost:" and ":123456" fail. Userinfo, percent escapes
// and backslashes in the host are refused as well.
TEST(IsLoopbackAddress, AcceptsOnlyThisComputerParsedStrictly) {
  const struct {
    const char* url;
    bool loopback;
  } cases[] = {
      {"http://127.0.0.1:8080/search", true},
      {"http://127.5.6.7", true},
      {"http://127.255.255.255/x?y", true},
      {"http://[::1]:9/", true},
      {"https://[::1]", true},
      {"http://LOCALHOST/q", true},
      {"HTTP://localhost:65535#f", true},
      {"http://example.com/", false},
      {"http://localhost@evil.example/", false},
      {"http://evil.example@localhost/", false},  // userinfo is refused outright
      {"http://127.0.0.1.evil.example/", false},
      {"http://127.0.0.1:80@evil.example/", false},
      {"http://localhost.evil.example/", false},
      {"http://128.0.0.1/", false},
      {"http://127.0.0/", false},
      {"http://127.0.0.1.1/", false},
      {"http://127.0.0.256/", false},
      {"http://0177.0.0.1/", false},
      {"http://127.0.0.01/", false},
      {"http://127.1/", false},
      {"http://[::2]/", false},
      {"http://[::1/", false},
      {"http://[::1]x/", false},
      {"http://localhost:/", false},
      {"http://localhost:80x/", false},
      {"http://localhost:123456/", false},
      {"http://local%68ost/", false},
      {"http://localhost\\@evil.example/", false},
      {"http:///", false},
      {"ftp://127.0.0.1/", false},
      {"localhost:8080", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLoopbackAddress(c.url), c.loopback) << c.url;
}

// The braces fill address, count pointer and key-header in that order and leave the other settings
// at their defaults. An address without {key} is accepted once a key-header is set, since the key
// then has another way to travel.
TEST(SettingsProblem, NamesTheSettingAtFault) {
  // Rows about the pointer or the header start from this usable address, so the fault they name is
  // the only one they hold.
  const std::string good = "https://api.test/search?q={query}&key={key}";
  const std::string pointer = "/search_information/total_results";
  // Shared by several rows, because http to another host, another scheme and a missing scheme all
  // get this one sentence.
  const std::string insecure =
      "The count source's address must start with https:// (http:// is allowed only for "
      "this computer: it would send the key in the clear).";
  // The header row with a line break shows that control characters are dropped from quoted text:
  // X-Key\r\nHost: evil is reported as "X-KeyHost: evil", so the sentence stays on one line.
  const struct {
    JsonSourceSettings settings;
    std::string problem;  // empty: usable
  } cases[] = {
      {{good, pointer, ""}, ""},
      {{"HTTPS://api.test/?q={query}&k={key}", pointer, ""}, ""},
      {{"http://127.0.0.1:8080/?q={query}&k={key}", pointer, ""}, ""},
      {{"http://[::1]:9/?q={query}", pointer, "X-API-KEY"}, ""},
      {{"https://api.test/?q={query}", "/response/head/results", "Ocp-Apim-Key"}, ""},
      {{"", pointer, ""}, "The count source's address is missing."},
      {{"http://example.com/?q={query}&k={key}", pointer, ""}, insecure},
      {{"http://localhost@evil.example/?q={query}&k={key}", pointer, ""}, insecure},
      {{"http://127.0.0.1.evil.example/?q={query}&k={key}", pointer, ""}, insecure},
      {{"ftp://api.test/?q={query}&k={key}", pointer, ""}, insecure},
      {{"api.test/?q={query}&k={key}", pointer, ""}, insecure},
      {{"https:///?q={query}&k={key}", pointer, ""},
       "The count source's address has no host name."},
      {{"https://api.test/?q={query}&k={key}\r\nX: y", pointer, ""},
       "The count source's address holds a blank or a control character."},
      {{"https://api.test/?q=x&k={key}", pointer, ""},
       "The count source's address has no {query}."},
      {{"https://api.test/?q={query}", pointer, ""},
       "The count source's address has no {key} and no key-header or auth is set."},
      {{good, "", ""}, "The count source's count pointer is missing."},
      {{good, "a/b", ""},
       "The count source's count pointer \"a/b\" is not a JSON Pointer (it must start "
       "with /)."},
      {{good, "/a~2b", ""},
       "The count source's count pointer \"/a~2b\" is not a JSON Pointer (a ~ must be "
       "followed by 0 or 1)."},
      {{good, pointer, "X-Key\r\nHost: evil"},
       "The count source's key-header \"X-KeyHost: evil\" is not a valid header name."},
      {{good, pointer, "X Key"},
       "The count source's key-header \"X Key\" is not a valid header name."},
      {{good, pointer, "X-Key:"},
       "The count source's key-header \"X-Key:\" is not a valid header name."},
  };
  JsonSourceSettings badEmpty{good, pointer, ""};
  // The pointer lacks its leading slash. The sentence is expected to show pointer and value joined
  // by an equals sign, the form in which the setting is written.
  badEmpty.noResults = {{}, "search_information/state", "Fully empty"};
  const std::optional<SettingProblem> empty = FirstSettingProblem(badEmpty);
  // Stops the test here if no problem was found, since the next lines dereference the result.
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->setting, "empty");
  EXPECT_EQ(empty->sentence,
            "The count source's empty \"search_information/state=Fully empty\" does not "
            "start with a JSON Pointer (write pointer=value).");
  // The setting field holds a short name, "count", while the sentence speaks of the "count
  // pointer", so a caller can find the setting without parsing prose.
  EXPECT_EQ(FirstSettingProblem({good, "", ""})->setting, "count");
  // No problem becomes the empty string, so one comparison covers usable and unusable rows alike.
  for (const auto& c : cases) {
    const std::optional<std::string> got = SettingsProblem(c.settings);
    EXPECT_EQ(got.value_or(""), c.problem)
        << c.settings.address << " | " << c.settings.countPointer << " | "
        << c.settings.keyHeader;
  }
}

TEST(AddressHost, IsTheHostAKeyBelongsTo) {
  const struct {
    const char* address;
    const char* host;
  } cases[] = {
      {"https://serpapi.com/search.json?q={query}&api_key={key}", "serpapi.com"},
      {"https://API.Mojeek.com:443/search?api_key={key}", "api.mojeek.com"},
      {"http://127.0.0.2:8080/x", "127.0.0.2"},
      {"https://user:pw@serpapi.com/", "serpapi.com"},
      {"https://evil.example?@serpapi.com/", "evil.example"},
      {"http://[::1]:9/", "[::1]"},
      {"https://serpapi.com", "serpapi.com"},
      {"serpapi.com/search", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressHost(c.address), c.host) << c.address;
}

// Because the first equals sign parts the two, a value may contain more of them: /a=b=c gives the
// pointer /a and the value b=c. Text without an equals sign gives no sign at all. EmptySignText
// writes the same form back, so a sign survives being printed and read again.
TEST(EmptySign, IsPointerEqualsValueSplitAtTheFirstEquals) {
  const std::optional<NoResultsSigns> sign =
      EmptySignFrom("/search_information/organic_results_state=Fully empty");
  ASSERT_TRUE(sign);
  EXPECT_EQ(sign->pointer, "/search_information/organic_results_state");
  EXPECT_EQ(sign->value, "Fully empty");
  EXPECT_EQ(EmptySignText(*sign),
            "/search_information/organic_results_state=Fully empty");
  EXPECT_EQ(EmptySignFrom("/a=b=c")->value, "b=c");
  EXPECT_FALSE(EmptySignFrom("/no/value"));
}

// A good POST form, and each of its settings made unusable in turn.
TEST(SettingsProblem, NamesTheRequestsAndTheAccountsSettings) {
  // The address holds neither {query} nor {key}: the name goes in the body and the key in the
  // sign-in. The content type is left at its default, which has to be usable too.
  JsonSourceSettings post;
  post.address = "https://api.test/v3/live";
  post.countPointer = "/tasks/0/result/0/se_results_count";
  post.method = HttpMethod::kPost;
  post.body = R"([{"keyword":{query}}])";
  post.signIn = SignIn::kBasic;
  post.login = "me@example.org";
  JsonSourceSettings account;
  account.address = "https://api.test/search?q={query}&k={key}";
  account.countPointer = "/n";
  // The host is written API.test here and api.test in the address, so the usable "account" row
  // also shows that the two hosts are compared without regard to letter case.
  account.account = "https://API.test/account?k={key}";
  account.leftPointer = "/left";
  // Takes the settings by value, so each row edits its own copy and the good forms stay as they
  // are for the next one.
  const auto changed = [](JsonSourceSettings settings, auto change) {
    change(settings);
    return settings;
  };
  using S = JsonSourceSettings&;
  // Each faulty row is a usable form with as little changed as its sentence needs, so the fault
  // reported can be traced to that change.
  const struct {
    const char* label;
    JsonSourceSettings settings;
    std::string problem;  // empty: usable
  } cases[] = {
      {"post", post, ""},
      {"form", changed(post, [](S s) { s.contentType = kFormContent; }), ""},
      {"bearer, the key in the header only",
       changed(post,
               [](S s) {
                 // Bearer sends the key alone, so an empty login is no fault here, whereas with
                 // basic it is.
                 s.signIn = SignIn::kBearer;
                 s.login.clear();
               }),
       ""},
      {"the key in the body",
       changed(post,
               [](S s) {
                 // With no sign-in, {key} in the body is enough to carry the key. The login is
                 // still set and is not objected to.
                 s.signIn = SignIn::kNone;
                 s.body = R"({"q":{query},"key":{key}})";
               }),
       ""},
      {"account", account, ""},
      {"account with rate only",
       changed(account,
               [](S s) {
                 // One figure is enough: the rate stands in for the cleared left pointer.
                 s.leftPointer.clear();
                 s.ratePointer = "/r";
               }),
       ""},
      {"no query anywhere", changed(post, [](S s) { s.body = "[]"; }),
       "The count source's address and body have no {query}."},
      {"no key anywhere", changed(post, [](S s) { s.signIn = SignIn::kNone; }),
       "The count source sends no key: the address and body have no {key}, and no "
       "key-header or auth is set."},
      {"a GET with a body", changed(post, [](S s) { s.method = HttpMethod::kGet; }),
       "The count source's address has no {query}."},
      {"a GET with a body and a query",
       changed(post,
               [](S s) {
                 // The query has to be added to the address as well. Without it the missing
                 // {query} is reported, as in the row before, because a GET sends no body and the
                 // {query} there does not help. Only then does the unused body become the fault
                 // that is named.
                 s.method = HttpMethod::kGet;
                 s.address += "?q={query}";
               }),
       "The count source's body is set, but its method GET sends none."},
      {"content type", changed(post, [](S s) { s.contentType = "text/plain"; }),
       "The count source's content-type \"text/plain\" is neither application/json nor "
       "application/x-www-form-urlencoded."},
      {"basic without login", changed(post, [](S s) { s.login.clear(); }),
       "The count source's login is missing: auth basic sends it as the user."},
      {"login with a colon", changed(post, [](S s) { s.login = "me:you"; }),
       "The count source's login holds a colon or a control character."},
      {"message pointer",
       changed(post,
               [](S s) {
                 // The first pointer is good and the second is not, so the check has to go through
                 // the whole list and quote the entry at fault.
                 s.messagePointers = {"/ok", "err"};
               }),
       "The count source's message pointer \"err\" is not a JSON Pointer (it must start "
       "with /)."},
      {"account in the clear",
       changed(account, [](S s) { s.account = "http://api.test/account?k={key}"; }),
       "The count source's account address must start with https:// (http:// is "
       "allowed only for this computer: it would send the key in the clear)."},
      {"account elsewhere",
       changed(account, [](S s) { s.account = "https://evil.test/account?k={key}"; }),
       "The count source's account address must be on the same host as its address: "
       "the key is only for that host."},
      {"account asks for a name",
       changed(account, [](S s) { s.account += "&q={query}"; }),
       "The count source's account address holds {query}, which only a search fills."},
      {"account without the key",
       changed(account, [](S s) { s.account = "https://api.test/account"; }),
       "The count source's account address has no {key} and no key-header or auth is "
       "set."},
      {"account without figures", changed(account, [](S s) { s.leftPointer.clear(); }),
       "The count source's account is set, but none of left, rate and balance is."},
      {"balance alone", changed(account, [](S s) {
         // The balance pointer can also stand alone, and it is checked like the others: the next
         // row reports "money" for its missing slash.
         s.leftPointer.clear();
         s.balancePointer = "/tasks/0/result/0/money/balance";
       }),
       ""},
      {"balance pointer", changed(account, [](S s) { s.balancePointer = "money"; }),
       "The count source's balance pointer \"money\" is not a JSON Pointer (it must "
       "start with /)."},
      {"rate pointer", changed(account, [](S s) { s.ratePointer = "/r~9"; }),
       "The count source's rate pointer \"/r~9\" is not a JSON Pointer (a ~ must be "
       "followed by 0 or 1)."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SettingsProblem(c.settings).value_or(""), c.problem) << c.label;
}

// Writing a choice as a word and reading it back must give the same choice, or settings that are
// saved would load as something else.
TEST(SettingsWords, NameEachChoiceBothWays) {
  // The choices are listed by hand here and in the loop below, so a new one is tested only once it
  // is added.
  for (HttpMethod method : {HttpMethod::kGet, HttpMethod::kPost})
    EXPECT_EQ(MethodNamed(MethodWord(method)), method);
  for (SignIn signIn : {SignIn::kNone, SignIn::kBasic, SignIn::kBearer})
    EXPECT_EQ(SignInNamed(SignInWord(signIn)), signIn);
  // Words are read in any of these letter cases, and an unknown one such as PUT gives no value
  // instead of falling back to a default.
  EXPECT_EQ(MethodNamed("post"), HttpMethod::kPost);
  EXPECT_EQ(SignInNamed("Bearer"), SignIn::kBearer);
  EXPECT_FALSE(MethodNamed("PUT"));
  EXPECT_FALSE(SignInNamed("digest"));
  // Pieces are split at commas, trimmed of blanks, and dropped when empty, so the doubled comma
  // and the trailing one add nothing. JoinPointers writes no blanks, and its output can be split
  // again into the same list.
  EXPECT_EQ(SplitPointers(" /a , /b/0,, "), (std::vector<std::string>{"/a", "/b/0"}));
  EXPECT_EQ(JoinPointers({"/a", "/b/0"}), "/a,/b/0");
  EXPECT_TRUE(SplitPointers("").empty());
}

}  // namespace

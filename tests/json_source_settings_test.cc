#include "lookup/json_source_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
  EXPECT_EQ(ExpandAddress("https://api.test/?k={key}", "n", "{query}"),
            "https://api.test/?k=%7Bquery%7D");
}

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

TEST(SettingsProblem, NamesTheSettingAtFault) {
  const std::string good = "https://api.test/search?q={query}&key={key}";
  const std::string pointer = "/search_information/total_results";
  const std::string insecure =
      "The count source's address must start with https:// (http:// is allowed only for "
      "this computer: it would send the key in the clear).";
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
       "The count source's address has no {key} and no key-header is set."},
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
  badEmpty.noResults = {{}, "search_information/state", "Fully empty"};
  const std::optional<SettingProblem> empty = FirstSettingProblem(badEmpty);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->setting, "empty");
  EXPECT_EQ(empty->sentence,
            "The count source's empty \"search_information/state=Fully empty\" does not "
            "start with a JSON Pointer (write pointer=value).");
  EXPECT_EQ(FirstSettingProblem({good, "", ""})->setting, "count");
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

}  // namespace

#include "names/name_key.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Names of ASCII letters, digits and hyphens take a shortcut past UTS 46;
// it must give every such name the key UTS 46 gives it.
TEST(NameKeys, ThePlainAsciiShortcutAgreesWithUts46) {
  const NameKeys keys;
  const std::string longLabel(64, 'a');
  std::string longName;
  for (int i = 0; i < 60; ++i) longName += "abcd.";
  longName += "com";
  for (const std::string& name : std::vector<std::string>
       {"example.com", "EXAMPLE-Shop.COM", "ab--cd.com", "-a.com", "a-.com", "a.-com",
        "xn--bcher-kva.de", "XN--BCHER-KVA.DE", "Xn--bcher-kva.de", "xn--.de",
        "shop.xn--p1ai", "a..b.com", "a.com.", ".a.com", "a_b.com", "1.2", "a.b1",
        "a.1b", "localhost", "", ".", "a b.com", longLabel + ".com", longName,
        "xn--a.com", "xn-a.com", "x--n.com"}) {
    EXPECT_EQ(keys.KeyOf(name), keys.KeyByUts46(name)) << name;
  }
  // And names made at random, of the characters the shortcut looks at.
  const std::string alphabet = "aAzZxXnN09-.-._";
  std::mt19937 random(20261214);
  for (int n = 0; n < 100000; ++n) {
    std::string name(1 + random() % 14, ' ');
    for (char& c : name) c = alphabet[random() % alphabet.size()];
    ASSERT_EQ(keys.KeyOf(name), keys.KeyByUts46(name)) << name;
  }
}

}  // namespace

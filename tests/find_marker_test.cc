#include "lookup/find_marker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FindCase {
  std::string name;
  std::string page;
  std::string marker;
  friend void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }
};

constexpr char kNoMatch[] = "did not match any documents";

// Text full of the marker's first and last byte, never in the marker's places.
std::string Filler(std::size_t size) {
  const std::string words = "sad words, documents and pages ";
  std::string text;
  while (text.size() < size) text += words;
  text.resize(size);
  return text;
}

// The marker on either side of the search's blocks of 64 and 128 places, at
// the very end, absent, nearly there, and markers of one byte or longer than
// a block.
std::vector<FindCase> Cases() {
  std::vector<FindCase> cases = {
      {"EmptyMarker", "abc", ""},
      {"EmptyPage", "", kNoMatch},
      {"MarkerLongerThanPage", "did not", kNoMatch},
      {"OneByte", Filler(300) + "z" + Filler(10), "z"},
      {"Absent", Filler(5000), kNoMatch},
      {"AtTheVeryEnd", Filler(1000) + kNoMatch, kNoMatch},
      {"EndCutShort", Filler(1000) + "did not match any document", kNoMatch},
      {"FirstAndLastInPlaceOnly", "did not match any Documents" + Filler(300), kNoMatch},
      {"SecondOfTwo",
       Filler(70) + "did not match any locuments" + Filler(40) + kNoMatch + Filler(300),
       kNoMatch},
      {"LongerThanABlock", Filler(500) + std::string(150, 'q') + Filler(200),
       std::string(150, 'q')},
  };
  for (const std::size_t at : {0, 1, 31, 32, 63, 64, 65, 100, 127, 128, 129, 191, 192})
    cases.push_back(
        {"At" + std::to_string(at), Filler(at) + kNoMatch + Filler(300), kNoMatch});
  return cases;
}

class FindMarkerTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindMarkerTest, FindsWhatFindFinds) {
  const FindCase& c = GetParam();
  EXPECT_EQ(FindMarker(c.page, c.marker), std::string_view(c.page).find(c.marker));
}

INSTANTIATE_TEST_SUITE_P(Places, FindMarkerTest, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace

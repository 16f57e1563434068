/*
 * Packs results of different shapes into ResultItem objects, unpacks them and compares them field
 * by field, then checks the line text, the count text and the tool tip against the same source.
 * The results cover plain counts, unusual count texts, several kinds of failure and a kept result,
 * so that a field lost in packing shows up in at least one of them.
 */
#include "window/result_item.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds the ordinary case, where the count text is exactly the digits of the count.
LookupResult Counted(const std::string& name, std::uint64_t count, int tries = 1) {
  LookupResult r;
  r.name = name;
  r.count = count;
  r.countText = std::to_string(count);
  r.failure.tries = tries;
  return r;
}

// A line keeps most results in a compact form; each must come back whole,
// the rare parts too, for F5, saving and the store.
TEST(ResultItemTest, GivesBackTheResultItWasMadeOf) {
  std::vector<LookupResult> results;
  results.push_back(Counted("example.com", 2340000));
  // A count of zero is still a count and must not come back as a missing one; the 3 tries must
  // survive too.
  results.push_back(Counted("zero.example", 0, 3));
  LookupResult padded = Counted("padded.example", 7);
  padded.countText = "0007";  // a count text that is not the count's own digits
  results.push_back(padded);
  // The count stays unset here, so the text is all there is to restore. The name also takes a
  // non-ASCII letter through the line's text.
  LookupResult words;  // the page source's count text need not be a number
  words.name = "Bücher.de";
  words.countText = "about 12";
  results.push_back(words);
  DownloadOutcome refused;
  refused.kind = DownloadOutcome::Kind::kHttpStatus;
  refused.status = 500;
  LookupResult failed;
  failed.name = "failed.example";
  failed.countText = kFailedCount;
  failed.failure = DownloadFailure(refused, 2);
  results.push_back(failed);
  LookupResult walled;
  walled.name = "walled.example";
  walled.countText = kFailedCount;
  walled.failure = AnswerFailure({7, "the key was refused", true, "The service refused the key",
                                  WallRemedy::kCheckKey},
                                 1);
  results.push_back(walled);
  // Zero tries, since a kept result was not asked for again; the time it was asked must come back
  // to the second.
  LookupResult kept = Counted("kept.example", 42, 0);
  kept.kept = true;
  kept.askedAt = std::chrono::sys_seconds(std::chrono::seconds(1796000000));
  results.push_back(kept);
  LookupResult never;
  never.name = "never.example";
  never.countText = kFailedCount;
  never.failure = NotLookedUpFailure("the run was stopped");
  results.push_back(never);

  for (const LookupResult& want : results) {
    const ResultItem item(want);
    const LookupResult got = item.result();
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.countText, want.countText) << want.name;
    EXPECT_EQ(got.count, want.count) << want.name;
    EXPECT_EQ(got.askedAt, want.askedAt) << want.name;
    EXPECT_EQ(got.kept, want.kept) << want.name;
    EXPECT_EQ(got.failure.kind, want.failure.kind) << want.name;
    EXPECT_EQ(got.failure.answerBlocks, want.failure.answerBlocks) << want.name;
    EXPECT_EQ(got.failure.download, want.failure.download) << want.name;
    EXPECT_EQ(got.failure.status, want.failure.status) << want.name;
    EXPECT_EQ(got.failure.tries, want.failure.tries) << want.name;
    EXPECT_EQ(Describe(got.failure), Describe(want.failure)) << want.name;
    EXPECT_EQ(got.failure.wall, want.failure.wall) << want.name;  // shared, not copied
    // toStdString() gives UTF-8, so the line can be compared byte for byte with ResultLine().
    EXPECT_EQ(item.text().toStdString(), ResultLine(want)) << want.name;
    EXPECT_EQ(item.countText(), want.countText);
    EXPECT_EQ(item.counted(), want.counted());
  }
  // The indexes follow the order of the push_back calls: 4 is the HTTP 500 failure, 0 the plain
  // count and 6 the kept result. A result inserted earlier shifts them. A failure's tip gives its
  // reason, a fresh count has none, and a kept one starts with "counted ".
  EXPECT_EQ(ResultItem(results[4]).toolTip().toStdString(), Describe(results[4].failure));
  EXPECT_TRUE(ResultItem(results[0]).toolTip().isEmpty());
  EXPECT_TRUE(ResultItem(results[6]).toolTip().startsWith("counted "));
}

}  // namespace

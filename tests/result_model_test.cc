#include "window/result_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <string>
#include <vector>

#include "window/result_order.h"

namespace {

using testing::ElementsAre;

LookupResult Counted(const std::string& name, std::uint64_t count, int tries = 1) {
  LookupResult r;
  r.name = name;
  r.count = count;
  r.countText = std::to_string(count);
  r.failure.tries = tries;
  return r;
}

LookupResult Failed(const std::string& name) {
  LookupResult r;
  r.name = name;
  r.countText = kFailedCount;
  r.failure = NotLookedUpFailure("stopped");
  return r;
}

// The lines as the list shows them, in its order.
std::vector<std::string> Shown(const ResultOrder& order) {
  std::vector<std::string> lines;
  for (int row = 0; row < order.rowCount(); ++row)
    lines.push_back(order.index(row, 0).data().toString().toStdString());
  return lines;
}

// A line keeps most results in a compact form; each must come back whole,
// the rare parts too, for F5, saving and the store.
TEST(ResultModelTest, GivesBackTheResultItWasMadeOf) {
  std::vector<LookupResult> results;
  results.push_back(Counted("example.com", 2340000));
  results.push_back(Counted("zero.example", 0, 3));
  LookupResult padded = Counted("padded.example", 7);
  padded.countText = "0007";  // a count text that is not the count's own digits
  results.push_back(padded);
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
  walled.failure = AnswerFailure({7, "the key was refused", true,
                                  "The service refused the key", WallRemedy::kCheckKey},
                                 1);
  results.push_back(walled);
  LookupResult kept = Counted("kept.example", 42, 0);
  kept.kept = true;
  kept.askedAt = std::chrono::sys_seconds(std::chrono::seconds(1796000000));
  results.push_back(kept);
  LookupResult never;
  never.name = "never.example";
  never.countText = kFailedCount;
  never.failure = NotLookedUpFailure("the run was stopped");
  results.push_back(never);

  ResultModel model;
  for (const LookupResult& result : results) model.Add(result);
  model.Flush();
  ASSERT_EQ(model.rowCount(), static_cast<int>(results.size()));
  for (int row = 0; row < model.rowCount(); ++row) {
    const LookupResult& want = results[static_cast<std::size_t>(row)];
    const LookupResult got = model.Result(row);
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
    EXPECT_EQ(model.index(row).data().toString().toStdString(), ResultLine(want))
        << want.name;
    EXPECT_EQ(model.Line(row).countText(), want.countText);
    EXPECT_EQ(model.Line(row).counted(), want.counted());
  }
  const auto tip = [&](int row) { return model.index(row).data(Qt::ToolTipRole); };
  EXPECT_EQ(tip(4).toString().toStdString(), Describe(results[4].failure));
  EXPECT_EQ(model.index(4).data(Qt::AccessibleDescriptionRole), tip(4));
  EXPECT_FALSE(tip(0).isValid());
  EXPECT_TRUE(tip(6).toString().startsWith("counted "));
}

// Asking again replaces a line in its row: the list moves it to where its
// new count belongs, and it stays selected and current as it was.
TEST(ResultModelTest, AReplacedLineMovesToItsPlaceAndKeepsItsSelection) {
  ResultModel model;
  ResultOrder order(model);
  QItemSelectionModel selection(&order);
  model.Add(Failed("c.example"));
  model.Add(Counted("a.example", 5));
  model.Add(Counted("b.example", 10));
  model.Flush();
  ASSERT_THAT(Shown(order),
              ElementsAre("0005  a.example", "0010  b.example", "????  c.example"));
  selection.setCurrentIndex(order.index(2, 0), QItemSelectionModel::SelectCurrent);

  model.Replace(0, Counted("c.example", 1));
  EXPECT_THAT(Shown(order),
              ElementsAre("0001  c.example", "0005  a.example", "0010  b.example"));
  EXPECT_EQ(selection.currentIndex().row(), 0);
  EXPECT_THAT(selection.selectedIndexes(), ElementsAre(order.index(0, 0)));
  EXPECT_EQ(order.Result(0).count, 1u);
  EXPECT_EQ(order.index(0, 0).data(Qt::ToolTipRole), QVariant());  // its reason went

  model.Replace(0, Counted("c.example", 20));
  EXPECT_THAT(Shown(order),
              ElementsAre("0005  a.example", "0010  b.example", "0020  c.example"));
  EXPECT_EQ(selection.currentIndex().row(), 2);
  EXPECT_THAT(selection.selectedIndexes(), ElementsAre(order.index(2, 0)));
}

// Lines that come while the event loop is busy reach a view as one
// insertion when it comes round: a sorted view places them in one go.
TEST(ResultModelTest, LinesAddedMeanwhileArriveAsOneInsertion) {
  ResultModel model;
  std::vector<std::pair<int, int>> inserted;
  QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int first, int last) {
                     inserted.emplace_back(first, last);
                   });
  for (int i = 0; i < 3; ++i) model.Add(Counted("n" + std::to_string(i) + ".example", static_cast<std::uint64_t>(i)));
  EXPECT_EQ(model.rowCount(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(model.rowCount(), 3);
  model.Add(Counted("m.example", 1));
  model.Flush();
  model.Flush();  // nothing more to show
  EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{0, 2}, {3, 3}}));
  EXPECT_EQ(model.Line(3).name(), "m.example");
}

}  // namespace

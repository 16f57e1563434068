#include "window/form1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <chrono>
#include <filesystem>

#include "results/result_line.h"
#include "lookup/result_count.h"
#include "lookup/search_address.h"
#include "tests/stand_in_engine.h"
#include "tests/test_util.h"
#include "tests/window_test_util.h"

namespace {

using Kind = EngineAnswer::Kind;
using testing::ElementsAre;
using testing::ElementsAreArray;

class Form1Test : public testing::Test {
 protected:
  template <typename W>
  W* Get(const char* name) {
    W* w = form_.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QPushButton* Button(const char* name) { return Get<QPushButton>(name); }
  QListView* List(const char* name) { return Get<QListView>(name); }
  QPlainTextEdit* Text1() { return Get<QPlainTextEdit>("Text1"); }
  // The hidden names list, in order.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    QAbstractItemModel* model = Get<QListView>("List1")->model();
    for (int i = 0; i < model->rowCount(); ++i)
      names.push_back(model->index(i, 0).data().toString().toStdString());
    return names;
  }

  void Run(const QString& pasted) {
    Text1()->setPlainText(pasted);
    QTest::mouseClick(Button("Command1"), Qt::LeftButton);
  }
  std::string Address(const std::string& name) {
    return SearchAddress(engine_.Address(), name);
  }

  // Refusals are waited out briefly: the tests that are about waiting ask
  // for their own delays through Retry-After.
  static LookupSettings QuickRetries() {
    LookupSettings settings;
    settings.backoff = {std::chrono::milliseconds(20)};
    return settings;
  }

  ScopedWorkDir dir_;
  StandInEngine engine_;
  FakeBrowser browser_{ShortLimits()};
  Form1 form_{SourceSetup{engine_.Address()}, browser_, QuickRetries()};
};

TEST_F(Form1Test, ControlsSitWhereTheTableSaysInStackingAndTabOrder) {
  form_.show();
  EXPECT_EQ(form_.windowTitle(), "Google Brevantor");
  EXPECT_EQ(form_.size(), QSize(306, 172));
  struct Row {
    const char* name;
    QRect geometry;
    bool visible;
  };
  // Bottom of the stacking order first.
  const std::vector<Row> table = {
      {"Label1", {8, 176, 281, 25}, true},  {"Label2", {8, 208, 279, 29}, true},
      {"Text1", {0, 24, 305, 145}, true},   {"Command1", {4, 0, 161, 21}, true},
      {"List1", {8, 240, 281, 17}, false},  {"List2", {0, 24, 305, 147}, false},
      {"Command2", {4, 0, 161, 21}, false}, {"Command3", {171, 0, 113, 21}, true},
      {"Command4", {288, 0, 17, 21}, true}};
  std::vector<std::string> stacking;
  for (QObject* child : form_.children())
    if (child->isWidgetType()) stacking.push_back(child->objectName().toStdString());
  std::vector<std::string> names;
  for (const Row& row : table) {
    names.push_back(row.name);
    auto* w = Get<QWidget>(row.name);
    EXPECT_EQ(w->geometry(), row.geometry) << row.name;
    EXPECT_EQ(w->isVisible(), row.visible) << row.name;
  }
  EXPECT_EQ(stacking, names);

  EXPECT_EQ(Button("Command1")->text(), "Enter domain list and click here");
  EXPECT_EQ(Button("Command2")->text(), "Click here to clear");
  EXPECT_EQ(Button("Command3")->text(), "ExpiredDomains.net");
  EXPECT_EQ(Button("Command4")->text(), "?");
  EXPECT_EQ(
      Get<QLabel>("Label1")->text(),
      "Copy and paste a page of domains from ExpiredDomains.net or enter your own list");
  // The hints say how counts are found and where another source is chosen.
  EXPECT_THAT(Get<QLabel>("Label2")->text().toStdString(),
              testing::AllOf(testing::HasSubstr("counts come from"),
                             testing::HasSubstr("Count source…")));
  EXPECT_TRUE(SortsItsLines(List("List2")));

  // The focus cycle among what can take focus, from the paste box on.
  std::vector<std::string> cycle;
  QWidget* w = Text1();
  for (int i = 0; i < 50 && (i == 0 || w != Text1()); ++i, w = w->nextInFocusChain())
    if (w->focusPolicy() & Qt::TabFocus) cycle.push_back(w->objectName().toStdString());
  EXPECT_THAT(cycle, ElementsAre("Text1", "Command1", "List1", "List2", "Command2",
                                 "Command3", "Command4"));
  EXPECT_EQ(form_.focusWidget(), Text1());
}

TEST_F(Form1Test, CaptionsFitTheirControls) {
  form_.show();
  const int margin = form_.style()->pixelMetric(QStyle::PM_ButtonMargin);
  for (const char* name : {"Command1", "Command2", "Command3"}) {
    QPushButton* b = Button(name);
    EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + margin, b->width()) << name;
  }
  for (const char* name : {"Label1", "Label2"}) {
    auto* l = Get<QLabel>(name);
    EXPECT_LE(l->fontMetrics()
                  .boundingRect(QRect(0, 0, l->width(), 10000),
                                Qt::AlignCenter | Qt::TextWordWrap, l->text())
                  .height(),
              l->height())
        << name;
    EXPECT_GE(l->font().pixelSize(), 8) << name;
  }
}

TEST_F(Form1Test, RunOverAPastedPageFillsTheSortedList) {
  engine_.AnswerPage("example.com", "7");
  engine_.AnswerPage("example.net", "2,340,000");
  engine_.AnswerPage("example.org", "0");
  engine_.Answer("nothing.example", {Kind::kNoMatch});
  engine_.Answer("broken.example", {Kind::kRaw, "", 500, "broken"});
  form_.show();
  Run("Deleted domains, page 1\n"
      "1. 01/14/03 - example.com (PR 0)\n"
      "\n"
      "12. example.net\r\n"
      "example.org, nothing.example\n"
      "   \n"
      "3 - broken.example\n");
  // The title line names no domain: in a paste that does, it is page
  // furniture, not a name.
  EXPECT_THAT(Names(), ElementsAre("example.com", "example.net", "example.org",
                                   "nothing.example", "broken.example"));
  // One search per name, in list order.
  EXPECT_THAT(engine_.Requests(), ElementsAreArray(Names()));
  EXPECT_THAT(
      Lines(List("List2")),
      ElementsAre("0000  example.org", "0000  nothing.example", "0007  example.com",
                  "2340000  example.net", "????  broken.example"));
  ASSERT_EQ(LineCount(List("List2")), 5);
  EXPECT_EQ(LineTip(List("List2"), 4), "the engine answered HTTP 500");
  // A screen reader reads why as well.
  EXPECT_EQ(LineAt(List("List2"), 4).data(Qt::AccessibleDescriptionRole).toString(),
            "the engine answered HTTP 500");
  EXPECT_EQ(LineTip(List("List2"), 0), "");
  EXPECT_TRUE(List("List2")->isVisible());
  EXPECT_TRUE(Button("Command2")->isVisible());
  // The caption says the title line was left out.
  EXPECT_EQ(form_.windowTitle(),
            "1 line without a domain name was left out - Google Brevantor");
  EXPECT_TRUE(dir_.FileNames().empty());  // both scratch files are gone
  EXPECT_TRUE(browser_.opened.empty());
}

TEST_F(Form1Test, SecondRunLooksUpEarlierNamesAgainUntilCleared) {
  form_.show();
  Run("a.example");
  Run("b.example");
  EXPECT_THAT(Names(), ElementsAre("a.example", "b.example"));
  EXPECT_THAT(engine_.Requests(), ElementsAre("a.example", "a.example", "b.example"));
  EXPECT_EQ(LineCount(List("List2")), 2);

  QTest::mouseClick(Button("Command2"), Qt::LeftButton);
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(LineCount(List("List2")), 0);
  EXPECT_EQ(Text1()->toPlainText(), "");
  EXPECT_FALSE(List("List2")->isVisible());
  EXPECT_FALSE(Button("Command2")->isVisible());
  EXPECT_TRUE(Button("Command1")->isVisible());
  Run("c.example");
  EXPECT_THAT(Names(), ElementsAre("c.example"));
}

TEST_F(Form1Test, ACopiedListingTableGivesItsDomainColumn) {
  form_.show();
  // As a browser copies a listing page: cells joined by tabs, a checkbox
  // column that copies as nothing on some rows, a count with a thousands
  // separator in a later column, and a title and a footer around it.
  Run("Deleted domains - page 1\n"
      "Domain\tBL\tDP\tABY\tDropped\tStatus\n"
      "bytesizeblog.net\t15\t6\t2017\t2024-05-11\tAvailable\n"
      "\tquietharbor.org\t1,482\t12\t2009\t2024-05-11\tAvailable\n"
      "greenmug.com\t3\t0\t2015\t2024-05-11\tAvailable\n"
      " \tlatelight.io\t7\t2\t2020\t2024-05-11\tAvailable\n"
      "Showing 1 to 4 of 4 domains\n");
  // The title, the header, the footer and the piece of "1,482" cut off at
  // its comma name no domain: they are page furniture, not names.
  EXPECT_THAT(Names(), ElementsAre("bytesizeblog.net", "quietharbor.org", "greenmug.com",
                                   "latelight.io"));
  EXPECT_THAT(engine_.Requests(), ElementsAreArray(Names()));
}

TEST_F(Form1Test, TabMovesOnFromThePasteBox) {
  form_.show();
  QApplication::setActiveWindow(&form_);
  Text1()->setFocus();
  Text1()->setPlainText("a.example");
  QTest::keyClick(Text1(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Button("Command1"));
  Text1()->setFocus();
  QTest::keyClick(Text1(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_NE(QApplication::focusWidget(), Text1());
  EXPECT_EQ(Text1()->toPlainText(), "a.example");
}

TEST_F(Form1Test, AfterARunTheKeyboardWorksOnTheFirstResultLine) {
  engine_.AnswerPage("a.example", "7");
  engine_.AnswerPage("b.example", "12");
  form_.show();
  QApplication::setActiveWindow(&form_);
  Run("b.example\na.example");
  QListView* list = List("List2");
  EXPECT_EQ(QApplication::focusWidget(), list);
  ASSERT_TRUE(list->currentIndex().isValid());
  EXPECT_TRUE(list->selectionModel()->isSelected(list->currentIndex()));
  EXPECT_EQ(list->currentIndex().row(), 0);
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "0007  a.example");
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_THAT(browser_.opened, ElementsAre(Address("b.example")));
}

// The keyboard goes where the eye can follow it.
TEST_F(Form1Test, TheKeyboardReachesOnlyWhatShows) {
  form_.show();
  QApplication::setActiveWindow(&form_);
  // Enter presses the focused button.
  Text1()->setPlainText("a.example");
  Button("Command1")->setFocus();
  QTest::keyClick(Button("Command1"), Qt::Key_Return);
  EXPECT_THAT(engine_.Requests(), ElementsAre("a.example"));
  // In the result face the covered paste box and start button take no focus.
  std::vector<std::string> cycle;
  QWidget* w = List("List2");
  for (int i = 0; i < 20; ++i, w = w->nextInFocusChain())
    if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
      cycle.push_back(w->objectName().toStdString());
  EXPECT_THAT(cycle, testing::Not(testing::Contains("Text1")));
  EXPECT_THAT(cycle, testing::Not(testing::Contains("Command1")));
  // Entering the list shows which line has the focus.
  List("List2")->selectionModel()->setCurrentIndex(QModelIndex(),
                                                   QItemSelectionModel::NoUpdate);
  Button("Command3")->setFocus();
  List("List2")->setFocus();
  EXPECT_EQ(List("List2")->currentIndex().row(), 0);
  // After the clear command the cursor is in the paste box.
  Button("Command2")->setFocus();
  QTest::keyClick(Button("Command2"), Qt::Key_Enter);
  EXPECT_FALSE(List("List2")->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), Text1());
}

TEST_F(Form1Test, TheClearButtonStopsARunAndSaysHowFarItGot) {
  engine_.SetDelay(std::chrono::milliseconds(150));
  form_.show();
  std::vector<std::string> texts;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout,
                   [&] { texts.push_back(Button("Command2")->text().toStdString()); });
  probe.start(50);
  QTimer::singleShot(400, &form_,
                     [&] { QTest::mouseClick(Button("Command2"), Qt::LeftButton); });
  Run("a.example\nb.example\nc.example\nd.example\ne.example\nf.example");
  probe.stop();
  EXPECT_THAT(texts, testing::Contains("Stop - 2 of 6"));
  EXPECT_EQ(Button("Command2")->text(), "Click here to clear");
  EXPECT_LT(engine_.Requests().size(), 6u);
  // Every name keeps a line; those not asked say so, to be asked again.
  ASSERT_EQ(LineCount(List("List2")), 6);
  EXPECT_EQ(LineTip(List("List2"), 5), "not looked up: stopped");
  EXPECT_TRUE(List("List2")->isVisible());  // stopped, not cleared
}

TEST_F(Form1Test, TheWindowGrowsAndLongLinesShowWhole) {
  form_.show();
  const QRect listAtStart = List("List2")->geometry();
  form_.resize(900, 600);
  EXPECT_EQ(Text1()->geometry(), QRect(0, 24, 305 + 900 - 306, 145 + 600 - 240));
  EXPECT_EQ(List("List2")->geometry().width(), listAtStart.width() + 900 - 306);
  // The hints sit whole below the paste box.
  EXPECT_EQ(Get<QLabel>("Label2")->geometry().bottom(), 236 + 600 - 240);
  EXPECT_GT(Get<QLabel>("Label1")->geometry().top(), Text1()->geometry().bottom());
  // Back at the described size every control is where it was.
  form_.resize(306, 172);
  EXPECT_EQ(List("List2")->geometry(), listAtStart);
  EXPECT_EQ(Get<QLabel>("Label1")->geometry(), QRect(8, 176, 281, 25));
  EXPECT_EQ(Get<QLabel>("Label2")->geometry(), QRect(8, 208, 279, 29));

  // A hint that needs more lines than its box (a font that renders wider
  // than it measured) gets them, whole, and the one below moves down.
  QFont big = Get<QLabel>("Label1")->font();
  big.setPixelSize(16);
  Get<QLabel>("Label1")->setFont(big);
  Get<QLabel>("Label2")->setFont(big);
  form_.resize(306, 267);
  for (const char* name : {"Label1", "Label2"}) {
    auto* l = Get<QLabel>(name);
    EXPECT_GE(l->height(), l->heightForWidth(l->width())) << name;
  }
  EXPECT_GT(Get<QLabel>("Label2")->geometry().top(),
            Get<QLabel>("Label1")->geometry().bottom());

  // A line too long for the list shows whole as its tooltip, above the
  // reason of a failed line; a short line shows only its reason.
  QListView* list = List("List2");
  list->show();
  LookupResult longName;
  longName.name = std::string(80, 'x') + ".example";
  longName.countText = kFailedCount;
  longName.failure = NotLookedUpFailure("stopped");
  LookupResult shortName = longName;
  shortName.name = "a.example";
  AddLine(list, longName);
  AddLine(list, shortName);
  const auto tipAt = [&](int row) {
    const QPoint at = LineRect(list, row).center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    return QToolTip::text().toStdString();
  };
  EXPECT_EQ(tipAt(1), "????  " + longName.name + "\nnot looked up: stopped");
  EXPECT_EQ(tipAt(0), "not looked up: stopped");
}

TEST_F(Form1Test, ResultOrderIsByCountAsANumberWhateverTheLocale) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::Swedish));
  engine_.AnswerPage("four.example", "9,999");
  engine_.AnswerPage("five.example", "10,000");
  engine_.AnswerPage("seven.example", "2,340,000");
  engine_.AnswerPage("Seven.example", "2,340,000");
  engine_.Answer("fail.example", {Kind::kRaw, "", 200, "no count here"});
  form_.show();
  Run("fail.example\nseven.example\nSeven.example\nfive.example\nfour.example");
  EXPECT_THAT(
      Lines(List("List2")),
      ElementsAre("9999  four.example", "10000  five.example", "2340000  Seven.example",
                  "2340000  seven.example", "????  fail.example"));
  EXPECT_EQ(LineTip(List("List2"), 4), "the page holds no result count");
  QLocale::setDefault(saved);
}

// The ink of one line of a picture of the list: where each cluster of dark
// columns starts and ends, clusters being apart by more than `gap` pixels.
std::vector<std::pair<int, int>> InkClusters(const QImage& image, const QRect& line,
                                             int gap) {
  std::vector<std::pair<int, int>> clusters;
  for (int x = line.left(); x <= line.right() && x < image.width(); ++x) {
    bool ink = false;
    for (int y = line.top(); y <= line.bottom() && !ink; ++y)
      ink = qGray(image.pixel(x, y)) < 128;
    if (!ink) continue;
    if (clusters.empty() || x - clusters.back().second > gap + 1)
      clusters.emplace_back(x, x);
    else
      clusters.back().second = x;
  }
  return clusters;
}

TEST_F(Form1Test, TheListReadsLikeATableWhileEveryLineStaysAsDescribed) {
  form_.resize(900, 600);
  form_.show();
  QListView* list = List("List2");
  list->show();
  const auto add = [&](const std::string& count, const std::string& name) {
    LookupResult result;
    result.name = name;
    result.countText = count;
    if (count == kFailedCount) {
      result.failure = NotLookedUpFailure("stopped");
    } else {
      result.count = std::stoull(count);
    }
    AddLine(list, result);
  };
  add("4340000000", "coffee.com");
  add("40", "Cafe.com");
  add(kFailedCount, "Zeta.example");
  add("40", "cab.com");
  add(kFailedCount, "alpha.example");
  // Fewest first; equal counts by name whatever the case. Each line's text,
  // which copying, saving and screen readers take, is the described line.
  const std::vector<std::string> lines = {"0040  cab.com", "0040  Cafe.com",
                                          "4340000000  coffee.com", "????  alpha.example",
                                          "????  Zeta.example"};
  EXPECT_EQ(Lines(list), lines);
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(face->childCount(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(face->child(i)->text(QAccessible::Name).toStdString(), lines[i]) << i;

  // As drawn: every count ends where the widest one does, and every name
  // starts in one column beside them.
  list->clearSelection();
  list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  form_.setFocus();
  QApplication::processEvents();  // the list lays its lines out later
  const QImage image = list->viewport()->grab().toImage();
  const int blank = list->fontMetrics().horizontalAdvance(' ');
  std::vector<std::vector<std::pair<int, int>>> ink;
  for (int i = 0; i < 5; ++i) {
    ink.push_back(InkClusters(image, LineRect(list, i), blank));
    ASSERT_EQ(ink.back().size(), 2u) << lines[i];  // the count, then the name
  }
  for (int i : {0, 1})  // counts that end in "0" as the widest does
    EXPECT_EQ(ink[i][0].second, ink[2][0].second) << lines[i];
  for (int i : {0, 1, 3, 4}) {
    EXPECT_NEAR(ink[i][1].first, ink[2][1].first, 1) << lines[i];
    EXPECT_GT(ink[i][0].first, ink[2][0].first) << lines[i];  // right-aligned
  }
  // The gap is the line's two blanks.
  EXPECT_GE(ink[2][1].first - ink[2][0].second, 2 * blank);
}

TEST_F(Form1Test, StartingWithNothingToLookUpSaysSoAndAsksNothing) {
  form_.show();
  MessageCatcher messages;
  // Blanks, commas and empty lines give no name.
  Run("  \n, ,\n\n");
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_EQ(messages.texts()[0], "Paste a list of domain names first.");
  EXPECT_TRUE(engine_.Requests().empty());
  EXPECT_FALSE(List("List2")->isVisible());  // still the input face
  EXPECT_TRUE(dir_.FileNames().empty());
}

struct DblClickCase {
  const char* name;
  std::string count;    // the line's count text
  std::string looksUp;  // the line's name; empty: the list is empty
  friend void PrintTo(const DblClickCase& c, std::ostream* os) { *os << c.name; }
};

class DblClickTest : public Form1Test,
                     public testing::WithParamInterface<DblClickCase> {};

TEST_P(DblClickTest, ViewsTheNameOfTheLine) {
  form_.show();
  QListView* list = List("List2");
  list->show();
  if (!GetParam().looksUp.empty()) {
    LookupResult shown;
    shown.name = GetParam().looksUp;
    shown.countText = GetParam().count;
    AddLine(list, shown);
  }
  QPoint where(20, 5);
  if (LineCount(list) > 0) {
    where = LineRect(list, 0).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);
  }
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, where);
  const std::string address = Address(GetParam().looksUp);
  EXPECT_THAT(browser_.opened, ElementsAre(address));
  EXPECT_THAT(browser_.downloaded, ElementsAre(address));
  EXPECT_THAT(engine_.Requests(), ElementsAre(GetParam().looksUp));
  // The view leaves the page it read in place, and changes no list.
  EXPECT_THAT(dir_.FileNames(), ElementsAre("google.html"));
  EXPECT_EQ(LineCount(list), GetParam().looksUp.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Lines, DblClickTest,
                         testing::Values(DblClickCase{"ResultLine", "7", "example.com"},
                                         // The name is the line's own, blanks and all: it
                                         // is never taken back out of the text shown.
                                         DblClickCase{"NameWithBlanks", "12345",
                                                      "Deleted  domains"},
                                         DblClickCase{"EmptyList", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Form1Test, QuestionButtonTogglesTheOuterHeight) {
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  const auto outerTwips = [&] { return form_.frameGeometry().height() * 15; };
  QTest::mouseClick(Button("Command4"), Qt::LeftButton);
  EXPECT_EQ(outerTwips(), 2985);
  QTest::mouseClick(Button("Command4"), Qt::LeftButton);
  EXPECT_NEAR(outerTwips(), 4000, 15);
  EXPECT_FALSE(Get<QLabel>("Label1")->visibleRegion().isEmpty());  // the hints show
  EXPECT_LE(Get<QLabel>("Label2")->geometry().bottom(), form_.height());  // whole
  QTest::mouseClick(Button("Command4"), Qt::LeftButton);
  EXPECT_EQ(outerTwips(), 2985);
  form_.resize(form_.width(), 300);  // the user resized it
  QTest::mouseClick(Button("Command4"), Qt::LeftButton);
  EXPECT_EQ(outerTwips(), 2985);
}

TEST_F(Form1Test, ListingSiteButtonOpensTheSite) {
  form_.show();
  QTest::mouseClick(Button("Command3"), Qt::LeftButton);
  EXPECT_THAT(browser_.opened, ElementsAre("http://www.expireddomains.net/"));
  EXPECT_TRUE(engine_.Requests().empty());
}

TEST_F(Form1Test, UnwritableWorkingFolderIsReportedAndNothingIsLookedUp) {
  // Even root cannot create files in a folder that no longer exists.
  const std::string gone = dir_.path() + "/gone";
  std::filesystem::create_directory(gone);
  std::filesystem::current_path(gone);
  std::filesystem::remove(gone);
  MessageCatcher messages;
  form_.show();
  Run("example.com\nexample.net");
  std::filesystem::current_path(dir_.path());
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_EQ(messages.unanswerable(), 0);
  EXPECT_THAT(messages.texts()[0], testing::StartsWith("Cannot write domains.dat in "));
  EXPECT_THAT(messages.texts()[0], testing::HasSubstr("No such file or directory"));
  EXPECT_TRUE(engine_.Requests().empty());
  EXPECT_TRUE(Names().empty());
  EXPECT_FALSE(List("List2")->isVisible());  // back to the input face
  EXPECT_EQ(Text1()->toPlainText(), "example.com\nexample.net");
  EXPECT_TRUE(dir_.FileNames().empty());
}

TEST_F(Form1Test, RunKeepsPaintingShowsProgressAndTakesNoInput) {
  engine_.SetDelay(std::chrono::milliseconds(150));
  form_.show();
  std::vector<std::string> captions;
  std::vector<int> linesSeen;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    captions.push_back(form_.windowTitle().toStdString());
    linesSeen.push_back(LineCount(List("List2")));
    // A second click on the covered start button lands in the middle of the
    // run: it must be ignored.
    QTest::mouseClick(Button("Command1"), Qt::LeftButton);
  });
  probe.start(100);
  Run("a.example\nb.example\nc.example");
  probe.stop();
  EXPECT_THAT(captions, testing::Contains("2 of 3 - Esc to stop - Google Brevantor"));
  EXPECT_THAT(linesSeen, testing::Contains(1));  // lines show as they come
  EXPECT_THAT(engine_.Requests(), ElementsAre("a.example", "b.example", "c.example"));
  EXPECT_EQ(LineCount(List("List2")), 3);
  EXPECT_EQ(form_.windowTitle(), "Google Brevantor");
}

TEST_F(Form1Test, ARunOfQuickLookupsStillRepaintsEveryFewFrames) {
  engine_.SetDelay(std::chrono::milliseconds(3));
  form_.show();
  QString names;
  for (int i = 0; i < 100; ++i) names += QString("n%1.example\n").arg(i);
  int ticks = 0;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
  probe.start(5);
  const auto start = std::chrono::steady_clock::now();
  Run(names);
  const auto took = std::chrono::steady_clock::now() - start;
  probe.stop();
  ASSERT_GT(took, std::chrono::milliseconds(300));
  // The event loop ran at least every 40 ms frame or so.
  EXPECT_GE(ticks, took / std::chrono::milliseconds(40) / 2);
  EXPECT_EQ(LineCount(List("List2")), 100);
}

TEST_F(Form1Test, ClosingDuringARunStopsItAndCleansUp) {
  engine_.Answer("stall.example", {Kind::kStall});
  form_.show();
  const auto start = std::chrono::steady_clock::now();
  QTimer::singleShot(300, &form_, [&] { form_.close(); });
  Run("a.example\nstall.example\nc.example");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_FALSE(form_.isVisible());
  EXPECT_THAT(engine_.Requests(), ElementsAre("a.example", "stall.example"));
  EXPECT_THAT(Lines(List("List2")), testing::SizeIs(3));
  EXPECT_TRUE(dir_.FileNames().empty());
  EXPECT_FALSE(form_.busy());
}

// Presses Escape, as the user would, on whatever has the focus.
void PressEscape(QWidget& window) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
  QTest::keyClick(target, Qt::Key_Escape);
}

TEST_F(Form1Test, EscapeStopsARunAndKeepsTheLinesFound) {
  engine_.Answer("stall.example", {Kind::kStall});
  engine_.AnswerPage("a.example", "7");
  form_.show();
  const auto start = std::chrono::steady_clock::now();
  QTimer::singleShot(300, &form_, [&] { PressEscape(form_); });
  Run("a.example\nstall.example\nc.example\nd.example");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  // The names not looked up keep a line that says so.
  EXPECT_THAT(Lines(List("List2")),
              ElementsAre("0007  a.example", "????  c.example", "????  d.example",
                          "????  stall.example"));
  for (int i = 1; i < 4; ++i)
    EXPECT_EQ(LineTip(List("List2"), i), "not looked up: stopped");
  EXPECT_THAT(engine_.Requests(), ElementsAre("a.example", "stall.example"));
  EXPECT_EQ(form_.windowTitle(), "Google Brevantor");
  EXPECT_TRUE(form_.isVisible());
  EXPECT_FALSE(form_.busy());
  EXPECT_TRUE(dir_.FileNames().empty());
  // The names stay: the next run asks for all of them again.
  Run("");
  EXPECT_EQ(LineCount(List("List2")), 4);
}

// An engine that asks for 30 s of quiet: the caption counts down, and both
// Escape and closing end the wait within a second.
class WaitTest : public Form1Test, public testing::WithParamInterface<bool> {};

TEST_P(WaitTest, TheWaitShowsInTheCaptionAndEndsOnStop) {
  const bool byClosing = GetParam();
  engine_.Answer("busy.example",
                 {Kind::kRaw, "", 429, "later", "", {{"Retry-After", "30"}}});
  form_.show();
  std::vector<std::string> captions;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout,
                   [&] { captions.push_back(form_.windowTitle().toStdString()); });
  probe.start(200);
  std::chrono::steady_clock::time_point asked;
  QTimer::singleShot(1500, &form_, [&] {
    asked = std::chrono::steady_clock::now();
    if (byClosing)
      form_.close();
    else
      PressEscape(form_);
  });
  Run("a.example\nbusy.example\nc.example");
  const auto stopped = std::chrono::steady_clock::now();
  probe.stop();
  EXPECT_LT(stopped - asked, std::chrono::seconds(1));
  EXPECT_THAT(captions,
              testing::Contains("2 of 3 - waiting 30 s for the engine - Esc to stop - "
                                "Google Brevantor"));
  EXPECT_THAT(captions,
              testing::Contains("2 of 3 - waiting 29 s for the engine - Esc to stop - "
                                "Google Brevantor"));
  EXPECT_THAT(engine_.Requests(), ElementsAre("a.example", "busy.example"));
  EXPECT_THAT(Lines(List("List2")), testing::SizeIs(3));
  EXPECT_TRUE(dir_.FileNames().empty());
  EXPECT_EQ(form_.isVisible(), !byClosing);
}

INSTANTIATE_TEST_SUITE_P(Stops, WaitTest, testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "Close" : "Escape");
                         });

TEST_F(Form1Test, AWallOfRefusalsStopsTheRunWithOneMessage) {
  for (const char* name : {"a.example", "b.example", "c.example", "d.example"})
    engine_.Answer(name, {Kind::kRaw, "", 200, "<p>Please turn on JavaScript</p>"});
  MessageCatcher messages;
  form_.show();
  Run("a.example\nb.example\nc.example\nd.example\ne.example");
  EXPECT_THAT(engine_.Requests(), ElementsAre("a.example", "b.example", "c.example"));
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_EQ(messages.unanswerable(), 0);
  EXPECT_THAT(messages.texts()[0], testing::HasSubstr("2 names were not looked up"));
  // What gets past the wall, in one sentence, and how to ask again then.
  EXPECT_THAT(messages.texts()[0],
              testing::HasSubstr("does not run. A keyed count service gets past this "
                                 "page: choose one with the Count source… button.\n\n"));
  EXPECT_THAT(messages.texts()[0],
              testing::EndsWith("F5 asks again for the names without a count."));
  ASSERT_EQ(LineCount(List("List2")), 5);
  EXPECT_EQ(LineTip(List("List2"), 4),
            "not looked up: the engine asked for JavaScript, which this program does "
            "not run");
  EXPECT_EQ(form_.windowTitle(), "Google Brevantor");
}

}  // namespace

namespace {

class CopyTest : public Form1Test {
 protected:
  void SetUp() override {
    engine_.AnswerPage("a.example", "7");
    engine_.AnswerPage("b.example", "12,000");
    engine_.Answer("c.example", {Kind::kRaw, "", 500, ""});
    form_.show();
    Run("b.example, c.example, a.example");
    QGuiApplication::clipboard()->clear();
  }
  QAction* Action(const char* name) { return List("List2")->findChild<QAction*>(name); }
  std::string Clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }
};

TEST_F(CopyTest, CtrlCCopiesTheSelectedLine) {
  QListView* list = List("List2");
  list->setFocus();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, LineRect(list, 1).center());
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), "12000  b.example");
}

TEST_F(CopyTest, ContextMenuCopiesOneLineOrAll) {
  QListView* list = List("List2");
  EXPECT_EQ(list->contextMenuPolicy(), Qt::ActionsContextMenu);
  ASSERT_NE(Action("copyLine"), nullptr);
  EXPECT_EQ(Action("copyLine")->text(), "Copy line");
  EXPECT_EQ(Action("copyAll")->text(), "Copy all lines");
  list->clearSelection();         // a run leaves its first line selected
  Action("copyLine")->trigger();  // nothing selected: nothing copied
  EXPECT_EQ(Clipboard(), "");
  SelectLine(list, 2);
  Action("copyLine")->trigger();
  EXPECT_EQ(Clipboard(), "????  c.example");
  Action("copyAll")->trigger();
  EXPECT_EQ(Clipboard(), "0007  a.example\n12000  b.example\n????  c.example\n");
}

}  // namespace

namespace {

// Beyond one sitting: asking again for what is missing, saving the list.
class MoreThanOneSittingTest : public Form1Test {};

TEST_F(MoreThanOneSittingTest, F5AfterAWallAsksOnlyForTheNamesWithoutACount) {
  const std::string log = dir_.path() + "/requests.log";
  engine_.SetRequestLog(log);
  engine_.AnswerPage("a.example", "7");
  for (const char* name : {"b.example", "c.example", "d.example"})
    engine_.AnswerInTurn(name, {{Kind::kRaw, "", 200, "<p>Please turn on JavaScript</p>"},
                                {Kind::kPage, "12"}});
  MessageCatcher messages;
  form_.show();
  Run("a.example\nb.example\nc.example\nd.example\ne.example\nf.example");
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_THAT(messages.texts()[0],
              testing::EndsWith("F5 asks again for the names without a count."));
  EXPECT_THAT(engine_.Requests(),
              ElementsAre("a.example", "b.example", "c.example", "d.example"));
  engine_.ClearRequests();
  QApplication::setActiveWindow(&form_);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
  // Only the lines without a count were asked for, in list order; the
  // counted line stays as it was.
  EXPECT_THAT(engine_.Requests(), ElementsAre("b.example", "c.example", "d.example",
                                              "e.example", "f.example"));
  EXPECT_EQ(
      ReadWholeFile(log),
      "a.example\nb.example\nc.example\nd.example\nb.example\nc.example\nd.example\n"
      "e.example\nf.example\n");
  EXPECT_EQ(LineCount(List("List2")), 6);
  EXPECT_EQ(LineText(List("List2"), 0), "0007  a.example");
  EXPECT_EQ(LineText(List("List2"), 1), "0012  b.example");
  for (int i = 0; i < 6; ++i) EXPECT_NE(LineText(List("List2"), i).left(4), "????") << i;
  EXPECT_TRUE(dir_.FileNames() == std::vector<std::string>{"requests.log"});
  // With every line counted, F5 says so and asks nothing.
  engine_.ClearRequests();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
  EXPECT_TRUE(engine_.Requests().empty());
  ASSERT_EQ(messages.texts().size(), 2u);
  EXPECT_THAT(messages.texts()[1], testing::HasSubstr("Every line has a count"));
}

TEST_F(MoreThanOneSittingTest, TheListIsSavedAsCsvThroughTheFileDialog) {
  engine_.AnswerPage("a.example", "7");
  engine_.Answer("=cmd.example", {Kind::kRaw, "", 500, ""});
  form_.show();
  Run("a.example, =cmd.example");
  const std::string path = dir_.path() + "/saved.csv";
  QTimer::singleShot(100, &form_, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_THAT(dialog->selectedFiles().value(0).toStdString(),
                testing::EndsWith(".csv"));
    // Typed in, as a user types a name.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(path));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  QApplication::setActiveWindow(&form_);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_THAT(ReadWholeFile(path),
              testing::MatchesRegex("name,count,reason,asked_at\r\n"
                                    "a\\.example,7,,[-0-9]{10}T[:0-9]{8}Z\r\n"
                                    "'=cmd\\.example,,the engine answered HTTP 500,"
                                    "[-0-9]{10}T[:0-9]{8}Z\r\n"));
  // A file that cannot be written says so, and the list stays.
  MessageCatcher messages;
  EXPECT_FALSE(form_.SaveResultsTo(dir_.path() + "/no/such/folder/x.csv"));
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_THAT(messages.texts()[0], testing::HasSubstr("no/such/folder/x.csv"));
  EXPECT_EQ(LineCount(List("List2")), 2);
}

TEST_F(MoreThanOneSittingTest, TheListsMenuOffersAskingAgainSavingAndTheSource) {
  std::vector<std::string> texts;
  for (QAction* action : List("List2")->actions())
    if (!action->isSeparator()) texts.push_back(action->text().toStdString());
  EXPECT_THAT(texts, ElementsAre("Copy line", "Copy all lines",
                                 "Look up the names without a count",
                                 "Ask again for the selected lines, ignoring kept counts",
                                 "Count history…", "Save results…", "Count source…"));
}

}  // namespace

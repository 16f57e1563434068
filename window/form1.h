#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "setup/source_setup.h"
#include "window/kept_link.h"
#include "window/run_driver.h"
#include "run/batch_run.h"
#include "run/name_list.h"
#include "lookup/result_count.h"

class ResultColumns;
class ResultModel;
class ResultOrder;
class SystemWebOperations;
class WebOperations;

class QHelpEvent;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;

class NameListModel;

// The program's only window. Two faces share one space: the input face (the
// paste box and the start button) and the result face (the sorted result list
// and the clear button, laid over the former). It shows; its run driver
// keeps it busy while a run or a view is under way.
class Form1 : public QWidget, private RunEvents {
  Q_OBJECT

 public:
  // The program's: asks the source `setup` chooses over the network.
  explicit Form1(SourceSetup setup, QWidget* parent = nullptr);
  // Asks the source `setup` chooses through `web`, with `settings`; `web`
  // must outlive the window. SourceSetup{engine} asks `engine`'s result page.
  Form1(SourceSetup setup, WebOperations& web, LookupSettings settings = {},
        QWidget* parent = nullptr);
  ~Form1() override;

  static constexpr char kCaption[] = "Google Brevantor";
  static constexpr char kListingSiteName[] = "ExpiredDomains.net";
  static constexpr char kListingSiteAddress[] = "http://www.expireddomains.net/";

  // True while a run or a double-click view is under way.
  bool busy() const { return driver_->busy(); }

  // Keeps every answer in the store at `path`, and uses its kept counts as
  // the settings say; without this call nothing is kept.
  void KeepCountsAt(std::string path);

  // Collects into the list the answers a queued count source's earlier
  // runs left waiting at the service, as a window does once it is shown;
  // nothing when the source is not queued or nothing waits.
  void CollectWaiting();

  // F5: asks again for the names whose line has no count.
  void LookUpAgain();
  // Ctrl+F5, and the list menu for the selected lines: asks again for the
  // lines whatever they hold, ignoring kept counts; each line is replaced in
  // place.
  void AskAgainRegardless(bool selectedOnly);
  // The list menu's "Count history…" for the current line's name.
  void ShowCountHistory();
  // Ctrl+S: the list as CSV, to a file the user picks, or to `path`; false,
  // with a message naming it, when it cannot be written.
  void SaveResults();
  bool SaveResultsTo(const std::string& path);
  // Ctrl+,: where the counts come from.
  void ShowCountSourceDialog();
  // Answers the question before a costly run with `answer` instead of a
  // message box, from now on; an empty one gives the message box back.
  // Tests set it before the action, as a seam, rather than press a key on
  // a timer.
  using GoAheadAnswer = std::function<bool(const std::string& question)>;
  void AnswerGoAheadWith(GoAheadAnswer answer) { goAheadAnswer_ = std::move(answer); }
  // The results of the list, in list order.
  std::vector<LookupResult> Results() const;

  // The event handlers.
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void Command4_Click();
  void List2_DblClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // RunEvents: what a run tells the window as it goes.
  bool GoAhead(const RunPlan& plan, AccountQuestion& account) override;
  void Progress(int current, int total) override;
  void LineAnswered(const LookupResult& line) override;
  bool StopRequested() override;
  void QueueProgress(const QueueState& state) override;
  // The list keeps every line as it comes.
  bool KeepsLines() const override { return true; }

  // Says in the window what a run that has ended has to say: its scratch
  // files' troubles, the wall it stopped at, and the caption's tally. False
  // when the window is to close now.
  bool ShowOutcome(const RunOutcome& outcome);

  std::string InputText();
  void ShowResultFace();
  void ShowInputFace();
  void ShowError(const std::string& message);
  void ShowWall(const Wall& wall);

 private:
  Form1(SourceSetup setup, WebOperations* web, LookupSettings settings, QWidget* parent);
  void Build();
  // Places the controls for the window's size.
  void LayOut();
  bool ShowLineToolTip(QHelpEvent* event);
  // The source the settings choose now; nothing, said to the user, when
  // they give none.
  std::optional<SourceMaker> SourceForRun();
  // After a drive: the Count source dialog, when a message of the drive's
  // offered it and the user chose it.
  void ShowCountSourceIfChosen();
  // Copy the selected result line as shown, or every line in list order,
  // each ended by a line end, to the clipboard.
  void CopySelectedLine();
  void CopyAllLines();
  // Asks again for the names of `lines` (rows of the result lines, in list
  // order), replacing each line in place.
  void AskAgainFor(const std::vector<int>& lines, bool ignoreKept);
  // The first line becomes current and selected, as when the list is entered
  // by keyboard or a run has filled it.
  void MakeFirstLineCurrent();
  // Prepares the kept counts for a run; false, said to the user, when the
  // settings cannot be used.
  bool PrepareKept(bool ignoreKept);
  // The caption after a run says how many names were kept, and how many
  // lines named no domain and were left out, if any.
  void ShowTally(const RunTally& tally, int leftOut = 0);

  // Where the lines of the run under way go: added to the list, or each in
  // place of an old line of its name; and whether the list is emptied first
  // when the run goes ahead.
  std::function<void(const LookupResult&)> lineSink_;
  bool clearOnGoAhead_ = false;
  GoAheadAnswer goAheadAnswer_;

  QPushButton* Command1;
  QPushButton* Command2;
  QPushButton* Command3;
  QPushButton* Command4;
  // The hidden names list is never shown: its names as one block of text
  // behind a list view hold a long paste far more cheaply than list items.
  QListView* List1;
  NameList runNames_;  // every run's names, until the list is cleared
  NameListModel* names_;
  QListView* List2;
  ResultModel* lines_;      // List2's lines, as they came
  ResultOrder* order_;      // what List2 shows: the lines in the list's order
  ResultColumns* columns_;  // draws List2's lines
  QPlainTextEdit* Text1;
  QLabel* Label1;
  QLabel* Label2;

  // The real operations, unless a caller passed its own.
  std::unique_ptr<SystemWebOperations> ownWeb_;
  WebOperations* web_ = nullptr;  // ownWeb_, or the caller's
  std::unique_ptr<RunDriver> driver_;
  SourceSetup setup_;
  std::unique_ptr<KeptLink> kept_;
  bool startHeightSet_ = false;
  bool placeRestored_ = false;  // the size and place of the last start
  bool countSourceChosen_ = false;
};

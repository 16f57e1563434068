#include "window/form1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include "run/pending_tasks.h"
#include "run/queued_run.h"
#include "setup/store_settings.h"
#include "window/count_history_dialog.h"
#include "window/count_source_dialog.h"
#include "window/name_list_model.h"
#include "window/paste_box.h"
#include "window/result_columns.h"
#include "window/result_model.h"
#include "window/result_order.h"
#include "window/source_words.h"
#include "window/source_try.h"
#include "window/twips_layout.h"
#include "window/window_place.h"
#include "results/csv_table.h"
#include "results/result_line.h"
#include "results/results_csv.h"
#include "lookup/page_source.h"
#include "lookup/search_address.h"
#include "web/open_url.h"
#include "web/web_operations.h"

namespace {

using twips::Px;

template <typename W>
W* Place(QWidget* parent, const char* name, QRect where) {
  auto* w = new W(parent);
  w->setObjectName(name);
  w->setGeometry(where);
  return w;
}

// How often, and how many times, to look for the window manager's frame.
constexpr std::chrono::milliseconds kFrameProbeInterval{25};
constexpr int kFrameProbeTries = 120;

}  // namespace

Form1::Form1(SourceSetup setup, QWidget* parent)
    : Form1(std::move(setup), nullptr, LookupSettings{}, parent) {}

Form1::Form1(SourceSetup setup, WebOperations& web, LookupSettings settings,
             QWidget* parent)
    : Form1(std::move(setup), &web, std::move(settings), parent) {}

Form1::Form1(SourceSetup setup, WebOperations* web, LookupSettings settings,
             QWidget* parent)
    : QWidget(parent),
      ownWeb_(web ? nullptr : std::make_unique<SystemWebOperations>()),
      setup_(std::move(setup)),
      kept_(std::make_unique<KeptLink>(std::string(), nullptr)) {
  Build();
  // A first start opens at the described size; later ones as the window
  // was left.
  placeRestored_ = RestoreWindowPlace(*this, setup_.settingsFile);
  web_ = web ? web : ownWeb_.get();
  driver_ =
      std::make_unique<RunDriver>(*this, kCaption, *Command2, *web_, std::move(settings));
  driver_->KeepScrolling(*List2);
  // A keyring that waits for the user to unlock it says so in the window.
  if (setup_.keys) setup_.keys->ShowWaitsIn(driver_.get());
  // The browser's opener ends after the hand-off, on a thread of its own:
  // its failure is said on the window's thread, if the window is still there.
  web_->OnOpenFailed([this](const std::string& target, const std::string& why) {
    QMetaObject::invokeMethod(
        this, [this, target, why] { driver_->ShowBrowserFailure(target, why); },
        Qt::QueuedConnection);
  });
}

void Form1::Build() {
  setObjectName("Form1");
  setWindowTitle(kCaption);
  resize(Px(twips::kClientWidth), Px(twips::kClientHeight));

  // Created from the bottom of the stacking order to the top: a later sibling
  // lies above an earlier one.
  Label1 = Place<QLabel>(this, "Label1", twips::Rect(120, 2640, 4215, 375));
  Label1->setText(QString("Copy and paste a page of domains from ") + kListingSiteName +
                  " or enter your own list");
  Label2 = Place<QLabel>(this, "Label2", twips::Rect(120, 3120, 4185, 435));
  // How counts are found, and where another source is chosen: the one thing
  // that helps when the engine's page gives none.
  Label2->setText(
      "double click the domain list to view in Google; counts come from Google's page "
      "or a service set in Count source… (Ctrl+,)");
  for (QLabel* label : {Label1, Label2}) {
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
  }

  Text1 = Place<PasteBox>(this, "Text1", twips::Rect(0, 360, 4575, 2175));
  Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // In a one-box form Tab moves on; a pasted tab still arrives.
  Text1->setTabChangesFocus(true);
  // The paste box's own menu, with the count source below it.
  Text1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Text1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    std::unique_ptr<QMenu> menu(Text1->createStandardContextMenu(at));
    menu->addSeparator();
    menu->addAction(findChild<QAction*>("countSource"));
    menu->exec(Text1->mapToGlobal(at));
  });
  // Ctrl+Enter starts a run from where the list was just pasted.
  auto* start = new QAction("Start", Text1);
  start->setObjectName("startFromPaste");
  start->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  start->setShortcutContext(Qt::WidgetShortcut);
  Text1->addAction(start);
  connect(start, &QAction::triggered, this, &Form1::Command1_Click);

  Command1 = Place<QPushButton>(this, "Command1", twips::Rect(55, 0, 2415, 315));
  Command1->setText("Enter domain list and click here");

  List1 = Place<QListView>(this, "List1", twips::Rect(120, 3600, 4215, 255));
  names_ = new NameListModel(runNames_, List1);
  List1->setModel(names_);
  List1->hide();

  List2 = Place<QListView>(this, "List2", twips::Rect(0, 360, 4575, 2205));
  lines_ = new ResultModel(List2);
  order_ = new ResultOrder(*lines_, List2);
  List2->setModel(order_);
  List2->setSelectionMode(QAbstractItemView::ExtendedSelection);
  List2->setUniformItemSizes(true);
  columns_ = new ResultColumns(*List2);
  List2->hide();
  List2->viewport()->installEventFilter(this);
  List2->installEventFilter(this);
  // The results are worth keeping: copy one line or all of them.
  auto* copyLine = new QAction("Copy line", List2);
  copyLine->setObjectName("copyLine");
  copyLine->setShortcut(QKeySequence::Copy);
  copyLine->setShortcutContext(Qt::WidgetShortcut);
  auto* copyAll = new QAction("Copy all lines", List2);
  copyAll->setObjectName("copyAll");
  List2->addAction(copyLine);
  List2->addAction(copyAll);
  List2->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(copyLine, &QAction::triggered, this, &Form1::CopySelectedLine);
  connect(copyAll, &QAction::triggered, this, &Form1::CopyAllLines);
  // Beyond one sitting: ask again for what is missing, keep the results.
  // These keys work anywhere in the window.
  const auto windowAction = [this](const char* name, const char* text, QKeySequence key) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    return action;
  };
  QAction* again =
      windowAction("lookUpAgain", "Look up the names without a count", Qt::Key_F5);
  QAction* againAll =
      windowAction("askAgainAll", "Ask again for every line, ignoring kept counts",
                   QKeySequence("Ctrl+F5"));
  auto* againSelected =
      new QAction("Ask again for the selected lines, ignoring kept counts", List2);
  againSelected->setObjectName("askAgainSelected");
  auto* history = new QAction("Count history…", List2);
  history->setObjectName("countHistory");
  QAction* save = windowAction("saveResults", "Save results…", QKeySequence::Save);
  QAction* source = windowAction("countSource", "Count source…", QKeySequence("Ctrl+,"));
  auto* separator = new QAction(List2);
  separator->setSeparator(true);
  List2->addAction(separator);
  for (QAction* a : {again, againSelected, history, save, source}) List2->addAction(a);
  connect(again, &QAction::triggered, this, &Form1::LookUpAgain);
  connect(againAll, &QAction::triggered, this, [this] { AskAgainRegardless(false); });
  connect(againSelected, &QAction::triggered, this, [this] { AskAgainRegardless(true); });
  connect(history, &QAction::triggered, this, &Form1::ShowCountHistory);
  connect(save, &QAction::triggered, this, &Form1::SaveResults);
  connect(source, &QAction::triggered, this, &Form1::ShowCountSourceDialog);

  Command2 = Place<QPushButton>(this, "Command2", twips::Rect(55, 0, 2415, 315));
  Command2->setText("Click here to clear");
  Command2->hide();

  Command3 = Place<QPushButton>(this, "Command3", twips::Rect(2560, 0, 1695, 315));
  Command3->setText(kListingSiteName);

  Command4 = Place<QPushButton>(this, "Command4", twips::Rect(4320, 0, 255, 315));
  Command4->setText("?");

  for (QPushButton* b : {Command1, Command2, Command3, Command4}) {
    b->setAutoDefault(false);
    b->installEventFilter(this);  // Enter presses the focused button
  }
  twips::FitFonts(*this, {Command1, Command2, Command3, Command4}, Command4,
                  {Label1, Label2});

  // Keyboard focus cycle, starting at the paste box.
  setTabOrder(Text1, Command1);
  setTabOrder(Command1, List1);
  setTabOrder(List1, List2);
  setTabOrder(List2, Command2);
  setTabOrder(Command2, Command3);
  setTabOrder(Command3, Command4);
  Text1->setFocus();

  connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
  connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
}

Form1::~Form1() {
  web_->OnOpenFailed({});
  if (setup_.keys) setup_.keys->ShowWaitsIn(nullptr);
}

void Form1::Command1_Click() {
  if (driver_->busy()) return;
  // Nothing to look up: said before any source or key is asked for.
  if (runNames_.empty() && !PasteHoldsNames(InputText())) {
    ShowError("Paste a list of domain names first.");
    Text1->setFocus();
    return;
  }
  // A source that cannot be used is said before anything is asked.
  const std::optional<SourceMaker> source = SourceForRun();
  if (!source) return;
  if (!PrepareKept(false)) return;
  ShowResultFace();
  // The last results stay until the run goes ahead: a run the user declines
  // leaves them as they were.
  lineSink_ = [this](const LookupResult& line) { lines_->Add(line); };
  clearOnGoAhead_ = true;
  RunOutcome outcome;
  driver_->Drive(*source, [&](const ResultCountLookup& lookup, FileService& files) {
    outcome = RunBatch(InputText(), runNames_, lookup, files, kept_->kept(), *this);
  });
  names_->Refresh();
  if (outcome.end == RunOutcome::End::kNoList || outcome.end == RunOutcome::End::kDeclined)
    ShowInputFace();
  if (!ShowOutcome(outcome)) return;
  ShowCountSourceIfChosen();
  // The start button is covered now: hand the focus to what shows, so the
  // arrow keys, Enter and Ctrl+C work on the results at once.
  if (List2->isVisible()) {
    List2->setFocus();
    MakeFirstLineCurrent();
  }
}

void Form1::CollectWaiting() {
  if (driver_->busy()) return;
  // A setting or a store that cannot be used is said by the next run: a
  // window that only looks for waiting answers says nothing of it.
  std::string problem;
  const std::optional<KeptSetup> settings = ReadKeptSetup(setup_, &problem);
  if (!settings || settings->source.kind != "queued" || !settings->store.enabled) return;
  if (!kept_->Prepare(setup_, false, &problem)) return;
  KeptCounts* kept = kept_->kept();
  PendingTasks* pending = kept ? kept->Pending() : nullptr;
  if (!pending) return;
  std::vector<std::string> waiting;
  for (PendingTask& task : pending->Waiting()) waiting.push_back(std::move(task.name));
  if (waiting.empty()) return;
  const std::optional<SourceMaker> source = SourceForRun();
  if (!source) return;
  // The collected lines are the list's, as a run's are: a run after them
  // lists them with its own names.
  runNames_.Append(waiting);
  names_->Refresh();
  ShowResultFace();
  lineSink_ = [this](const LookupResult& line) { lines_->Add(line); };
  RunOutcome outcome;
  driver_->Drive(*source, [&](const ResultCountLookup& lookup, FileService&) {
    QueuedRunOptions options;
    options.post = false;
    outcome = LookUpQueued(runNames_, lookup, *pending, kept, *this, options);
  });
  if (!ShowOutcome(outcome)) return;
  if (List2->isVisible()) {
    List2->setFocus();
    MakeFirstLineCurrent();
  }
}

void Form1::MakeFirstLineCurrent() {
  if (order_->rowCount() == 0) return;
  List2->selectionModel()->setCurrentIndex(order_->index(0, 0),
                                           QItemSelectionModel::SelectCurrent);
}

bool Form1::ShowOutcome(const RunOutcome& outcome) {
  lines_->Flush();  // the last lines of the run are in the list at once
  lineSink_ = nullptr;
  clearOnGoAhead_ = false;
  if (driver_->closeAfterDrive()) {
    close();
    return false;
  }
  for (const std::string& problem : outcome.fileProblems) ShowError(problem);
  if (outcome.wall) ShowWall(*outcome.wall);
  ShowTally(outcome.tally, outcome.leftOut);
  return true;
}

void Form1::Command2_Click() {
  // While a run is under way the button reads "Stop - 3 of 30".
  if (driver_->busy()) {
    driver_->Stop();
    return;
  }
  runNames_.Clear();
  names_->Refresh();
  lines_->Clear();
  Text1->setPlainText(QString());
  ShowInputFace();
  Text1->setFocus();  // ready for the next paste
}

void Form1::Command3_Click() { driver_->OpenInBrowser(kListingSiteAddress); }

void Form1::Command4_Click() {
  const int outer = frameGeometry().height() * twips::kPerPixel;
  resize(width(), twips::ClientHeightForOuter(*this, twips::ToggledOuterHeight(outer)));
}

void Form1::List2_DblClick() {
  if (driver_->busy()) return;
  const QModelIndex current = List2->currentIndex();
  const std::string name =
      current.isValid() && List2->selectionModel()->isSelected(current)
          ? order_->Line(current.row()).name()
          : std::string();
  const std::optional<SourceMaker> source = SourceForRun();
  if (!source) return;
  if (!PrepareKept(false)) return;
  driver_->Drive(*source, [&](const ResultCountLookup& lookup, FileService&) {
    // The user reads the browser; the count is only kept.
    LookupResult result = lookup.Look("y", name);
    result.askedAt =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    if (KeptCounts* kept = kept_->kept(); kept && !driver_->stopRequested())
      kept->Keep(result);
  });
  if (driver_->closeAfterDrive()) close();
}

std::vector<LookupResult> Form1::Results() const {
  std::vector<LookupResult> results;
  results.reserve(static_cast<std::size_t>(order_->rowCount()));
  for (int row = 0; row < order_->rowCount(); ++row)
    results.push_back(order_->Result(row));
  return results;
}

void Form1::LookUpAgain() {
  if (driver_->busy() || !List2->isVisible()) return;
  std::vector<int> lines;
  for (int row = 0; row < order_->rowCount(); ++row)
    if (!order_->Line(row).counted()) lines.push_back(order_->LinesRow(row));
  if (lines.empty()) {
    ShowError("Every line has a count: there is nothing to ask again.");
    return;
  }
  AskAgainFor(lines, false);
}

void Form1::AskAgainRegardless(bool selectedOnly) {
  if (driver_->busy() || !List2->isVisible()) return;
  std::vector<int> lines;
  const QItemSelectionModel& selection = *List2->selectionModel();
  for (int row = 0; row < order_->rowCount(); ++row)
    if (!selectedOnly || selection.isSelected(order_->index(row, 0)))
      lines.push_back(order_->LinesRow(row));
  if (lines.empty()) {
    ShowError(selectedOnly ? "No line is selected: there is nothing to ask again."
                           : "The list is empty: there is nothing to ask again.");
    return;
  }
  AskAgainFor(lines, true);
}

void Form1::AskAgainFor(const std::vector<int>& lines, bool ignoreKept) {
  // The names in list order; each new line takes the place of its old one.
  // The rows stay where they are while the drive lasts: nothing else adds
  // or removes a line then.
  std::vector<std::string> names;
  // Answers may arrive out of order when several are in flight: each one
  // replaces an old line of its own name.
  std::unordered_map<std::string, std::vector<int>> old;
  for (int row : lines) {
    const std::string& name = lines_->Line(row).name();
    names.push_back(name);
    old[name].push_back(row);
  }
  const std::optional<SourceMaker> source = SourceForRun();
  if (!source) return;
  if (!PrepareKept(ignoreKept)) return;
  const auto replace = [&](const LookupResult& result) {
    std::vector<int>& rows = old[result.name];
    if (rows.empty()) {
      lines_->Add(result);
      return;
    }
    // In the old line's row, the new line is what the old one was:
    // selected, current, or not; the list moves it to its place.
    lines_->Replace(rows.back(), result);
    rows.pop_back();
  };
  lineSink_ = replace;
  RunOutcome outcome;
  driver_->Drive(*source, [&](const ResultCountLookup& lookup, FileService&) {
    outcome = ::LookUpAgain(names, lookup, kept_->kept(), *this);
  });
  if (!ShowOutcome(outcome)) return;
  ShowCountSourceIfChosen();
}

std::optional<SourceMaker> Form1::SourceForRun() {
  SourceProblem problem;
  std::optional<SourceMaker> source = ChosenSource(setup_, &problem);
  if (source) return source;
  // A missing key or an unusable setting is mended in the dialog: it is
  // offered beside OK, as a wall that a key gets past offers it.
  if (setup_.settingsFile.isEmpty() || !setup_.keys) {
    ShowError(WindowWords(problem));
  } else if (driver_->ShowMessage(WindowWords(problem), "Count source…",
                                  "countSourceButton")) {
    ShowCountSourceDialog();
  }
  return source;
}

void Form1::ShowCountSourceIfChosen() {
  if (std::exchange(countSourceChosen_, false)) ShowCountSourceDialog();
}

void Form1::KeepCountsAt(std::string path) {
  kept_ = std::make_unique<KeptLink>(
      std::move(path), [this](const std::string& message) { ShowError(message); });
}

bool Form1::PrepareKept(bool ignoreKept) {
  std::string problem;
  if (kept_->Prepare(setup_, ignoreKept, &problem)) return true;
  ShowError(problem);
  return false;
}

bool Form1::GoAhead(const RunPlan& plan, AccountQuestion& account) {
  if (kept_->ConfirmQuestion(plan)) {
    RunPlan shown = plan;
    shown.searchesLeft = account.SearchesLeft();
    shown.balance = account.Balance();
    // A stop while the account was asked leaves nothing to confirm: the run
    // goes on to end as stopped.
    const std::string question = *kept_->ConfirmQuestion(shown);
    if (!driver_->stopRequested() &&
        !(goAheadAnswer_ ? goAheadAnswer_(question) : driver_->Ask(question)))
      return false;
  }
  if (std::exchange(clearOnGoAhead_, false)) {
    lines_->Clear();
    // The paste is the run's names now, and its box stays covered until
    // Back empties it: a long paste's document (hundreds of bytes a line)
    // is not held through the run beside them.
    Text1->clear();
  }
  return true;
}

void Form1::Progress(int current, int total) { driver_->ShowProgress(current, total); }

void Form1::LineAnswered(const LookupResult& line) {
  if (lineSink_) lineSink_(line);
}

bool Form1::StopRequested() { return driver_->stopRequested(); }

void Form1::QueueProgress(const QueueState& state) { driver_->ShowQueue(QueueText(state)); }

void Form1::ShowTally(const RunTally& tally, int leftOut) {
  std::string text = TallyText(tally);
  if (const std::string left = LeftOutText(leftOut); !left.empty())
    text += (text.empty() ? "" : "; ") + left;
  if (!text.empty()) setWindowTitle(QString::fromStdString(text) + " - " + kCaption);
}

void Form1::ShowCountHistory() {
  if (driver_->busy()) return;
  const QModelIndex current = List2->currentIndex();
  if (!current.isValid()) return;
  CountStore* store = kept_->StoreFor(setup_);
  if (!store) {
    ShowError("Counts are not kept: there is no history.");
    return;
  }
  const std::string name = order_->Line(current.row()).name();
  // The team's answers beside this computer's, when counts are shared.
  CountHistoryDialog dialog(name, HistoryOf(store, name, kept_->ServerFor(setup_)),
                            kept_->MonthSpend(setup_), this);
  dialog.exec();
}

void Form1::SaveResults() {
  if (driver_->busy()) return;
  // Proposed in the user's documents, never in the scratch folder the
  // program works in.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!QFileInfo(folder).isDir())
    folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
  const QString proposed =
      folder + "/results-" + QDate::currentDate().toString(Qt::ISODate) + ".csv";
  const QString path =
      QFileDialog::getSaveFileName(this, "Save results", proposed, "CSV files (*.csv)",
                                   nullptr, QFileDialog::DontUseNativeDialog);
  if (!path.isEmpty()) SaveResultsTo(path.toStdString());
}

bool Form1::SaveResultsTo(const std::string& path) {
  std::string why;
  if (WriteFileWhole(path, ResultsCsv(Results()), &why)) return true;
  ShowError("Cannot save the results to " + path + ":\n" + why + ".");
  return false;
}

void Form1::ShowCountSourceDialog() {
  if (driver_->busy() || setup_.settingsFile.isEmpty() || !setup_.keys) return;
  CountSourceDialog dialog(
      setup_.settingsFile, *setup_.keys,
      [this](const SourceChoice& choice, const std::string& key) {
        std::string words;
        driver_->Drive(MakerFor(choice, key, setup_.pageEngine),
                       [&words](const ResultCountLookup& lookup, FileService&) {
                         words = TryWords(lookup);
                       });
        return words;
      },
      this);
  dialog.exec();
}

void Form1::CopySelectedLine() {
  const QModelIndexList selected = List2->selectionModel()->selectedIndexes();
  if (!selected.isEmpty())
    QGuiApplication::clipboard()->setText(
        QString::fromStdString(order_->Line(selected.first().row()).line()));
}

void Form1::CopyAllLines() {
  std::string all;
  for (int row = 0; row < order_->rowCount(); ++row)
    all += order_->Line(row).line() + '\n';
  QGuiApplication::clipboard()->setText(QString::fromStdString(all));
}

void Form1::closeEvent(QCloseEvent* event) {
  if (driver_->DeferClose()) {
    event->ignore();
    return;
  }
  KeepWindowPlace(*this, setup_.settingsFile);
  event->accept();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == List2->viewport() && event->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    List2_DblClick();
  if (watched == List2->viewport() && event->type() == QEvent::ToolTip)
    return ShowLineToolTip(static_cast<QHelpEvent*>(event));
  // Enter on a focused button presses it, as Space does.
  if (auto* button = qobject_cast<QPushButton*>(watched);
      button && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      button->click();
      return true;
    }
  }
  // The line that has the focus shows it: entering the list without a
  // current line makes the first one current. Not by the mouse: a click on
  // a line makes that line current, and one on the scroll bar (which hands
  // the focus to the list) must not throw the list back to its top.
  if (watched == List2 && event->type() == QEvent::FocusIn &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason &&
      !List2->currentIndex().isValid())
    MakeFirstLineCurrent();
  // Enter on a result line does what a double-click does.
  if (watched == List2 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      List2_DblClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (startHeightSet_ || placeRestored_) return;
  startHeightSet_ = true;
  // The window opens at its client height; the "?" button works on the
  // outer height, which only the window manager's frame completes. It
  // arrives a little after the window is shown, if at all (none without a
  // window manager): set the short outer height once it is known, so that
  // the first press shows the hints.
  auto* probe = new QTimer(this);
  probe->setInterval(kFrameProbeInterval);
  connect(probe, &QTimer::timeout, this, [this, probe, tries = 0]() mutable {
    const int frame = frameGeometry().height() - height();
    if (frame > 0) resize(width(), Px(twips::kShortOuterHeight) - frame);
    if (frame > 0 || ++tries >= kFrameProbeTries) probe->deleteLater();
  });
  probe->start();
}

bool Form1::ShowLineToolTip(QHelpEvent* event) {
  const QModelIndex line = List2->indexAt(event->pos());
  if (!line.isValid()) return false;
  // A line cut short by the list's width shows whole in its tooltip, above
  // the reason of a failed line.
  QString tip = line.data(Qt::ToolTipRole).toString();
  const QRect room = List2->visualRect(line);
  const int shown = std::min(room.right() + 1, List2->viewport()->width()) - room.left();
  if (columns_->LineWidth(line) > shown) {
    const QString text = line.data(Qt::DisplayRole).toString();
    tip = tip.isEmpty() ? text : text + "\n" + tip;
  }
  if (tip.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(event->globalPos(), tip, List2->viewport(), room);
  }
  return true;
}

void Form1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void Form1::LayOut() {
  // At the described sizes every control keeps its place; room beyond them
  // goes to the paste box and the result list, and the hints stay below.
  const twips::Growth grow = twips::GrowthOf(size());
  const auto place = [&](QWidget* w, QRect r, bool wider, bool taller, bool down) {
    if (wider) r.setWidth(r.width() + grow.dx);
    if (taller) r.setHeight(r.height() + grow.dy);
    if (down) r.translate(0, grow.dy);
    w->setGeometry(r);
  };
  place(Text1, twips::Rect(0, 360, 4575, 2175), true, true, false);
  place(List2, twips::Rect(0, 360, 4575, 2205), true, true, false);
  place(Label1, twips::Rect(120, 2640, 4215, 375), true, false, true);
  place(Label2, twips::Rect(120, 3120, 4185, 435), true, false, true);
  // A hint whose text needs more lines than its box holds (a font that
  // renders wider than it measured, at a scale factor of 2 for one) gets
  // them, and the one below moves down: the hints always show whole.
  QLabel* above = nullptr;
  for (QLabel* label : {Label1, Label2}) {
    QRect r = label->geometry();
    if (above) r.moveTop(std::max(r.top(), above->geometry().bottom() + 1));
    r.setHeight(std::max(r.height(), label->heightForWidth(r.width())));
    label->setGeometry(r);
    above = label;
  }
  place(List1, twips::Rect(120, 3600, 4215, 255), false, false, true);
}

std::string Form1::InputText() { return Text1->toPlainText().toStdString(); }

void Form1::ShowResultFace() {
  List2->show();
  Command2->show();
  // The covered paste box and start button take no focus: it could not be
  // seen on them.
  Text1->setFocusPolicy(Qt::NoFocus);
  Command1->setFocusPolicy(Qt::NoFocus);
}

void Form1::ShowInputFace() {
  List2->hide();
  Command2->hide();
  Text1->setFocusPolicy(Qt::StrongFocus);
  Command1->setFocusPolicy(Qt::StrongFocus);
}

void Form1::ShowError(const std::string& message) { driver_->ShowMessage(message); }

void Form1::ShowWall(const Wall& wall) {
  const std::string message = WallMessage(wall, kWindowWallWords);
  // The dialog can open only where the settings are kept, and only once the
  // run has ended.
  if (!CountSourceHelps(wall) || setup_.settingsFile.isEmpty() || !setup_.keys) {
    ShowError(message);
    return;
  }
  if (driver_->ShowMessage(message, "Count source…", "countSourceButton"))
    countSourceChosen_ = true;
}

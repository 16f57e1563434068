#include "app/form1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyle>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <functional>

#include "app/input_blocker.h"
#include "app/responsive_web.h"
#include "app/result_item.h"
#include "batch/result_line.h"
#include "lookup/search_address.h"
#include "web/open_url.h"
#include "web/web_operations.h"

namespace {

// The window's measures are given in twips, 15 to a pixel at 96 dots per inch.
constexpr int kTwipsPerPixel = 15;
int Px(int twips) {
  return static_cast<int>(std::lround(twips / double(kTwipsPerPixel)));
}
QRect Twips(int left, int top, int width, int height) {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}

constexpr int kLargestFontPixels = 12;
constexpr int kSmallestFontPixels = 8;

constexpr int kClientWidth = 4590;
constexpr int kClientHeight = 2580;
// Outer heights the "?" button toggles between: about the starting height,
// which hides the hint labels, and a taller one that shows them.
constexpr int kShortOuterHeight = 2985;
constexpr int kTallOuterHeight = 4000;
// How often, and how many times, to look for the window manager's frame.
constexpr std::chrono::milliseconds kFrameProbeInterval{25};
constexpr int kFrameProbeTries = 120;

template <typename W>
W* Place(QWidget* parent, const char* name, QRect where) {
  auto* w = new W(parent);
  w->setObjectName(name);
  w->setGeometry(where);
  return w;
}

}  // namespace

// Marks the window busy for a run or a view: the user's input is held back
// (but Escape stops), the pointer shows busy, and downloads and waits keep
// the window painting. The lookup it offers goes through them. Everything is
// undone when the scope ends.
class Form1::BusyScope {
 public:
  explicit BusyScope(Form1& form)
      : form_(form),
        web_(
            *form.web_, [&form](const std::string& why) { form.ShowBrowserError(why); },
            [&form](int seconds) {
              form.waitSeconds_ = seconds;
              form.ShowCaption();
            }),
        lookup_(form.engine_, web_, form.settings_),
        blocker_([&form] { form.Stop(); }) {
    form_.busy_ = this;
    form_.stopRequested_ = false;
    QApplication::setOverrideCursor(Qt::BusyCursor);
  }
  ~BusyScope() {
    QApplication::restoreOverrideCursor();
    web_.Resume();
    form_.busy_ = nullptr;
  }

  const ResultCountLookup& lookup() const { return lookup_; }
  void Stop() { web_.Stop(); }

  // Lets the user answer a message in the middle of a run.
  void Pause(bool paused) {
    blocker_.setPaused(paused);
    if (paused)
      QApplication::restoreOverrideCursor();
    else
      QApplication::setOverrideCursor(Qt::BusyCursor);
  }

 private:
  Form1& form_;
  ResponsiveWeb web_;
  ResultCountLookup lookup_;
  InputBlocker blocker_;
};

Form1::Form1(QWidget* parent)
    : QWidget(parent),
      ownWeb_(std::make_unique<SystemWebOperations>()),
      web_(ownWeb_.get()),
      engine_(kGoogleEngine) {
  Build();
}

Form1::Form1(std::string engine, WebOperations& web, LookupSettings settings,
             QWidget* parent)
    : QWidget(parent),
      web_(&web),
      engine_(std::move(engine)),
      settings_(std::move(settings)) {
  Build();
}

void Form1::Build() {
  setObjectName("Form1");
  setWindowTitle(kCaption);
  resize(Px(kClientWidth), Px(kClientHeight));

  // Created from the bottom of the stacking order to the top: a later sibling
  // lies above an earlier one.
  Label1 = Place<QLabel>(this, "Label1", Twips(120, 2640, 4215, 375));
  Label1->setText(QString("Copy and paste a page of domaind from ") + kListingSiteName +
                  " or enter your own list");
  Label2 = Place<QLabel>(this, "Label2", Twips(120, 3120, 4185, 435));
  Label2->setText(
      "double click the domain list to view in Google, Hold the shift key down as you "
      "click to open into a new window");
  for (QLabel* label : {Label1, Label2}) {
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
  }

  Text1 = Place<QPlainTextEdit>(this, "Text1", Twips(0, 360, 4575, 2175));
  Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // In a one-box form Tab moves on; a pasted tab still arrives.
  Text1->setTabChangesFocus(true);

  Command1 = Place<QPushButton>(this, "Command1", Twips(55, 0, 2415, 315));
  Command1->setText("Enter domain list and click here");

  List1 = Place<QListView>(this, "List1", Twips(120, 3600, 4215, 255));
  names_ = new QStringListModel(List1);
  List1->setModel(names_);
  List1->hide();

  List2 = Place<QListWidget>(this, "List2", Twips(0, 360, 4575, 2205));
  List2->setSortingEnabled(true);
  List2->setUniformItemSizes(true);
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

  Command2 = Place<QPushButton>(this, "Command2", Twips(55, 0, 2415, 315));
  Command2->setText("Click here to clear");
  Command2->hide();

  Command3 = Place<QPushButton>(this, "Command3", Twips(2560, 0, 1695, 315));
  Command3->setText(kListingSiteName);

  Command4 = Place<QPushButton>(this, "Command4", Twips(4320, 0, 255, 315));
  Command4->setText("?");

  for (QPushButton* b : {Command1, Command2, Command3, Command4})
    b->setAutoDefault(false);
  FitFonts();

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

Form1::~Form1() = default;

// The measures come from a small, narrow dialog font. Desktop fonts differ in
// width, so take the largest size at which every caption and hint still shows
// whole in its control.
void Form1::FitFonts() {
  const auto largestFitting =
      [this](const std::function<bool(const QFontMetrics&)>& fits) {
        QFont f = font();
        for (int px = kLargestFontPixels; px > kSmallestFontPixels; --px) {
          f.setPixelSize(px);
          if (fits(QFontMetrics(f))) return f;
        }
        f.setPixelSize(kSmallestFontPixels);
        return f;
      };
  const int buttonMargin = style()->pixelMetric(QStyle::PM_ButtonMargin) +
                           2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  const QFont buttonFont = largestFitting([&](const QFontMetrics& fm) {
    for (QPushButton* b : {Command1, Command2, Command3, Command4})
      if (fm.horizontalAdvance(b->text()) + (b == Command4 ? 0 : buttonMargin) >
          b->width())
        return false;
    return true;
  });
  setFont(buttonFont);
  const QFont labelFont = largestFitting([&](const QFontMetrics& fm) {
    for (QLabel* l : {Label1, Label2})
      if (fm.boundingRect(QRect(0, 0, l->width(), 10000),
                          Qt::AlignCenter | Qt::TextWordWrap, l->text())
              .height() > l->height())
        return false;
    return true;
  });
  Label1->setFont(labelFont);
  Label2->setFont(labelFont);
}

void Form1::Command1_Click() {
  if (busy_) return;
  {
    BusyScope busy(*this);
    RunBatch(*this, busy.lookup());
  }
  current_ = total_ = waitSeconds_ = 0;
  ShowCaption();
  if (closeAfterRun_) {
    close();
    return;
  }
  // The start button is covered now: hand the focus to what shows, so the
  // arrow keys, Enter and Ctrl+C work on the results at once.
  if (List2->isVisible()) {
    List2->setFocus();
    if (List2->count() > 0) List2->setCurrentRow(0);
  }
}

void Form1::Command2_Click() {
  names_->setStringList({});
  List2->clear();
  Text1->setPlainText(QString());
  ShowInputFace();
}

void Form1::Command3_Click() {
  std::string err;
  if (!web_->OpenUrl(kListingSiteAddress, kShowDefault, 0, &err)) ShowBrowserError(err);
}

void Form1::ShowBrowserError(const std::string& why) {
  ShowError("Cannot open the browser:\n" + why + ".");
}

void Form1::Command4_Click() {
  // Outer height: the client area plus title bar and borders, in twips.
  const int frame = frameGeometry().height() - height();
  const int outer = frameGeometry().height() * kTwipsPerPixel;
  const int wanted = outer != kShortOuterHeight ? kShortOuterHeight : kTallOuterHeight;
  resize(width(), Px(wanted) - frame);
}

void Form1::List2_DblClick() {
  if (busy_) return;
  QListWidgetItem* selected = List2->currentItem();
  const std::string name =
      NameOfResultLine(selected && selected->isSelected() ? selected->text().toStdString()
                                                          : std::string());
  std::string count;
  {
    BusyScope busy(*this);
    busy.lookup().GetResultCount("y", name, count);
  }
  if (closeAfterRun_) close();
}

void Form1::CopySelectedLine() {
  const QList<QListWidgetItem*> selected = List2->selectedItems();
  if (!selected.isEmpty())
    QGuiApplication::clipboard()->setText(selected.first()->text());
}

void Form1::CopyAllLines() {
  QString all;
  for (int i = 0; i < List2->count(); ++i) all += List2->item(i)->text() + '\n';
  QGuiApplication::clipboard()->setText(all);
}

void Form1::closeEvent(QCloseEvent* event) {
  if (!busy_) {
    event->accept();
    return;
  }
  // Stop the run at once, let the handler clean up, then close.
  closeAfterRun_ = true;
  Stop();
  event->ignore();
}

void Form1::Stop() {
  stopRequested_ = true;
  if (busy_) busy_->Stop();
}

void Form1::ShowCaption() {
  if (total_ == 0) {
    setWindowTitle(kCaption);
    return;
  }
  // Progress first: a narrow window's title bar cuts the end off.
  QString caption = QString("%1 of %2 - ").arg(current_).arg(total_);
  if (waitSeconds_ > 0)
    caption += QString("waiting %1 s for the engine - ").arg(waitSeconds_);
  setWindowTitle(caption + "Esc to stop - " + kCaption);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == List2->viewport() && event->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    List2_DblClick();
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
  if (startHeightSet_) return;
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
    if (frame > 0) resize(width(), Px(kShortOuterHeight) - frame);
    if (frame > 0 || ++tries >= kFrameProbeTries) probe->deleteLater();
  });
  probe->start();
}

std::string Form1::InputText() { return Text1->toPlainText().toStdString(); }

void Form1::ShowResultFace() {
  List2->show();
  Command2->show();
}

void Form1::ShowInputFace() {
  List2->hide();
  Command2->hide();
}

void Form1::AppendNames(const std::vector<std::string>& names) {
  QStringList all = names_->stringList();
  all.reserve(all.size() + static_cast<qsizetype>(names.size()));
  for (const std::string& name : names) all.append(QString::fromStdString(name));
  names_->setStringList(all);
}

int Form1::NameCount() { return names_->rowCount(); }

std::string Form1::NameAt(int index) {
  return names_->stringList().at(index).toStdString();
}

void Form1::ClearResults() { List2->clear(); }

void Form1::AddResult(const std::string& line, const std::string& whyFailed) {
  List2->addItem(new ResultItem(line, whyFailed));
}

void Form1::ShowProgress(int current, int total) {
  current_ = current;
  total_ = total;
  ShowCaption();
}

bool Form1::StopRequested() { return stopRequested_; }

void Form1::ShowError(const std::string& message) {
  if (busy_) busy_->Pause(true);
  QMessageBox::warning(this, kCaption, QString::fromStdString(message));
  if (busy_) busy_->Pause(false);
}

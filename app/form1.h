#pragma once

#include <QWidget>
#include <memory>

#include "batch/batch_run.h"

class QLabel;
class QListView;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStringListModel;

// The program's only window. Two faces share one space: the input face (the
// paste box and the start button) and the result face (the sorted result list
// and the clear button, laid over the former).
class Form1 : public QWidget, public BatchView {
  Q_OBJECT

 public:
  explicit Form1(QWidget* parent = nullptr);
  ~Form1() override;

  static constexpr char kCaption[] = "Google Brevantor";
  static constexpr char kListingSiteName[] = "ExpiredDomains.net";
  static constexpr char kListingSiteAddress[] = "http://www.expireddomains.net/";

  // True while a run or a double-click view is under way.
  bool busy() const { return busy_ != nullptr; }

  // The event handlers.
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void Command4_Click();
  void List2_DblClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  // BatchView: the run works on these controls.
  std::string InputText() override;
  void ShowResultFace() override;
  void ShowInputFace() override;
  void AppendNames(const std::vector<std::string>& names) override;
  int NameCount() override;
  std::string NameAt(int index) override;
  void ClearResults() override;
  void AddResult(const std::string& line, const std::string& whyFailed) override;
  void ShowProgress(int current, int total) override;
  bool StopRequested() override;
  void ShowError(const std::string& message) override;

 private:
  // Copy the selected result line as shown, or every line in list order,
  // each ended by a line end, to the clipboard.
  void CopySelectedLine();
  void CopyAllLines();

  class BusyScope;
  void FitFonts();
  void ShowBrowserError(const std::string& why);

  QPushButton* Command1;
  QPushButton* Command2;
  QPushButton* Command3;
  QPushButton* Command4;
  // The hidden names list is never shown: a plain list of strings behind a
  // list view holds a long paste far more cheaply than list items.
  QListView* List1;
  QStringListModel* names_;
  QListWidget* List2;
  QPlainTextEdit* Text1;
  QLabel* Label1;
  QLabel* Label2;

  BusyScope* busy_ = nullptr;  // set while a run or a view is under way
  bool stopRequested_ = false;
  bool closeAfterRun_ = false;
};

#pragma once

#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "lookup/count_source.h"
#include "lookup/result_count.h"
#include "setup/api_key_store.h"
#include "web/waiting.h"

class FileService;
class QAbstractScrollArea;
class QPushButton;
class QWidget;
class WebOperations;

// Drives what keeps the window busy (a run, a double-click view): the
// user's input is held back but Escape stops, the pointer shows busy,
// downloads and waits keep the window painting, the caption shows the
// progress and counts a wait down, a message can still be answered, and a
// close request stops the work and closes afterwards. Each drive gets an
// open-file table, a count source and a lookup of its own.
//
// A wait on the keyring (which may be waiting for the user to unlock it)
// keeps the window busy the same way: the caption and the stop button say
// "waiting for the keyring", and Escape or the button ends the wait.
class RunDriver : public KeyringWaitView {
 public:
  using SourceMaker = ::SourceMaker;

  // `window` shows the caption `caption` and the messages; `stopButton`
  // reads "Stop - 3 of 30" while busy, stops when clicked, and gets its own
  // text back afterwards; `web` must outlive the driver.
  RunDriver(QWidget& window, QString caption, QPushButton& stopButton, WebOperations& web,
            LookupSettings settings);
  ~RunDriver() override;
  RunDriver(const RunDriver&) = delete;
  RunDriver& operator=(const RunDriver&) = delete;

  bool busy() const { return busy_ != nullptr || keyringHold_ != nullptr; }

  // KeyringWaitView.
  void KeyringWaitStarts() override;
  void KeyringWaitEnds() override;
  bool KeyringWaitStopped() override { return stopRequested_; }

  // While busy, `list` can still be scrolled (wheel, scroll bars) to read
  // what has arrived so far; it must outlive the driver.
  void KeepScrolling(QAbstractScrollArea& list) { scrollable_ = &list; }

  // Runs `work` with the window busy, on a source made by `makeSource`;
  // returns when it ends. Does nothing while busy already.
  void Drive(const SourceMaker& makeSource,
             const std::function<void(const ResultCountLookup&, FileService&)>& work);

  // Stops the work under way: the download or wait in progress ends at
  // once, and stopRequested() tells the work to add nothing more.
  void Stop();
  bool stopRequested() const { return stopRequested_; }

  // Shows "3 of 30 - ..." in the caption from now on until the drive ends:
  // at most once a frame, as a run of kept counts lists thousands of lines
  // a frame, and the last progress always.
  void ShowProgress(int current, int total);
  // Shows where a queued run's tasks stand ("posted 1,000, ready 340, about
  // 4 minutes left") in the caption from now on until the drive ends, in
  // place of the countdown between two questions about what is ready.
  void ShowQueue(const std::string& text);

  // A warning the user can answer, in the middle of a drive or not.
  void ShowMessage(const std::string& message);
  // The same with a button `choice` beside OK, which the box names
  // `choiceName`; true when the user chose it. OK stays the default, for
  // Enter and Escape.
  bool ShowMessage(const std::string& message, const QString& choice,
                   const QString& choiceName);
  // A yes-or-no question, in the middle of a drive or not; true for yes.
  bool Ask(const std::string& question);

  // For a close request: true when a drive is under way, which is then
  // stopped, and the window closes once it has ended (see closeAfterDrive).
  bool DeferClose();
  bool closeAfterDrive() const { return closeAfterDrive_; }

  // Opens `address` in the browser, with a message when that fails.
  void OpenInBrowser(const std::string& address);
  // The message that says `address` could not be shown in the browser.
  void ShowBrowserFailure(const std::string& address, const std::string& why);

 private:
  class Busy;
  class KeyringHold;
  void ShowCaption();

  QWidget& window_;
  QString caption_;
  QPushButton& stopButton_;
  QString stopButtonText_;  // its own text, while it reads "Stop"
  QAbstractScrollArea* scrollable_ = nullptr;
  WebOperations& web_;
  LookupSettings settings_;
  Busy* busy_ = nullptr;
  std::unique_ptr<KeyringHold> keyringHold_;  // while the keyring is waited on
  bool waitingForKeyring_ = false;
  bool stopRequested_ = false;
  bool closeAfterDrive_ = false;
  int current_ = 0, total_ = 0;  // the progress, for the caption
  // When the caption last showed it, and the progress it has yet to show.
  std::chrono::steady_clock::time_point captionShown_{};
  QTimer captionDue_;
  QString queueText_;            // a queued run's tasks, empty for others
  int waitSeconds_ = 0;          // seconds left of a wait for the source, 0 if none
  WaitCause waitCause_ = WaitCause::kPause;  // and what it waits for
};

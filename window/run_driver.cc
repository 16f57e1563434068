#include "window/run_driver.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "window/input_blocker.h"
#include "window/responsive_web.h"
#include "run/wait_text.h"
#include "textfiles/file_service.h"
#include "web/web_operations.h"

namespace {

// How often the progress may change the caption: about a frame.
constexpr std::chrono::milliseconds kCaptionFrame{16};

// The browser as a drive's views see it: an address that cannot be shown is
// said to the user, as the listing site's button says it, since the lookup
// that asked goes on for its count and keeps the reason to itself.
class SayingBrowser : public Browser {
 public:
  SayingBrowser(Browser& inner, RunDriver& driver) : inner_(inner), driver_(driver) {}
  bool OpenUrl(const std::string& target, std::string* err) override {
    std::string reason;
    const bool ok = inner_.OpenUrl(target, &reason);
    if (!ok) driver_.ShowBrowserFailure(target, reason);
    if (err) *err = reason;
    return ok;
  }

 private:
  Browser& inner_;
  RunDriver& driver_;
};

}  // namespace

// What one drive holds; everything is undone when it ends.
class RunDriver::Busy {
 public:
  Busy(RunDriver& driver, const SourceMaker& makeSource)
      : driver_(driver),
        web_(driver.web_,
             [&driver](int seconds, WaitCause cause) {
               driver.waitSeconds_ = seconds;
               driver.waitCause_ = cause;
               driver.ShowCaption();
             }),
        browser_(driver.web_, driver),
        source_(makeSource(files_)),
        lookup_(*source_, web_, web_, browser_, driver.settings_),
        blocker_([&driver] { driver.Stop(); }) {
    driver_.busy_ = this;
    driver_.stopRequested_ = false;
    blocker_.setPassThrough(&driver.stopButton_);
    blocker_.setScrollable(driver.scrollable_);
    driver_.stopButtonText_ = driver.stopButton_.text();
    QApplication::setOverrideCursor(Qt::BusyCursor);
  }
  ~Busy() {
    QApplication::restoreOverrideCursor();
    web_.Resume();
    driver_.stopButton_.setText(driver_.stopButtonText_);
    driver_.busy_ = nullptr;
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

  const ResultCountLookup& lookup() const { return lookup_; }
  std::string ServiceHost() const { return source_->ServiceHost(); }
  FileService& files() { return files_; }
  void Stop() { web_.Stop(); }

  // Lets the user answer a message in the middle of a drive.
  void Pause(bool paused) {
    blocker_.setPaused(paused);
    if (paused)
      QApplication::restoreOverrideCursor();
    else
      QApplication::setOverrideCursor(Qt::BusyCursor);
  }

 private:
  RunDriver& driver_;
  FileService files_;
  ResponsiveWeb web_;
  SayingBrowser browser_;
  std::unique_ptr<CountSource> source_;
  ResultCountLookup lookup_;
  InputBlocker blocker_;
};

// What a wait on the keyring holds when no drive is under way: the same
// guard on the user's input, with the stop button shown over whatever it
// covers, reading what is waited for.
class RunDriver::KeyringHold {
 public:
  explicit KeyringHold(RunDriver& driver)
      : driver_(driver),
        blocker_([&driver] { driver.Stop(); }),
        buttonWasHidden_(driver.stopButton_.isHidden()),
        buttonText_(driver.stopButton_.text()) {
    driver_.stopRequested_ = false;
    blocker_.setPassThrough(&driver.stopButton_);
    driver_.stopButton_.show();
    QApplication::setOverrideCursor(Qt::BusyCursor);
  }
  ~KeyringHold() {
    QApplication::restoreOverrideCursor();
    driver_.stopButton_.setText(buttonText_);
    if (buttonWasHidden_) driver_.stopButton_.hide();
  }
  KeyringHold(const KeyringHold&) = delete;
  KeyringHold& operator=(const KeyringHold&) = delete;

 private:
  RunDriver& driver_;
  InputBlocker blocker_;
  bool buttonWasHidden_;
  QString buttonText_;
};

RunDriver::RunDriver(QWidget& window, QString caption, QPushButton& stopButton,
                     WebOperations& web, LookupSettings settings)
    : window_(window),
      caption_(std::move(caption)),
      stopButton_(stopButton),
      web_(web),
      settings_(std::move(settings)) {
  captionDue_.setSingleShot(true);
  captionDue_.setInterval(kCaptionFrame);
  QObject::connect(&captionDue_, &QTimer::timeout, &window_, [this] { ShowCaption(); });
}

RunDriver::~RunDriver() = default;

void RunDriver::Drive(
    const SourceMaker& makeSource,
    const std::function<void(const ResultCountLookup&, FileService&)>& work) {
  if (busy_) return;
  {
    Busy busy(*this, makeSource);
    ShowCaption();
    work(busy.lookup(), busy.files());
  }
  current_ = total_ = waitSeconds_ = 0;
  queueText_.clear();
  ShowCaption();
}

void RunDriver::KeyringWaitStarts() {
  if (!busy_ && !keyringHold_) keyringHold_ = std::make_unique<KeyringHold>(*this);
  waitingForKeyring_ = true;
  ShowCaption();
}

void RunDriver::KeyringWaitEnds() {
  waitingForKeyring_ = false;
  keyringHold_.reset();
  ShowCaption();
}

void RunDriver::Stop() {
  stopRequested_ = true;
  if (busy_) busy_->Stop();
}

void RunDriver::ShowProgress(int current, int total) {
  current_ = current;
  total_ = total;
  if (current == total || std::chrono::steady_clock::now() - captionShown_ >= kCaptionFrame)
    ShowCaption();
  else if (!captionDue_.isActive())
    captionDue_.start();
}

void RunDriver::ShowQueue(const std::string& text) {
  queueText_ = QString::fromStdString(text);
  ShowProgress(current_, total_);
}

void RunDriver::ShowCaption() {
  captionShown_ = std::chrono::steady_clock::now();
  captionDue_.stop();
  // The title bar of a narrow window cuts its end off, so the stop button
  // says the same where it can always be read.
  if (busy()) {
    QString stop = "Stop";
    if (waitingForKeyring_)
      stop += " - waiting for the keyring";
    else if (waitSeconds_ > 0)
      stop += " - waiting " + QString::fromStdString(WaitDuration(waitSeconds_));
    else if (total_ > 0)
      stop += QString(" - %1 of %2").arg(current_).arg(total_);
    stopButton_.setText(stop);
  }
  if (waitingForKeyring_) {
    // It may be waiting for the user to unlock it, in a window of its own.
    window_.setWindowTitle("waiting for the keyring - Esc to stop - " + caption_);
    return;
  }
  if (total_ == 0) {
    window_.setWindowTitle(caption_);
    return;
  }
  // Progress first: a narrow window's title bar cuts the end off.
  QString caption = QString("%1 of %2 - ").arg(current_).arg(total_);
  if (!queueText_.isEmpty())
    caption += queueText_ + " - ";
  else if (waitSeconds_ > 0)
    caption += QString::fromStdString(
                   WaitText(waitSeconds_, waitCause_, busy_ ? busy_->ServiceHost() : "")) +
               " - ";
  window_.setWindowTitle(caption + "Esc to stop - " + caption_);
}

void RunDriver::ShowMessage(const std::string& message) {
  if (busy_) busy_->Pause(true);
  QMessageBox::warning(&window_, caption_, QString::fromStdString(message));
  if (busy_) busy_->Pause(false);
}

bool RunDriver::ShowMessage(const std::string& message, const QString& choice,
                            const QString& choiceName) {
  QMessageBox box(QMessageBox::Warning, caption_, QString::fromStdString(message),
                  QMessageBox::Ok, &window_);
  QPushButton* chosen = box.addButton(choice, QMessageBox::ActionRole);
  chosen->setObjectName(choiceName);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  if (busy_) busy_->Pause(true);
  box.exec();
  if (busy_) busy_->Pause(false);
  return box.clickedButton() == chosen;
}

bool RunDriver::Ask(const std::string& question) {
  if (busy_) busy_->Pause(true);
  const auto answer = QMessageBox::question(&window_, caption_,
                                            QString::fromStdString(question),
                                            QMessageBox::Yes | QMessageBox::No,
                                            QMessageBox::No);
  if (busy_) busy_->Pause(false);
  return answer == QMessageBox::Yes;
}

bool RunDriver::DeferClose() {
  // A wait on the keyring ends at once, and the window closes.
  if (keyringHold_) Stop();
  if (!busy_) return false;
  // Stop at once, let the work clean up, then close.
  closeAfterDrive_ = true;
  Stop();
  return true;
}

void RunDriver::OpenInBrowser(const std::string& address) {
  std::string err;
  if (!web_.OpenUrl(address, &err)) ShowBrowserFailure(address, err);
}

void RunDriver::ShowBrowserFailure(const std::string& address, const std::string& why) {
  ShowMessage("Cannot open " + address + " in the browser:\n" + why + ".");
}

#include "terminal/console_view.h"

namespace {

// `text` cut to at most `width` bytes (no cut when 0), never inside a UTF-8
// character.
std::string FitTo(std::string text, int width) {
  if (width <= 0 || text.size() <= static_cast<std::size_t>(width)) return text;
  std::size_t end = static_cast<std::size_t>(width);
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// Back to the start of the line, and everything on it cleared.
constexpr char kClearLine[] = "\r\033[K";

// The count source and its key are set in the window, or the key in the
// environment; a run from a terminal asks every name of its list again.
const WallWords kTerminalWallWords = {
    "A keyed count service gets past this page: choose one in the window's Count "
    "source… dialog.",
    "Set the key in the window's Count source… or BREVANTOR_API_KEY.",
    "Wait until the service's quota renews (or raise it).",
    "--batch again asks every name.",
};

}  // namespace

ConsoleView::ConsoleView(std::string inputText, std::FILE* messages, bool showProgress,
                         int columns)
    : inputText_(std::move(inputText)),
      messages_(messages),
      showProgress_(showProgress),
      columns_(columns) {}

void ConsoleView::AppendNames(const std::vector<std::string>& names) {
  names_.insert(names_.end(), names.begin(), names.end());
}

void ConsoleView::ShowProgress(int current, int total) {
  current_ = current;
  total_ = total;
  const std::size_t index = static_cast<std::size_t>(current - 1);
  WriteProgress(std::to_string(current) + " of " + std::to_string(total) + " - " +
                (index < names_.size() ? names_[index] : std::string()));
}

void ConsoleView::ShowWait(int secondsLeft) {
  if (total_ == 0) return;
  if (secondsLeft == 0) {
    ShowProgress(current_, total_);
    return;
  }
  WriteProgress(std::to_string(current_) + " of " + std::to_string(total_) +
                " - waiting " + std::to_string(secondsLeft) + " s for the engine");
}

void ConsoleView::WriteProgress(const std::string& text) {
  if (!showProgress_) return;
  // One column spare: a line that fills the last one leaves the cursor in a
  // state terminals disagree on.
  std::fprintf(messages_, "%s%s", kClearLine, FitTo(text, columns_ - 1).c_str());
  std::fflush(messages_);
  progressShown_ = true;
}

void ConsoleView::EndProgress() {
  if (!progressShown_) return;
  std::fputs(kClearLine, messages_);
  std::fflush(messages_);
  progressShown_ = false;
}

void ConsoleView::ShowWall(const Wall& wall) {
  wall_ = wall;
  ShowError(WallMessage(wall, kTerminalWallWords));
}

void ConsoleView::ShowError(const std::string& message) {
  EndProgress();
  std::fprintf(messages_, "brevantor: %s\n", message.c_str());
  std::fflush(messages_);
}

bool ConsoleView::ShowsPlan(const RunPlan& plan) {
  return showProgress_ && !AboveLimit(plan);
}

bool ConsoleView::GoAhead(const RunPlan& plan) {
  if (AboveLimit(plan)) {
    ShowError("this run would ask " + Thousands(plan.questions) +
              " questions, more than --max-questions " + Thousands(*mostQuestions_) +
              " allows, so nothing was asked.");
    return false;
  }
  if (showProgress_) {
    EndProgress();
    std::fprintf(messages_, "%s\n", AskingLine(plan).c_str());
    std::fflush(messages_);
  }
  return true;
}

#include "terminal/console_events.h"

#include <algorithm>

#include "lookup/lookup_result.h"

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
    "Set the key in BREVANTOR_API_KEY, or keep it in a desktop keyring through the "
    "window's Count source….",
    "Wait until the service's quota renews (or raise it).",
    "--batch again asks every name.",
};

}  // namespace

std::string TerminalWallMessage(const Wall& wall) {
  return WallMessage(wall, kTerminalWallWords);
}

ConsoleEvents::ConsoleEvents(const NameList& names, std::FILE* messages, bool showProgress,
                             int columns)
    : names_(names), messages_(messages), showProgress_(showProgress), columns_(columns) {}

void ConsoleEvents::Progress(int current, int total) {
  // "3 of 30" counts the questions the asking line named when there was
  // one; a kept count is no question and goes by without a step.
  // The name is the run's next line's, which is the one waited for.
  const std::size_t index = static_cast<std::size_t>(current - 1);
  if (questions_) {
    current = std::min(answered_ + 1, *questions_);
    total = *questions_;
  }
  current_ = current;
  total_ = total;
  if (total == 0) return;
  if (queue_) {
    WriteProgress(QueueText(*queue_));
    return;
  }
  WriteProgress(std::to_string(current) + " of " + std::to_string(total) + " - " +
                (index < names_.size() ? std::string(names_.At(index)) : std::string()));
}

void ConsoleEvents::QueueProgress(const QueueState& state) {
  queue_ = state;
  if (total_ > 0) WriteProgress(QueueText(state));
}

void ConsoleEvents::LineAnswered(const LookupResult& line) {
  if (!line.kept && line.askedAt) ++answered_;
}

void ConsoleEvents::ShowWait(int secondsLeft, const std::string& words) {
  if (total_ == 0) return;
  if (secondsLeft == 0) {
    Progress(current_, total_);
    return;
  }
  WriteProgress((queue_ ? QueueText(*queue_) : std::to_string(current_) + " of " +
                                                  std::to_string(total_)) +
                " - " + words);
}

void ConsoleEvents::WriteProgress(const std::string& text) {
  if (!showProgress_) return;
  // One column spare: a line that fills the last one leaves the cursor in a
  // state terminals disagree on.
  std::fprintf(messages_, "%s%s", kClearLine, FitTo(text, columns_ - 1).c_str());
  std::fflush(messages_);
  progressShown_ = true;
}

void ConsoleEvents::EndProgress() {
  if (!progressShown_) return;
  std::fputs(kClearLine, messages_);
  std::fflush(messages_);
  progressShown_ = false;
}

void ConsoleEvents::Say(const std::string& message) {
  EndProgress();
  std::fprintf(messages_, "brevantor: %s\n", message.c_str());
  std::fflush(messages_);
}

bool ConsoleEvents::GoAhead(const RunPlan& plan, AccountQuestion& account) {
  questions_ = plan.questions;
  if (mostQuestions_ && plan.questions > *mostQuestions_) {
    Say("this run would ask " + Thousands(plan.questions) +
        " questions, more than --max-questions " + Thousands(*mostQuestions_) +
        " allows, so nothing was asked.");
    return false;
  }
  // The plan is said for a person watching: only then is the account asked.
  if (showProgress_) {
    RunPlan shown = plan;
    shown.searchesLeft = account.SearchesLeft();
    shown.balance = account.Balance();
    EndProgress();
    std::fprintf(messages_, "%s\n", AskingLine(shown).c_str());
    std::fflush(messages_);
  }
  return true;
}

#pragma once

#include <optional>
#include <string>
#include <vector>

// What the program was asked to do on its command line.
//
//   brevantor                      the window
//   brevantor --batch [FILE]       look up the names in FILE ("-" or none:
//                                  standard input) without a window
//   brevantor --batch --csv [FILE] the same, results as CSV
//   brevantor --batch [--max-age DAYS] [--no-store] [--max-questions N] [FILE]
//                                  the same, kept counts as asked
//   brevantor --history NAME...    the kept answers of each NAME
//   brevantor --help | --version
//
// The rule: the command line is the window's, handed to Qt untouched, unless
// it holds one of the program's own options (--batch, --csv, --help,
// --version, --max-age, --no-store, --max-questions, --history). An option
// that takes a value takes the next argument, or the text after "=". Qt takes options of its own when the window starts (-platform,
// -style, -display, -geometry, -reverse, ... each also with two dashes), the
// values some of them take may look like anything, and Qt passes over what it
// does not know; so in window mode nothing is checked, and a mistyped option
// such as "--bach" opens the window. Once an own option is present the whole
// line is read strictly: every argument must be one of the own options, at
// most one FILE, and "--" ends the options (the next argument is FILE even
// when it starts with "-"). Qt's options are not taken then, as no window
// starts. Anything else is a usage error. --help goes before --version, and
// both before --batch, when the line is otherwise right.
struct CommandLine {
  enum class Mode { kWindow, kBatch, kHistory, kHelp, kVersion, kUsageError };
  Mode mode = Mode::kWindow;
  std::string file;   // kBatch: the list to read; "-" for standard input
  bool csv = false;   // kBatch: results as CSV rather than result lines
  // kBatch: a kept count older than this many days is asked again (0: every
  // name is asked); none: as the settings say.
  std::optional<int> maxAge;
  bool noStore = false;  // kBatch: the store is neither read nor written
  // kBatch: a run that would ask more questions than this is refused.
  std::optional<long long> maxQuestions;
  std::vector<std::string> names;  // kHistory: the names whose answers to show
  std::string error;               // kUsageError: one line naming what is wrong
};

// Reads the arguments the program was started with, without argv[0].
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text --help prints: what the program does without a window, its
// options, where results, progress and errors go, and the exit statuses.
std::string UsageText(const std::string& programName);

#pragma once

#include <functional>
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
//   brevantor --batch --no-wait [FILE]
//                                  with a queued source: post, and leave the
//                                  answers waiting at the service
//   brevantor --collect [--no-wait] [--csv]
//                                  collect the answers waiting at a queued
//                                  service (--no-wait: only those ready now)
//   brevantor --history NAME...    the kept answers of each NAME
//   brevantor --store-status       where counts are kept, and whether shared
//   brevantor --help | --version
//
// The rule: without one of the program's own options (--batch, --csv,
// --help, --version, --max-age, --no-store, --max-questions, --history,
// --store-status, --no-wait, --collect; an
// option that takes a value takes the next argument, or the text after "=")
// the command line is the window's, and may hold only
// Qt's own options for a window (-platform, -style, -display, -geometry,
// -reverse, ... each also with two dashes, and those that take a value with
// it as the next argument or after "="); they are handed to Qt untouched.
// Anything else there (a mistyped "--bacth", a FILE) is a usage error: Qt
// would pass over it in silence. Once an own option is present the whole line
// is read strictly: every argument must be one of the own options, at most
// one FILE, and "--" ends the options (the next argument is FILE even when it
// starts with "-"). Qt's options are not taken then, as no window starts.
// Anything else is a usage error. --help goes before --version, and both
// before --batch, when the line is otherwise right.
struct CommandLine {
  enum class Mode {
    kWindow,
    kBatch,
    kCollect,
    kHistory,
    kStoreStatus,
    kHelp,
    kVersion,
    kUsageError
  };
  Mode mode = Mode::kWindow;
  std::string file;           // kBatch: the list to read; "-" for standard input
  bool csv = false;           // kBatch, kCollect: results as CSV rather than result lines
  // kBatch: a queued source's answers are left waiting at the service;
  // kCollect: only those ready now are collected.
  bool noWait = false;
  std::string error;          // kUsageError: one line naming what is wrong
  bool displayGiven = false;  // kWindow: Qt's -platform or -display names one
  // kBatch: a kept count older than this many days is asked again (0: every
  // name is asked); none: as the settings say.
  std::optional<int> maxAge;
  bool noStore = false;  // kBatch: the store is neither read nor written
  // kBatch: a run that would ask more questions than this is refused.
  std::optional<long long> maxQuestions;
  std::vector<std::string> names;  // kHistory: the names whose answers to show
};

// Reads the arguments the program was started with, without argv[0].
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text --help prints: what the program does without a window, its
// options, where results, progress and errors go, and the exit statuses.
std::string UsageText(const std::string& programName);

// True when a window of `line` has somewhere to show: a display named in the
// environment (DISPLAY, WAYLAND_DISPLAY) or on the command line (-display),
// or a Qt platform chosen there (QT_QPA_PLATFORM, -platform). `environment` gives a
// variable's value, empty when it is not set. Without one Qt would abort.
bool HasDisplay(const CommandLine& line,
                const std::function<std::string(const char* name)>& environment);

/*
 * Turns the program's arguments into a CommandLine that holds the mode to run in and its options,
 * or the usage error to show. ParseCommandLine first asks whether one of the program's own options
 * is among them: if not, the arguments are read as a window's, where only Qt's options pass.
 * Otherwise one pass gathers flags, numbers and free arguments, and checks in a fixed order then
 * refuse combinations that do not go together before the line is filled in. UsageText gives the
 * help, and HasDisplay judges from a parsed line and the environment whether a window has a
 * display.
 */
#include "terminal/command_line.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

// The options that take a value.
constexpr const char* kValued[] = {"--max-age", "--max-questions"};

// Decides which of the two parsers reads the command line. A valued option counts alone or with
// '=' right after it, so '--max-age=3' is one and '--max-ages' is not.
bool IsOwnOption(const std::string& arg) {
  for (const char* valued : kValued)
    if (arg == valued || arg.starts_with(std::string(valued) + "=")) return true;
  // A new option must be listed here as well as in ParseCommandLine's chain: given alone, it would
  // otherwise go to WindowLine and be refused as unknown.
  return arg == "--batch" || arg == "--csv" || arg == "--help" || arg == "--version" ||
         arg == "--no-store" || arg == "--history" || arg == "--store-status" ||
         arg == "--no-wait" || arg == "--collect";
}

// A whole number from 0 up to `most`; none otherwise.
std::optional<long long> Number(const std::string& text, long long most) {
  // At most 18 digits, so that the largest text, 999999999999999999, still fits a long long and
  // stoll cannot throw. Signs, spaces and an empty text are refused; leading zeros pass, so '007'
  // is 7.
  if (text.empty() || text.size() > 18 ||
      text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const long long value = std::stoll(text);
  if (value > most) return std::nullopt;
  return value;
}

// Hands an error back as an ordinary line, so the parsers can return it at once from wherever they
// find it; nothing is printed here.
CommandLine UsageError(std::string what) {
  CommandLine line;
  line.mode = CommandLine::Mode::kUsageError;
  line.error = std::move(what);
  return line;
}

// Qt's own options for a window, as Qt 6 and its X11 and Wayland platforms
// read them, without their dash, and how each takes its value.
enum class Value { kNone, kNext, kNextOrAttached, kAttached };
struct QtOption {
  const char* name;
  Value value;
};
// Names are unique here, which lets QtOptionOf stop at the first match. The Value beside each
// decides both which spellings are accepted and whether the argument after it is skipped.
constexpr QtOption kQtOptions[] = {
    {"platform", Value::kNext},
    {"platformpluginpath", Value::kNext},
    {"platformtheme", Value::kNext},
    {"plugin", Value::kNext},
    {"qwindowgeometry", Value::kNext},
    {"qwindowicon", Value::kNext},
    {"qwindowtitle", Value::kNext},
    {"session", Value::kNext},
    {"display", Value::kNext},
    {"geometry", Value::kNext},
    {"title", Value::kNext},
    {"icon", Value::kNext},
    {"name", Value::kNext},
    {"style", Value::kNextOrAttached},
    {"stylesheet", Value::kNextOrAttached},
    {"qmljsdebugger", Value::kAttached},
    {"reverse", Value::kNone},
    {"widgetcount", Value::kNone},
    {"testability", Value::kNone},
    {"nograb", Value::kNone},
    {"dograb", Value::kNone},
    {"sync", Value::kNone},
};

// The Qt option `arg` is ("-style", "--style", "-style=fusion"), if any;
// *next tells whether its value is the next argument.
const QtOption* QtOptionOf(std::string_view arg, bool* next) {
  if (!arg.starts_with('-')) return nullptr;
  // A lone '-' or '--' leaves an empty name, which matches nothing in the table.
  arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
  const std::size_t equals = arg.find('=');
  const bool attached = equals != std::string_view::npos;
  // Without an '=' the position is npos, and substr then takes the whole argument.
  const std::string_view name = arg.substr(0, equals);
  for (const QtOption& option : kQtOptions) {
    if (name != option.name) continue;
    // An attached value needs an option that allows one, and a bare option must not be one that
    // needs it: '-style=fusion' and '-style' both fit, while '-platform=xcb', '-reverse=1' and a
    // bare '-qmljsdebugger' do not.
    const bool fits = attached ? option.value == Value::kNextOrAttached ||
                                     option.value == Value::kAttached
                               : option.value != Value::kAttached;
    if (!fits) return nullptr;
    *next = !attached && option.value != Value::kNone;
    return &option;
  }
  return nullptr;
}

// The window's command line: Qt's options and nothing else.
CommandLine WindowLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Reset for each argument, since QtOptionOf writes it only when it finds an option.
    bool next = false;
    const QtOption* option = QtOptionOf(args[i], &next);
    if (!option) {
      // The size test comes first because front() must not be called on an empty argument. It also
      // makes a lone '-' a FILE, not an option.
      if (args[i].size() > 1 && args[i].front() == '-')
        return UsageError("unknown option '" + args[i] + "'");
      return UsageError("FILE '" + args[i] + "' is read only with --batch");
    }
    // Steps over the option's value without looking at it, so that it is not read as an option or
    // a FILE. With '-title' as the last argument, i reaches the size and args[i - 1] is the option
    // to name in the error.
    if (next && ++i == args.size())
      return UsageError("option '" + args[i - 1] + "' needs a value");
    // As a string_view, so that the comparisons below are of text and not of pointers.
    const std::string_view name = option->name;
    if (name == "platform" || name == "display") line.displayGiven = true;
  }
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // With no arguments at all this holds too, and WindowLine returns a default line. Once an own
  // option is present Qt's are no longer known: '--batch -platform xcb' is an unknown option.
  if (std::none_of(args.begin(), args.end(), IsOwnOption)) return WindowLine(args);

  bool batch = false, csv = false, help = false, version = false;
  bool noStore = false, history = false, storeStatus = false;
  bool noWait = false, collect = false;
  std::optional<long long> maxAge, maxQuestions;
  // Set by a bare '--', after which each argument is free, so a list named '-names' can still be
  // given.
  bool optionsEnded = false;
  std::optional<std::string> file;
  std::vector<std::string> free;  // FILE, or with --history the NAMEs
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg.starts_with("--max-age") ||
                                 arg.starts_with("--max-questions")) &&
               IsOwnOption(arg)) {
      const std::size_t equals = arg.find('=');
      const std::string option = arg.substr(0, equals);
      std::string value;
      // An attached value may be empty, as in '--max-age=', and Number then refuses it. Without
      // '=' the next argument is taken whatever it is, so '--max-age --csv' fails over '--csv' as
      // a number.
      if (equals != std::string::npos)
        value = arg.substr(equals + 1);
      else if (i + 1 < args.size())
        value = args[++i];
      else
        return UsageError(option + " needs a number");
      const bool days = option == "--max-age";
      // The limit for days keeps the value within an int for the cast further down; questions stop
      // at 2 to the 40th, 1099511627776. An option given twice keeps its last number.
      const std::optional<long long> number = Number(value, days ? 36500 : 1LL << 40);
      if (!number)
        return UsageError(option + " '" + value + "' is not a whole number of " +
                          (days ? "days from 0 to 36500" : "questions from 0"));
      (days ? maxAge : maxQuestions) = number;
    } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
      if (arg == "--no-store")
        noStore = true;
      else if (arg == "--no-wait")
        noWait = true;
      else if (arg == "--collect")
        collect = true;
      else if (arg == "--history")
        history = true;
      else if (arg == "--store-status")
        storeStatus = true;
      else if (arg == "--batch")
        batch = true;
      else if (arg == "--csv")
        csv = true;
      else if (arg == "--help")
        help = true;
      else if (arg == "--version")
        version = true;
      else
        return UsageError("unknown option '" + arg + "'");
    } else {
      // Also reached by a lone '-', which as FILE means standard input, and by an empty argument,
      // refused below when it stands for a FILE.
      free.push_back(arg);
    }
  }
  // The modes that stand alone are checked before the general rules and return from here. A
  // forbidden combination is an error even with --help, but a permitted one with --help or
  // --version falls through to the end.
  if (storeStatus) {
    if (batch || csv || noStore || maxAge || maxQuestions || history || !free.empty() ||
        noWait || collect)
      return UsageError("--store-status takes no other options and no names");
    if (!help && !version) {
      CommandLine line;
      line.mode = CommandLine::Mode::kStoreStatus;
      return line;
    }
  }
  if (collect) {
    if (batch || noStore || maxAge || maxQuestions || history || !free.empty())
      return UsageError(
          "--collect gathers the answers waiting at the service, and takes only --csv and "
          "--no-wait");
    // With --help or --version the line is left to the end of the function, where those two win.
    if (!help && !version) {
      CommandLine line;
      line.mode = CommandLine::Mode::kCollect;
      line.csv = csv;
      line.noWait = noWait;
      return line;
    }
  }
  // --collect gets this far only beside --help or --version.
  if (noWait && !batch && !collect)
    return UsageError("--no-wait works only with --batch or --collect");
  if (history) {
    // --collect and --store-status need no test here: both have already refused --history.
    if (batch || csv || noStore || maxAge || maxQuestions || noWait)
      return UsageError("--history shows kept answers and takes no run's options");
    if (help || version) {
      // --help and --version go first, as ever.
    } else if (free.empty()) {
      return UsageError("--history needs a NAME");
    } else {
      CommandLine line;
      line.mode = CommandLine::Mode::kHistory;
      line.names = free;
      return line;
    }
  } else {
    for (const std::string& arg : free) {
      // Only one free argument may be the list; the second is refused, not ignored.
      if (file) return UsageError("a second FILE '" + arg + "': only one list is read");
      // An empty name, as from an unset shell variable in quotes, must not pass for a missing
      // FILE, which would mean standard input.
      if (arg.empty()) return UsageError("an empty FILE name");
      file = arg;
    }
  }
  if (!batch) {
    // The first option set, in this order, is the one named in the error. These checks come before
    // --help is looked at, so '--no-store --help' is a usage error.
    for (const auto& [set, option] :
         {std::pair{noStore, "--no-store"}, std::pair{maxAge.has_value(), "--max-age"},
          std::pair{maxQuestions.has_value(), "--max-questions"}})
      if (set) return UsageError(std::string(option) + " works only with --batch");
  }
  if (csv && !batch) return UsageError("--csv works only with --batch");
  if (file && !batch) return UsageError("FILE '" + *file + "' is read only with --batch");

  CommandLine line;
  // --help wins when --version is given too. With neither, --batch must have been given: the other
  // modes have returned, and options or a FILE without it were refused above.
  if (help) {
    line.mode = CommandLine::Mode::kHelp;
  } else if (version) {
    line.mode = CommandLine::Mode::kVersion;
  } else {
    line.mode = CommandLine::Mode::kBatch;
    line.file = file.value_or("-");
    line.csv = csv;
    line.noStore = noStore;
    line.noWait = noWait;
    // Left unset when not given, so that RunBatchCommand falls back on the settings' days; a given
    // 0 is kept apart from that and means ask every name.
    if (maxAge) line.maxAge = static_cast<int>(*maxAge);
    line.maxQuestions = maxQuestions;
  }
  return line;
}

// The limits, defaults and statuses in this text are written out by hand and must follow the code.
// 130 and 143 are 128 plus SIGINT (2) and SIGTERM (15), as BatchExitStatus computes them.
std::string UsageText(const std::string& programName) {
  std::string text;
  text += "Usage: " + programName + "\n";
  text += "       " + programName + " --batch [--csv] [FILE]\n";
  text += "       " + programName +
          " --batch [--max-age DAYS] [--no-store] [--max-questions N] [FILE]\n";
  text += "       " + programName + " --batch --no-wait [FILE]\n";
  text += "       " + programName + " --collect [--no-wait] [--csv]\n";
  text += "       " + programName + " --history NAME...\n";
  text += "       " + programName + " --store-status\n";
  text += "       " + programName + " --help | --version\n";
  text +=
      "\n"
      "Looks up how many web search results each domain name in a list has.\n"
      "Without options the window opens, where the names are pasted and listed\n"
      "fewest results first. With --batch no window opens: the list is read\n"
      "from FILE, or from standard input when FILE is \"-\" or missing, and is\n"
      "taken as the window takes pasted text (names separated by line ends or\n"
      "commas, list numbering and the like dropped).\n"
      "\n"
      "Options:\n"
      "  --batch    look the names up without a window\n"
      "  --csv      with --batch: write the results as CSV\n"
      "  --max-age DAYS\n"
      "             with --batch: use a kept count only when it is younger than\n"
      "             DAYS days (0: ask every name); the settings say 7 days\n"
      "  --no-store with --batch: neither use nor keep counts\n"
      "  --max-questions N\n"
      "             with --batch: refuse a run that would ask more than N\n"
      "             questions, with status 2\n"
      "  --no-wait  with --batch and a queued count source: post the names and\n"
      "             stop, leaving their answers waiting at the service; with\n"
      "             --collect: collect only the answers ready now\n"
      "  --collect  collect the answers waiting at the queued count source, keep\n"
      "             them, and write their results as --batch does\n"
      "  --history NAME...\n"
      "             show the answers kept for each NAME, newest first; a NAME\n"
      "             is read as a pasted line is (an address gives its host)\n"
      "  --store-status\n"
      "             say where counts are kept, whether they are shared with\n"
      "             the team's server ([store] server) and its schema, and how\n"
      "             many answers wait to be shared\n"
      "  --help     show this text and stop\n"
      "  --version  show the version and stop\n"
      "\n"
      "Results go to standard output, one per name, fewest results first as\n"
      "the window lists them (equal counts by name, whatever the case; names\n"
      "without a count last): a result line as the window shows it, or with\n"
      "--csv a CSV table with the header name,count,reason,asked_at (asked_at\n"
      "in UTC, ISO 8601; a kept count's own time). Progress goes to standard\n"
      "error when that is a terminal, after a line that says how many names\n"
      "are asked and how many kept; errors go there always.\n"
      "\n"
      "Every answer is kept in $XDG_DATA_HOME/brevantor/counts.sqlite\n"
      "(~/.local/share/brevantor/ by default), and a count from the same source\n"
      "younger than the settings' [store] keep-days is used instead of asking.\n"
      "With [store] server (a libpq connection string) they are shared with a\n"
      "team's PostgreSQL server as well; one that cannot be reached is said\n"
      "once, and the run goes on with this computer's counts.\n"
      "\n"
      "The count source and its key are those saved in the window's Count\n"
      "source dialog; the key may instead come from BREVANTOR_API_KEY in the\n"
      "environment.\n"
      "\n"
      "Exit status:\n"
      "  0    every name got a count, or its answer waits at the service\n"
      "       (--no-wait) (--history: every NAME has answers)\n"
      "  1    a name got no count (--history: a NAME has none)\n"
      "  2    nothing could be looked up (bad usage, a list that cannot be\n"
      "       read, an unusable count source setting, no key, a key the\n"
      "       service refused or its quota used up, or more than\n"
      "       --max-questions), or the results cannot be written\n"
      "       (--store-status: the team's server cannot be reached)\n"
      "  130  interrupted (Ctrl+C)\n"
      "  143  terminated\n";
  return text;
}

// Judges only by what is named, without trying to connect. A variable whose value is empty counts
// as not set.
bool HasDisplay(const CommandLine& line,
                const std::function<std::string(const char* name)>& environment) {
  if (line.displayGiven) return true;
  // QT_QPA_PLATFORM counts as well, since it chooses Qt's platform just as '-platform' does, and
  // that may be one that needs no X11 or Wayland server, such as offscreen.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (!environment(name).empty()) return true;
  return false;
}

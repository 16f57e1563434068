/*
 * Turns the program's arguments into a CommandLine that says which mode to start in and with what
 * settings, and builds the help text. Parsing has three stages: a scan for one of the program's
 * own options, a loop that only notes options and collects the other arguments, and checks on how
 * those go together. The checks wait for the loop's end, so "--csv --batch" and "--batch --csv"
 * mean the same. The first fault found ends the parse with a kUsageError result; nothing is
 * printed or opened here.
 */
#include "batch/command_line.h"

#include <algorithm>
#include <optional>

namespace {

// The options that take a value.
constexpr const char* kValued[] = {"--max-age", "--max-questions"};

// The "=" form counts only for the options in kValued: "--max-age=7" matches, while "--csv=1" and
// "--max-ages" do not. A new option has to be added here as well as in the loop of
// ParseCommandLine, or on its own it would leave the line to the window.
bool IsOwnOption(const std::string& arg) {
  for (const char* valued : kValued)
    if (arg == valued || arg.starts_with(std::string(valued) + "=")) return true;
  return arg == "--batch" || arg == "--csv" || arg == "--help" || arg == "--version" ||
         arg == "--no-store" || arg == "--history";
}

// A whole number from 0 up to `most`; none otherwise.
std::optional<long long> Number(const std::string& text, long long most) {
  // Eighteen digits stay below the largest long long (about 9.2e18), so std::stoll cannot throw
  // for overflow. Signs, blanks and the empty text are turned away here too; leading zeros pass,
  // so "007" is 7.
  if (text.empty() || text.size() > 18 ||
      text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const long long value = std::stoll(text);
  if (value > most) return std::nullopt;
  return value;
}

CommandLine UsageError(std::string what) {
  CommandLine line;
  line.mode = CommandLine::Mode::kUsageError;
  line.error = std::move(what);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // One own option anywhere in the line is enough to have all of it read strictly: "-style x"
  // alone goes to the window, but "-style x --batch" is a usage error.
  if (std::none_of(args.begin(), args.end(), IsOwnOption)) return {};

  bool batch = false, csv = false, help = false, version = false;
  bool noStore = false, history = false;
  // Unset is kept apart from 0, since 0 is a valid value for both options.
  std::optional<long long> maxAge, maxQuestions;
  bool optionsEnded = false;
  std::optional<std::string> file;
  std::vector<std::string> free;  // FILE, or with --history the NAMEs
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only the first "--" is dropped; a second one is taken as a FILE or NAME.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg.starts_with("--max-age") ||
                                 arg.starts_with("--max-questions")) &&
               IsOwnOption(arg)) {
      // For "--max-age=7", `equals` is 9, `option` is "--max-age" and the value "7". Without "=",
      // find gives npos and substr keeps the whole argument.
      const std::size_t equals = arg.find('=');
      const std::string option = arg.substr(0, equals);
      std::string value;
      // The next argument is taken whatever it looks like: in "--max-age --csv" the value is
      // "--csv", which Number then refuses. "--max-age=" gives an empty value, refused the same
      // way.
      if (equals != std::string::npos)
        value = arg.substr(equals + 1);
      else if (i + 1 < args.size())
        value = args[++i];
      else
        return UsageError(option + " needs a number");
      const bool days = option == "--max-age";
      const std::optional<long long> number = Number(value, days ? 36500 : 1LL << 40);
      if (!number)
        return UsageError(option + " '" + value + "' is not a whole number of " +
                          (days ? "days from 0 to 36500" : "questions from 0"));
      (days ? maxAge : maxQuestions) = number;
    } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
      // A lone "-" is too short for this branch and is collected below as FILE.
      if (arg == "--no-store")
        noStore = true;
      else if (arg == "--history")
        history = true;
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
      free.push_back(arg);
    }
  }
  if (history) {
    if (batch || csv || noStore || maxAge || maxQuestions)
      return UsageError("--history shows kept answers and takes no run's options");
    // Names are not looked at in this case; control goes on to the mode choice at the end, where
    // batch is still false.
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
    // An empty FILE is refused at once, so `file`, when set, is never empty.
    for (const std::string& arg : free) {
      if (file) return UsageError("a second FILE '" + arg + "': only one list is read");
      if (arg.empty()) return UsageError("an empty FILE name");
      file = arg;
    }
  }
  // These checks come before the mode is chosen, so "--help --csv" is a usage error while "--help
  // --batch --csv" shows the help.
  if (!batch) {
    for (const auto& [set, option] :
         {std::pair{noStore, "--no-store"}, std::pair{maxAge.has_value(), "--max-age"},
          std::pair{maxQuestions.has_value(), "--max-questions"}})
      if (set) return UsageError(std::string(option) + " works only with --batch");
  }
  if (csv && !batch) return UsageError("--csv works only with --batch");
  if (file && !batch) return UsageError("FILE '" + *file + "' is read only with --batch");

  CommandLine line;
  if (help) {
    line.mode = CommandLine::Mode::kHelp;
  } else if (version) {
    line.mode = CommandLine::Mode::kVersion;
  } else {
    // Without --help or --version, `batch` is set by now: every other line that gets past the scan
    // has already returned.
    line.mode = CommandLine::Mode::kBatch;
    line.file = file.value_or("-");
    line.csv = csv;
    line.noStore = noStore;
    // Number held the value to 36500, so it fits an int. The test is for presence, so a given 0 is
    // passed on too.
    if (maxAge) line.maxAge = static_cast<int>(*maxAge);
    line.maxQuestions = maxQuestions;
  }
  return line;
}

std::string UsageText(const std::string& programName) {
  std::string text;
  text += "Usage: " + programName + "\n";
  text += "       " + programName + " --batch [--csv] [FILE]\n";
  text += "       " + programName +
          " --batch [--max-age DAYS] [--no-store] [--max-questions N] [FILE]\n";
  text += "       " + programName + " --history NAME...\n";
  text += "       " + programName + " --help | --version\n";
  // From here on the text is fixed and does not follow `programName`, the option tables or the
  // limits above; a change to any of those has to be made here by hand.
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
      "  --history NAME...\n"
      "             show the answers kept for each NAME, newest first\n"
      "  --help     show this text and stop\n"
      "  --version  show the version and stop\n"
      "\n"
      "Results go to standard output, one per name in the order of the list:\n"
      "a result line as the window shows it, or with --csv a CSV table with\n"
      "the header name,count,reason,asked_at (asked_at in UTC, ISO 8601; a\n"
      "kept count's own time). Progress goes to standard error when that is a\n"
      "terminal, after a line that says how many names are asked and how many\n"
      "kept; errors go there always.\n"
      "\n"
      "Every answer is kept in $XDG_DATA_HOME/brevantor/counts.sqlite\n"
      "(~/.local/share/brevantor/ by default), and a count from the same source\n"
      "younger than the settings' [store] keep-days is used instead of asking.\n"
      "\n"
      "The count source and its key are those saved in the window's Count\n"
      "source dialog; the key may instead come from BREVANTOR_API_KEY in the\n"
      "environment.\n"
      "\n"
      "Exit status:\n"
      "  0    every name got a count (--history: every NAME has answers)\n"
      "  1    a name got no count (--history: a NAME has none)\n"
      "  2    bad usage, the list cannot be read, or more than --max-questions\n"
      "  130  interrupted (Ctrl+C)\n"
      "  143  terminated\n";
  return text;
}

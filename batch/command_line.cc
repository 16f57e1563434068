#include "batch/command_line.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

bool IsOwnOption(const std::string& arg) {
  return arg == "--batch" || arg == "--csv" || arg == "--help" || arg == "--version";
}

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
  arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
  const std::size_t equals = arg.find('=');
  const bool attached = equals != std::string_view::npos;
  const std::string_view name = arg.substr(0, equals);
  for (const QtOption& option : kQtOptions) {
    if (name != option.name) continue;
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
    bool next = false;
    const QtOption* option = QtOptionOf(args[i], &next);
    if (!option) {
      if (args[i].size() > 1 && args[i].front() == '-')
        return UsageError("unknown option '" + args[i] + "'");
      return UsageError("FILE '" + args[i] + "' is read only with --batch");
    }
    if (next && ++i == args.size())
      return UsageError("option '" + args[i - 1] + "' needs a value");
    const std::string_view name = option->name;
    if (name == "platform" || name == "display") line.displayGiven = true;
  }
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  if (std::none_of(args.begin(), args.end(), IsOwnOption)) return WindowLine(args);

  bool batch = false, csv = false, help = false, version = false;
  bool optionsEnded = false;
  std::optional<std::string> file;
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
      if (arg == "--batch")
        batch = true;
      else if (arg == "--csv")
        csv = true;
      else if (arg == "--help")
        help = true;
      else if (arg == "--version")
        version = true;
      else
        return UsageError("unknown option '" + arg + "'");
    } else if (file) {
      return UsageError("a second FILE '" + arg + "': only one list is read");
    } else if (arg.empty()) {
      return UsageError("an empty FILE name");
    } else {
      file = arg;
    }
  }
  if (csv && !batch) return UsageError("--csv works only with --batch");
  if (file && !batch) return UsageError("FILE '" + *file + "' is read only with --batch");

  CommandLine line;
  if (help) {
    line.mode = CommandLine::Mode::kHelp;
  } else if (version) {
    line.mode = CommandLine::Mode::kVersion;
  } else {
    line.mode = CommandLine::Mode::kBatch;
    line.file = file.value_or("-");
    line.csv = csv;
  }
  return line;
}

std::string UsageText(const std::string& programName) {
  std::string text;
  text += "Usage: " + programName + "\n";
  text += "       " + programName + " --batch [--csv] [FILE]\n";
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
      "  --help     show this text and stop\n"
      "  --version  show the version and stop\n"
      "\n"
      "Results go to standard output, one per name, fewest results first as\n"
      "the window lists them (equal counts by name, whatever the case; names\n"
      "without a count last): a result line as the window shows it, or with\n"
      "--csv a CSV table with the header name,count,reason. Progress goes to\n"
      "standard error when that is a terminal; errors go there always.\n"
      "\n"
      "The count source and its key are those saved in the window's Count\n"
      "source dialog; the key may instead come from BREVANTOR_API_KEY in the\n"
      "environment.\n"
      "\n"
      "Exit status:\n"
      "  0    every name got a count\n"
      "  1    a name got no count\n"
      "  2    nothing could be looked up (bad usage, a list that cannot be\n"
      "       read, an unusable count source setting, no key, a key the\n"
      "       service refused or its quota used up), or the results cannot\n"
      "       be written\n"
      "  130  interrupted (Ctrl+C)\n"
      "  143  terminated\n";
  return text;
}

bool HasDisplay(const CommandLine& line,
                const std::function<std::string(const char* name)>& environment) {
  if (line.displayGiven) return true;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (!environment(name).empty()) return true;
  return false;
}

#include "batch/command_line.h"

#include <algorithm>
#include <optional>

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

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  if (std::none_of(args.begin(), args.end(), IsOwnOption)) return {};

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
      "Results go to standard output, one per name in the order of the list:\n"
      "a result line as the window shows it, or with --csv a CSV table with\n"
      "the header name,count,reason. Progress goes to standard error when that\n"
      "is a terminal; errors go there always.\n"
      "\n"
      "The count source and its key are those saved in the window's Count\n"
      "source dialog; the key may instead come from BREVANTOR_API_KEY in the\n"
      "environment.\n"
      "\n"
      "Exit status:\n"
      "  0    every name got a count\n"
      "  1    a name got no count\n"
      "  2    bad usage, or the list cannot be read\n"
      "  130  interrupted (Ctrl+C)\n"
      "  143  terminated\n";
  return text;
}

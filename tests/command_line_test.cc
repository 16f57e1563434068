/*
 * Covers the reading of the program's arguments into a CommandLine, the check for a display that
 * uses the result, and the usage text. Most cases are rows of a table run through one
 * parameterised test, grouped by the mode they lead to. Options with numbers, and the modes that
 * came with them, have a test of their own because they fill fields the table does not hold. A
 * refused line is reported through its mode and a message in the result.
 */
#include "terminal/command_line.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Mode = CommandLine::Mode;

// One argument list and what it must parse to. The file and csv fields are compared in usage
// errors as well, so a refused line has to leave them empty and false.
struct ArgsCase {
  std::vector<std::string> args;
  Mode mode;
  std::string file;
  bool csv;
  std::string errorNames;  // kUsageError: what the one-line error must name
  friend void PrintTo(const ArgsCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.args);
  }
};

class ParseCommandLineTest : public testing::TestWithParam<ArgsCase> {};

// Searching for an empty string succeeds in any text, so a usage error case needs a non-empty
// errorNames to check anything.
TEST_P(ParseCommandLineTest, Reads) {
  const ArgsCase& c = GetParam();
  const CommandLine line = ParseCommandLine(c.args);
  EXPECT_EQ(line.mode, c.mode);
  EXPECT_EQ(line.file, c.file);
  EXPECT_EQ(line.csv, c.csv);
  if (c.mode == Mode::kUsageError) {
    EXPECT_NE(line.error.find(c.errorNames), std::string::npos) << line.error;
    // The message has to stay on one line.
    EXPECT_EQ(line.error.find('\n'), std::string::npos) << line.error;
  } else {
    EXPECT_EQ(line.error, "");
  }
}

// The parser must know which Qt options take a value. In "-style fusion -reverse", "fusion"
// belongs to -style while -reverse takes nothing; if the value were not skipped, "fusion" would be
// refused as a stray argument, as "list.txt" is below. Both one and two dashes are accepted.
INSTANTIATE_TEST_SUITE_P(
    Window, ParseCommandLineTest,
    testing::Values(
        ArgsCase{{}, Mode::kWindow, "", false, ""},
        // Qt's own options, values included, are left to Qt.
        ArgsCase{{"-platform", "offscreen"}, Mode::kWindow, "", false, ""},
        ArgsCase{{"-style", "fusion", "-reverse", "--qwindowgeometry", "640x480+0+0"},
                 Mode::kWindow,
                 "",
                 false,
                 ""},
        ArgsCase{{"-display", ":1", "-geometry", "100x100", "--style=fusion",
                  "-qmljsdebugger=port:1234"},
                 Mode::kWindow,
                 "",
                 false,
                 ""},
        // A value that looks like an option is still the value.
        ArgsCase{{"-qwindowtitle", "--batch-like"}, Mode::kWindow, "", false, ""}));

// The window's line holds Qt's options and nothing else: Qt would pass over
// a mistyped option or a list in silence.
INSTANTIATE_TEST_SUITE_P(
    WindowUsageErrors, ParseCommandLineTest,
    testing::Values(
        ArgsCase{{"--bacth"}, Mode::kUsageError, "", false, "--bacth"},
        ArgsCase{{"-style", "fusion", "-x"}, Mode::kUsageError, "", false, "-x"},
        ArgsCase{{"list.txt"}, Mode::kUsageError, "", false, "list.txt"},
        ArgsCase{
            {"-display", ":1", "list.txt"}, Mode::kUsageError, "", false, "list.txt"},
        ArgsCase{{"-platform"}, Mode::kUsageError, "", false, "-platform"},
        // Qt reads -platform's value only as the next argument.
        ArgsCase{{"-platform=offscreen"}, Mode::kUsageError, "", false, "-platform"},
        ArgsCase{{"-reverse=yes"}, Mode::kUsageError, "", false, "-reverse"}));

// With no file named the result is "-", the same as when it is given outright. Options and file
// may come in either order. After "--" even "--csv" is a file name, so csv stays false.
INSTANTIATE_TEST_SUITE_P(
    Batch, ParseCommandLineTest,
    testing::Values(
        ArgsCase{{"--batch"}, Mode::kBatch, "-", false, ""},
        ArgsCase{{"--batch", "-"}, Mode::kBatch, "-", false, ""},
        ArgsCase{{"--batch", "list.txt"}, Mode::kBatch, "list.txt", false, ""},
        ArgsCase{{"list.txt", "--batch"}, Mode::kBatch, "list.txt", false, ""},
        ArgsCase{{"--batch", "--csv", "a b.txt"}, Mode::kBatch, "a b.txt", true, ""},
        ArgsCase{{"--csv", "--batch"}, Mode::kBatch, "-", true, ""},
        // After "--" a name that starts with a dash is the file.
        ArgsCase{{"--batch", "--", "-odd.txt"}, Mode::kBatch, "-odd.txt", false, ""},
        ArgsCase{{"--batch", "--", "--csv"}, Mode::kBatch, "--csv", false, ""}));

// Help wins over version although it comes second here. In the last case --batch, --csv and the
// file are all valid, yet the result keeps none of them: file is empty and csv false.
INSTANTIATE_TEST_SUITE_P(
    HelpAndVersion, ParseCommandLineTest,
    testing::Values(
        ArgsCase{{"--help"}, Mode::kHelp, "", false, ""},
        ArgsCase{{"--version"}, Mode::kVersion, "", false, ""},
        ArgsCase{{"--version", "--help"}, Mode::kHelp, "", false, ""},
        ArgsCase{
            {"--batch", "--csv", "l.txt", "--version"}, Mode::kVersion, "", false, ""}));

// Asking for help does not excuse a bad line: --csv without --batch is refused even beside --help.
// An empty file name is an error too, not another way to write "-". For two dashes the message has
// to say "second", since quoting "-" would not tell which one is meant.
INSTANTIATE_TEST_SUITE_P(
    UsageErrors, ParseCommandLineTest,
    testing::Values(
        ArgsCase{{"--batch", "--bogus"}, Mode::kUsageError, "", false, "--bogus"},
        ArgsCase{{"--batch", "-x"}, Mode::kUsageError, "", false, "-x"},
        // Without a window Qt's options mean nothing.
        ArgsCase{{"--batch", "-platform", "offscreen"},
                 Mode::kUsageError,
                 "",
                 false,
                 "-platform"},
        ArgsCase{{"--batch", "a.txt", "b.txt"}, Mode::kUsageError, "", false, "b.txt"},
        ArgsCase{{"--batch", "-", "-"}, Mode::kUsageError, "", false, "second"},
        ArgsCase{{"--batch", ""}, Mode::kUsageError, "", false, "empty"},
        ArgsCase{{"--csv"}, Mode::kUsageError, "", false, "--csv"},
        ArgsCase{{"--csv", "--help"}, Mode::kUsageError, "", false, "--csv"},
        ArgsCase{{"--help", "list.txt"}, Mode::kUsageError, "", false, "list.txt"},
        // An unknown option is named even when --help is there too.
        ArgsCase{{"--help", "--hlep"}, Mode::kUsageError, "", false, "--hlep"}));

// HasDisplay gets the parsed line and a function that looks up variables, so the test never
// depends on the environment it runs in.
TEST(HasDisplay, ADisplayOrAQtPlatformFromTheEnvironmentOrTheLine) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;
    bool has;
  };
  const std::vector<Case> cases = {
      {{}, {}, false},
      {{}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
      {{}, {{"DISPLAY", ":0"}}, true},
      {{}, {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {{"-platform", "offscreen"}, {}, true},
      {{"-display", ":1"}, {}, true},
  };
  for (const Case& c : cases) {
    // A variable that is not set reads as an empty string, so HasDisplay cannot tell it from one
    // set to nothing; both must count as no display.
    const auto environment = [&](const char* name) {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? std::string() : found->second;
    };
    EXPECT_EQ(HasDisplay(ParseCommandLine(c.args), environment), c.has)
        << testing::PrintToString(c.args) << testing::PrintToString(c.environment);
  }
}

// A value may follow as the next argument or after "=", and the first line mixes the two forms.
TEST(ParseCommandLine, StoreOptionsTakeTheirValues) {
  CommandLine line = ParseCommandLine({"--batch", "--max-age", "3", "--no-store",
                                       "--max-questions=1000", "list.txt"});
  EXPECT_EQ(line.mode, Mode::kBatch) << line.error;
  EXPECT_EQ(line.maxAge, 3);
  EXPECT_TRUE(line.noStore);
  EXPECT_EQ(line.maxQuestions, 1000);
  EXPECT_EQ(line.file, "list.txt");
  // Zero is a real age and must come through as given, while a limit that was not given has to
  // test as false.
  line = ParseCommandLine({"--batch", "--max-age=0"});
  EXPECT_EQ(line.maxAge, 0);
  EXPECT_FALSE(line.noStore);
  EXPECT_FALSE(line.maxQuestions);
  // The value is taken whatever it looks like, so "-" is not the list.
  line = ParseCommandLine({"--batch", "--max-questions", "-"});
  EXPECT_EQ(line.mode, Mode::kUsageError);

  // Names before and after "--" go into one list in the order given, and "--" itself is dropped.
  // Only what follows it may start with a dash.
  line = ParseCommandLine({"--history", "a.example", "--", "-b.example", "c.example"});
  EXPECT_EQ(line.mode, Mode::kHistory) << line.error;
  EXPECT_EQ(line.names, (std::vector<std::string>{"a.example", "-b.example", "c.example"}));
  EXPECT_EQ(ParseCommandLine({"--history", "a.example", "--help"}).mode, Mode::kHelp);
  EXPECT_EQ(ParseCommandLine({"--store-status"}).mode, Mode::kStoreStatus);
  EXPECT_EQ(ParseCommandLine({"--store-status", "--help"}).mode, Mode::kHelp);

  // Each pair holds the arguments and a piece of the message they must give. Values have to be
  // plain whole numbers: "1e3" is refused although it would equal the 1000 accepted above, and
  // 36501 is well formed but too large. --store-status stands alone apart from --help, so a name,
  // --batch or --history beside it is an error that names --store-status.
  const std::pair<std::vector<std::string>, std::string> errors[] = {
      {{"--batch", "--max-age"}, "--max-age needs"},
      {{"--batch", "--max-age", "seven"}, "'seven'"},
      {{"--batch", "--max-age=-1"}, "'-1'"},
      {{"--batch", "--max-age", "36501"}, "36501"},
      {{"--batch", "--max-questions", "1e3"}, "'1e3'"},
      {{"--no-store"}, "--no-store works only with --batch"},
      {{"--max-age", "3"}, "--max-age works only with --batch"},
      {{"--history"}, "needs a NAME"},
      {{"--store-status", "a.example"}, "--store-status takes no"},
      {{"--store-status", "--batch"}, "--store-status takes no"},
      {{"--store-status", "--history", "a.example"}, "--store-status takes no"},
      {{"--history", "--batch", "a.example"}, "--history"},
      {{"--history", "a.example", "--csv"}, "--history"},
  };
  for (const auto& [args, names] : errors) {
    line = ParseCommandLine(args);
    EXPECT_EQ(line.mode, Mode::kUsageError) << testing::PrintToString(args);
    EXPECT_NE(line.error.find(names), std::string::npos) << line.error;
  }
}

// The name passed in has to appear in front of the options, so the text follows whatever name the
// caller gives.
TEST(UsageText, NamesTheProgramAndEveryOption) {
  const std::string text = UsageText("my-brevantor");
  EXPECT_NE(text.find("my-brevantor --batch"), std::string::npos) << text;
  for (const char* option : {"--batch", "--csv", "--help", "--version", "--max-age",
                             "--no-store", "--max-questions", "--history", "asked_at"})
    EXPECT_NE(text.find(option), std::string::npos) << option;
  // The order the results come in, as they do.
  EXPECT_NE(text.find("fewest results first"), std::string::npos) << text;
  // Claiming list order would contradict the sorting that the text has just been checked for.
  EXPECT_EQ(text.find("in the order of the list"), std::string::npos) << text;
}

}  // namespace

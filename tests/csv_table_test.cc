/*
 * Checks how rows become CSV text, byte for byte, and how such text replaces a file on disk. The
 * first tests only compare strings: a cell is guarded and then quoted where needed, and its row
 * ends in CRLF. The WriteFileWhole tests use real files in a ScopedWorkDir and compare contents as
 * well as the list of names, so a leftover temporary shows up. Two of them change process-wide
 * state, the umask and the file size limit, and restore it before asserting.
 */
#include "results/csv_table.h"
#include "results/results_csv.h"
#include "lookup/lookup_result.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "tests/test_util.h"

using namespace std::string_literals;

namespace {

struct CellCase {
  std::string cell;
  std::string written;  // as it appears in the CSV, without the row's CRLF
  friend void PrintTo(const CellCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.cell);
  }
};

class CsvCellTest : public testing::TestWithParam<CellCase> {};

TEST_P(CsvCellTest, IsWrittenSafely) {
  EXPECT_EQ(CsvTable({{GetParam().cell}}), GetParam().written + "\r\n");
}

// The tabs in "\tx" and "trail\t" end differently: the guard moves the first away from the edge,
// so it needs no quotes, while the second stays at the end and does. A CR calls for quotes
// anywhere, so "\rx" gets both.
INSTANTIATE_TEST_SUITE_P(
    Cells, CsvCellTest,
    testing::Values(CellCase{"example.com", "example.com"}, CellCase{"a,b", "\"a,b\""},
                    CellCase{"say \"hi\"", "\"say \"\"hi\"\"\""},
                    CellCase{"a\rb", "\"a\rb\""}, CellCase{"a\nb", "\"a\nb\""},
                    CellCase{"a\r\nb", "\"a\r\nb\""}, CellCase{" lead", "\" lead\""},
                    CellCase{"trail ", "\"trail \""}, CellCase{"trail\t", "\"trail\t\""},
                    // Formula starts get a "'" in front; only at the very start.
                    CellCase{"=1+1", "'=1+1"}, CellCase{"+1", "'+1"},
                    CellCase{"-2", "'-2"}, CellCase{"@x", "'@x"}, CellCase{"\tx", "'\tx"},
                    CellCase{"\rx", "\"'\rx\""}, CellCase{"a=b-c", "a=b-c"},
                    CellCase{"' already", "' already"},
                    // Guarded first, then quoted: the quote goes around the guard.
                    CellCase{"=HYPERLINK(\"http://x\",\"y\")",
                             "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
                    CellCase{"bücher.de", "bücher.de"}, CellCase{"例え.jp", "例え.jp"},
                    CellCase{"", ""}));

TEST(CsvTable, WholeTableByteForByte) {
  // The comma in "=cmd,x" calls for quotes after the guard is added. The lone LF inside the last
  // cell stays an LF; only row ends are CRLF.
  const std::string csv =
      CsvTable({{"name", "count", "reason"},
                {"example.com", "0007", ""},
                {"bücher.de", "2340000", ""},
                {"=cmd,x", "????", "the engine said \"busy\"\nthen stopped"}});
  EXPECT_EQ(csv,
            "name,count,reason\r\n"
            "example.com,0007,\r\n"
            "bücher.de,2340000,\r\n"
            "\"'=cmd,x\",????,\"the engine said \"\"busy\"\"\nthen stopped\"\r\n");
  // No rows give no bytes at all, but a row without cells still gets its CRLF.
  EXPECT_EQ(CsvTable({}), "");
  EXPECT_EQ(CsvTable({{}, {"a", ""}}), "\r\na,\r\n");
}

TEST(ResultsCsv, AskedAtIsUtcAndEmptyForANameNeverAsked) {
  LookupResult counted;
  counted.name = "a.example";
  counted.countText = "7";
  counted.count = 7;
  // 1796911380 is 20797 days of 86400 seconds plus 50580, which is 14:03:00 in UTC.
  counted.askedAt = std::chrono::sys_seconds(std::chrono::seconds(1796911380));
  counted.kept = true;
  LookupResult stopped;
  stopped.name = "b.example";
  stopped.countText = kFailedCount;
  stopped.failure = NotLookedUpFailure("stopped");
  EXPECT_EQ(ResultsCsv({counted, stopped}),
            "name,count,reason,asked_at\r\n"
            "a.example,7,,2026-12-10T14:03:00Z\r\n"
            "b.example,,not looked up: stopped,\r\n");
}

mode_t ModeOf(const std::string& path) {
  // lstat describes a link itself, so S_ISREG on the result tells a real file from a link. On
  // failure the zeroed struct gives mode 0.
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

TEST(WriteFileWhole, NewFileGetsContentAndUsualPermissions) {
  ScopedWorkDir dir;
  // 0666 & ~027 is 0640, as for an ordinary new file; a private temporary's 0600 would not pass.
  // The mask is restored before ASSERT_TRUE, which can leave the test early.
  const mode_t previousMask = ::umask(027);
  std::string err;
  // The s suffix keeps the NUL and the c after it, 7 bytes in all.
  const bool ok = WriteFileWhole("out.csv", "a,b\r\n\0c"s, &err);
  ::umask(previousMask);
  ASSERT_TRUE(ok) << err;
  EXPECT_EQ(ReadWholeFile("out.csv"), "a,b\r\n\0c"s);
  EXPECT_EQ(ModeOf("out.csv") & 0777, 0640u);
  EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"out.csv"});
}

TEST(WriteFileWhole, ReplacesAnExistingFileWhole) {
  ScopedWorkDir dir;
  WriteWholeFile("out.csv", "a much longer earlier table\r\n");
  std::string err;
  ASSERT_TRUE(WriteFileWhole(dir.path() + "/out.csv", "new\r\n", &err)) << err;
  EXPECT_EQ(ReadWholeFile("out.csv"), "new\r\n");
  EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"out.csv"});
}

TEST(WriteFileWhole, ReplacesAPlantedLinkWithoutWritingThroughIt) {
  ScopedWorkDir dir;
  WriteWholeFile("precious", "keep");
  ASSERT_EQ(::symlink("precious", "out.csv"), 0);
  std::string err;
  ASSERT_TRUE(WriteFileWhole("out.csv", "table", &err)) << err;
  EXPECT_EQ(ReadWholeFile("precious"), "keep");
  EXPECT_TRUE(S_ISREG(ModeOf("out.csv")));
  EXPECT_EQ(ReadWholeFile("out.csv"), "table");
}

struct FailCase {
  std::string path;
  std::string reason;  // strerror text the message must carry
};

TEST(WriteFileWhole, FailsWithTheReasonAndLeavesNothingBehind) {
  const std::vector<FailCase> cases = {
      {"missing/out.csv", "No such file or directory"},  // no temporary can be made
      {"plain/out.csv", "Not a directory"},
      {"folder", "Is a directory"},  // the temporary is written, the rename fails
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.path);
    ScopedWorkDir dir;
    WriteWholeFile("plain", "keep");
    ASSERT_EQ(::mkdir("folder", 0755), 0);
    std::string err;
    EXPECT_FALSE(WriteFileWhole(c.path, "table", &err));
    EXPECT_NE(err.find(c.path), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    // For "folder" the temporary already exists when the rename fails, so this also shows that it
    // was removed.
    EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_EQ(ReadWholeFile("plain"), "keep");
    EXPECT_FALSE(WriteFileWhole(c.path, "table", nullptr));  // the reason is optional
  }
}

// Lowers the largest file this process may write, so that a write fails
// part-way as on a full disk; a failing write then reports EFBIG rather than
// killing the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The signal is ignored before the limit drops and restored only after the limit is back, so
    // its default action, ending the process, cannot strike in between.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit lowered = previous_;
    // Only the soft limit moves; with the hard limit untouched, an unprivileged process can raise
    // it again.
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST(WriteFileWhole, AFailedWriteKeepsTheEarlierFile) {
  ScopedWorkDir dir;
  WriteWholeFile("out.csv", "earlier");
  std::string err;
  bool ok = true;
  {
    // The 4096 bytes overrun the 16 allowed. The block lifts the limit before the assertions,
    // whose output may itself go to a file.
    FileSizeLimit limit(16);
    ok = WriteFileWhole("out.csv", std::string(4096, 'x'), &err);
  }
  EXPECT_FALSE(ok);
  EXPECT_NE(err.find("File too large"), std::string::npos) << err;
  EXPECT_EQ(ReadWholeFile("out.csv"), "earlier");
  EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"out.csv"});
}

}  // namespace

/*
 * Saving, reading and file numbers are checked against real files, byte for byte where line ends
 * matter. The fixture gives each test a fresh scratch folder, where relative names land, and an
 * open-file table. Some tests start a result off with stale text to prove it is replaced, or count
 * open files to prove none is left behind.
 */
#include "textfiles/text_files.h"

#include <gtest/gtest.h>

#include "tests/test_util.h"
#include "textfiles/file_service.h"

namespace {

class TextFilesTest : public testing::Test {
 protected:
  // Declared before `files_`, so the table closes its files before the folder is removed.
  ScopedWorkDir dir_;
  FileService files_;
};

TEST_F(TextFilesTest, SaveWritesValueAndOneLineEnd) {
  ASSERT_TRUE(SaveTextFile(files_, "domains.dat", "example.com\nexample.net"));
  // The LF inside the text is kept as it is; only the added line end is CR LF.
  EXPECT_EQ(ReadWholeFile("domains.dat"), "example.com\nexample.net\r\n");
  ASSERT_TRUE(SaveTextFile(files_, "domains.dat", ""));
  EXPECT_EQ(ReadWholeFile("domains.dat"), "\r\n");  // emptied, not appended to
}

TEST_F(TextFilesTest, SavedEmptyTextReadsBackAsOneEmptyItem) {
  ASSERT_TRUE(SaveTextFile(files_, "domains.dat", ""));
  FileService& files = files_;
  const int n = files.FreeFile();
  ASSERT_TRUE(files.OpenForInput(n, "domains.dat", nullptr));
  std::string_view item = "x";
  EXPECT_TRUE(files.ReadItem(n, &item));
  EXPECT_EQ(item, "");
  // CR LF counts as one separator, which moves the position from 0 to 2, the file's size.
  EXPECT_TRUE(files.AtEnd(n));
  files.CloseAll();
}

TEST_F(TextFilesTest, SaveClosesEveryOpenFile) {
  FileService& files = files_;
  WriteWholeFile("other.txt", "a");
  ASSERT_TRUE(files.OpenForInput(files.FreeFile(), "other.txt", nullptr));
  ASSERT_EQ(files.OpenCount(), 1);
  ASSERT_TRUE(SaveTextFile(files_, "domains.dat", "x"));
  EXPECT_EQ(files.OpenCount(), 0);
}

TEST_F(TextFilesTest, ReadFileItemsJoinsItemsAndClosesOnlyItsOwnFile) {
  WriteWholeFile("google.html", "Results <b>1</b>\r\nof about <b>2,340,000</b>\r\n");
  FileService& files = files_;
  const int held = files.FreeFile();
  ASSERT_TRUE(files.OpenForOutput(held, "held.txt", nullptr));
  std::string page;
  ReadFileItems(files_, "google.html", page);
  // The commas in 2,340,000 separate items as the line ends do, so 2, 340 and 000 join as 2340000.
  EXPECT_EQ(page, "Results <b>1</b>of about <b>2340000</b>");
  EXPECT_EQ(files.OpenCount(), 1);
  files.CloseAll();
}

TEST_F(TextFilesTest, ReadFileItemsOfMissingOrEmptyFileIsEmpty) {
  std::string result = "stale";
  ReadFileItems(files_, "missing.html", result);
  EXPECT_EQ(result, "");
  WriteWholeFile("empty.html", "");
  result = "stale";
  ReadFileItems(files_, "empty.html", result);
  EXPECT_EQ(result, "");
  EXPECT_EQ(files_.OpenCount(), 0);
}

// The next page is read into the string of the last one: nothing of the
// last one may stay behind, whether the next is longer, shorter or missing.
TEST_F(TextFilesTest, ReadFileItemsIntoTheLastPageKeepsNothingOfIt) {
  const std::string lines(5000, 'x');
  WriteWholeFile("long.html", "a, b\r\n" + lines + ",y\r\n");
  WriteWholeFile("short.html", "c,d\r\n");
  std::string page;
  ReadFileItems(files_, "short.html", page);
  EXPECT_EQ(page, "cd");
  ReadFileItems(files_, "long.html", page);
  // The blank after the first comma leads the next item and is dropped, so `a, b` gives ab.
  EXPECT_EQ(page, "ab" + lines + "y");
  ReadFileItems(files_, "short.html", page);
  EXPECT_EQ(page, "cd");
  ReadFileItems(files_, "missing.html", page);
  EXPECT_EQ(page, "");
  EXPECT_EQ(files_.OpenCount(), 0);
}

TEST_F(TextFilesTest, SaveThatCannotCreateItsFileSaysWhy) {
  std::string err;
  EXPECT_FALSE(SaveTextFile(files_, "no-such-folder/domains.dat", "x", &err));
  EXPECT_NE(err.find("No such file"), std::string::npos) << err;
  EXPECT_EQ(files_.OpenCount(), 0);
}

TEST_F(TextFilesTest, SaveReportsADiskThatIsFull) {
  std::string err;
  // On Linux /dev/full opens normally and refuses the data with ENOSPC, so the failure comes from
  // writing, not from opening.
  EXPECT_FALSE(SaveTextFile(files_, "/dev/full", std::string(100000, 'x'), &err));
  EXPECT_NE(err.find("No space"), std::string::npos) << err;
}

TEST_F(TextFilesTest, SaveClosesOnlyTheFilesOfItsOwnTable) {
  FileService other;
  WriteWholeFile("other.txt", "a");
  ASSERT_TRUE(other.OpenForInput(other.FreeFile(), "other.txt", nullptr));
  ASSERT_TRUE(SaveTextFile(files_, "domains.dat", "x"));
  EXPECT_EQ(other.OpenCount(), 1);
  other.CloseAll();
}

TEST_F(TextFilesTest, FileNumbersAreReusedAndBounded) {
  FileService files;
  EXPECT_EQ(files.FreeFile(), 1);
  std::string err;
  // Holds 255 files open at once, so the process's descriptor limit must allow that many besides
  // its own.
  for (int i = 1; i <= FileService::kMaxFiles; ++i)
    ASSERT_TRUE(files.OpenForOutput(i, "f" + std::to_string(i), &err)) << err;
  EXPECT_EQ(files.FreeFile(), 0);
  // 3 is in use and 0 lies below the range. Neither failure changes the table, so 7 is the lowest
  // free number once it is closed.
  EXPECT_FALSE(files.OpenForOutput(3, "again", &err));
  EXPECT_FALSE(files.OpenForOutput(0, "zero", &err));
  files.Close(7);
  EXPECT_EQ(files.FreeFile(), 7);
  files.CloseAll();
  EXPECT_EQ(files.FreeFile(), 1);
}

TEST_F(TextFilesTest, ExistsAndDelete) {
  WriteWholeFile("a.txt", "a");
  EXPECT_TRUE(FileService::Exists("a.txt"));
  EXPECT_TRUE(FileService::Delete("a.txt"));
  EXPECT_FALSE(FileService::Exists("a.txt"));
  EXPECT_TRUE(FileService::Delete("a.txt"));  // already gone is fine
}

}  // namespace

// The batch end to end: the built program run on real temporary directories,
// with standard input and standard error pipes (plain mode), so the console
// log shows each screen row once.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Runs the program on real files: each test fills a fresh temporary directory, starts the program
// there through RunAnsipage, then compares the exit status, the rows sent to standard error, or
// the files left behind. Expected appends the closing credit row to a list of rows, so a
// comparison through it also proves that the batch reached its end. The one run that stops early
// is compared against a bare list instead. No state passes between tests; what carries over does
// so from file to file within a single run.
std::vector<std::string> Expected(std::vector<std::string> rows) {
  rows.push_back(kCreditRow);
  return rows;
}

}  // namespace

TEST(Batch, ConvertsStatusesAndOrder) {
  ScopedTempDir dir;
  mkdir((dir / "Art").c_str(), 0755);
  // The sequence moves the cursor to row 2, column 5, so the page must show four blanks before
  // World.
  WriteFile(dir / "Art/one.ans", "Hello\r\n\x1b[2;5HWorld");
  WriteFile(dir / "Art/NOTES.TXT", "text");
  WriteFile(dir / "Art/old.ans", "x");
  mkdir((dir / "Art/OLD.ASC").c_str(), 0755);  // the output cannot be created

  RunResult run = RunAnsipage({"art/*.*"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  // Rows follow the order of the uppercased names, not the order of creation: NOTES, OLD, ONE. The
  // directory OLD.ASC also fits the pattern but gets no row, and neither error keeps ONE.ANS from
  // converting.
  EXPECT_EQ(Rows(run.err), Expected({
                               "Files to convert ART/*.*",
                               "",
                               "Extens. Error!> ART/NOTES.TXT",
                               "Writing Error!> ART/OLD.ANS",
                               kConverted + "ART/ONE.ANS",
                               "",
                           }));
  EXPECT_EQ(ReadFile(dir / "Art/ONE.ASC"), "Hello\r\n    World\r\n");
  // The listing is in byte order, capitals first. Comparing it whole also shows that the failed
  // output left no extra file behind.
  EXPECT_EQ(ListDirectory(dir / "Art"),
            (std::vector<std::string>{"NOTES.TXT", "OLD.ASC", "ONE.ASC", "old.ans", "one.ans"}));
}

TEST(Batch, WhichEntriesConvert) {
  ScopedTempDir dir;
  for (const char* name : {"x.ans", "y.Ans", "none", "dot.", "t.TXT", ".hidden.ans", "z.ans.bak"}) {
    WriteFile(dir / name, "z");
  }
  // A directory whose name has the right extension: it must give neither a row nor an output.
  mkdir((dir / "SUB.ANS").c_str(), 0755);
  WriteFile(dir / "done.asc", "earlier");  // outputs of earlier runs are matched too

  RunResult run = RunAnsipage({"*.*"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  // Only what follows the last dot counts as the extension, so Z.ANS.BAK is refused while
  // .HIDDEN.ANS converts. The dot sorts before the letters, which puts .HIDDEN.ANS first.
  EXPECT_EQ(Rows(run.err), Expected({
                               "Files to convert *.*",
                               "",
                               kConverted + ".HIDDEN.ANS",
                               "Extens. Error!> DONE.ASC",
                               "Extens. Error!> DOT.",
                               "Extens. Error!> NONE",
                               "Extens. Error!> T.TXT",
                               kConverted + "X.ANS",
                               kConverted + "Y.ANS",
                               "Extens. Error!> Z.ANS.BAK",
                               "",
                           }));
  for (const char* output : {".HIDDEN.ASC", "X.ASC", "Y.ASC"}) EXPECT_EQ(ReadFile(dir / output), "z\r\n");
  EXPECT_FALSE(FileExists(dir / "NONE.ASC"));
  EXPECT_FALSE(FileExists(dir / "T.ASC"));
  EXPECT_FALSE(FileExists(dir / "SUB.ASC"));
}

TEST(Batch, NothingMatchedAndMissingDirectory) {
  ScopedTempDir dir;
  struct EmptyCase {
    std::vector<std::string> args;
    std::vector<std::string> rows;
  };
  // A pattern without matches gives only the header and blank rows; a missing directory adds its
  // message, with either separator. The rows here leave out the credit row, which Expected adds
  // below.
  const EmptyCase cases[] = {
      {{"*.xyz"}, {"Files to convert *.XYZ", "", ""}},
      {{""}, {"Files to convert", "", ""}},
      {{"nodir/*.ans"}, {"Files to convert NODIR/*.ANS", "", "", "Directory not found!", "", ""}},
      {{"nodir\\*.ans"}, {"Files to convert NODIR\\*.ANS", "", "", "Directory not found!", "", ""}},
  };
  for (const EmptyCase& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult run = RunAnsipage(c.args, {.directory = dir.path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Rows(run.err), Expected(c.rows));
  }
}

TEST(Batch, NoParameterAndEndOfInputGiveTheEmptyPattern) {
  ScopedTempDir dir;
  WriteFile(dir / "a.ans", "a");
  RunResult run = RunAnsipage({}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  // The directory does hold a convertible file, so this shows that the empty pattern matches
  // nothing rather than everything.
  EXPECT_FALSE(FileExists(dir / "A.ASC"));
  EXPECT_EQ(Rows(run.err).back(), kCreditRow);
}

TEST(Batch, BothSeparatorsAndCaseInsensitivePaths) {
  ScopedTempDir dir;
  mkdir((dir / "Art").c_str(), 0755);
  mkdir((dir / "Art/Deep").c_str(), 0755);
  WriteFile(dir / "Art/Deep/one.ans", "1");
  WriteFile(dir / "Art/Deep/one.asc", "earlier");  // replaced, not doubled
  for (const std::string& pattern :
       std::vector<std::string>{"art\\deep\\*.ans", "ART/DEEP/O*.*", dir.path + "/art/deep/one.ans"}) {
    SCOPED_TRACE(pattern);
    RunResult run = RunAnsipage({pattern}, {.directory = dir.path});
    std::vector<std::string> rows = Rows(run.err);
    // Guards the indexing below. The number of rows differs by pattern: O*.* also matches one.asc,
    // whose own row comes after that of ONE.ANS, so only rows 0 and 2 are compared.
    ASSERT_GE(rows.size(), 3u);
    const std::string upper = Upper(pattern);
    EXPECT_EQ(rows[0], "Files to convert " + upper);
    // The path is shown as typed, uppercased, up to and including its last separator, so
    // backslashes stay backslashes in the row.
    EXPECT_EQ(rows[2], kConverted + upper.substr(0, upper.find_last_of("/\\") + 1) + "ONE.ANS");
    // The existing one.asc takes the new page under its lowercase name; a second file ONE.ASC
    // would show up here.
    EXPECT_EQ(ListDirectory(dir / "Art/Deep"), (std::vector<std::string>{"one.ans", "one.asc"}));
    EXPECT_EQ(ReadFile(dir / "Art/Deep/one.asc"), "1\r\n");
  }
}

TEST(Batch, SavedPositionAndEraseFlagCarryFromFileToFile) {
  ScopedTempDir dir;
  // Saves row 3, column 5 before writing, which gives the two empty lines and four blanks expected
  // below.
  WriteFile(dir / "1.ans", "\x1b[3;5H\x1b[sfirst");
  // The X is written at the restored position and then erased, so nothing but the form feed is
  // left of this page.
  WriteFile(dir / "2.ans", "\x1b[uX\x1b[2J");
  WriteFile(dir / "3.ans", "");
  RunResult run = RunAnsipage({"*.ans"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "1.ASC"), "\r\n\r\n    first\r\n");
  EXPECT_EQ(ReadFile(dir / "2.ASC"), "\f");
  // An empty input still gets an output, and its form feed can only come from the erase in 2.ans.
  EXPECT_EQ(ReadFile(dir / "3.ASC"), "\f");
}

// A status line longer than the 80 columns of the log's window takes
// several rows: its outcome stands at the start of its first row, where
// "Converting" stood, so that a search for the rows that start with
// "Writing Error!> " finds every failed file; the next line starts on the
// row after its last character, with no empty row after a line that fills
// its last row. Lines of 80 (one full row), 92, 97 (the word's 14 columns
// reach past the path's end on the last row), 160 and 222 columns, with and
// without -q (which writes only the failed line, once its outcome is known).
TEST(Batch, StatusLineLongerThanTheWindow) {
  const auto rowsOf = [](const std::string& line) {
    std::vector<std::string> rows;
    for (size_t at = 0; at < line.size(); at += 80) rows.push_back(line.substr(at, 80));
    return rows;
  };
  for (int directoryLength : {58, 70, 75, 138, 200}) {
    for (bool quiet : {false, true}) {
      SCOPED_TRACE(std::to_string(directoryLength) + (quiet ? " -q" : ""));
      ScopedTempDir dir;
      const std::string directory(directoryLength, 'D');
      ASSERT_EQ(mkdir((dir / directory).c_str(), 0755), 0);
      WriteFile(dir / directory + "/a.ans", "a");
      ASSERT_EQ(mkdir((dir / directory + "/A.ASC").c_str(), 0755), 0);  // in the way: "Writing Error!"
      WriteFile(dir / directory + "/b.ans", "b");
      const std::string failed = "Writing Error!> " + directory + "/A.ANS";
      std::vector<std::string> args = {directory + "/*.ans"};
      if (quiet) args.insert(args.begin(), "-q");
      RunResult run = RunAnsipage(args, {.directory = dir.path});
      EXPECT_EQ(run.exitCode, 0);
      const std::vector<std::string> rows = Rows(run.err);
      size_t at = 0;  // the header wraps too
      while (at < rows.size() && rows[at].rfind("Writing Error!> ", 0) != 0) at++;
      ASSERT_LT(at, rows.size()) << run.err;
      std::vector<std::string> expected = rowsOf(failed);
      if (!quiet) {
        // One column per byte: the word's glyph in UTF-8 replaces byte 2 once the rows are cut.
        for (const std::string& row : rowsOf("\x02  Converted  > " + directory + "/B.ANS")) {
          expected.push_back(row[0] == '\x02' ? "\u263B" + row.substr(1) : row);
        }
        expected.push_back("");
        expected.push_back(kCreditRow);
      }
      EXPECT_EQ(std::vector<std::string>(rows.begin() + static_cast<std::ptrdiff_t>(at), rows.end()), expected);
      EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                              [](const std::string& row) { return row.rfind("Writing Error!> ", 0) == 0; }),
                1);
    }
  }
}

TEST(Batch, ADanglingLinkCannotBeRead) {
  ScopedTempDir dir;
  // The link's target does not exist, so the name is found in the directory but opening it fails.
  symlink("gone.ans", (dir / "bad.ans").c_str());
  WriteFile(dir / "good.ans", "ok");
  RunResult run = RunAnsipage({"*.ans"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Rows(run.err), Expected({"Files to convert *.ANS", "", "Reading Error!> BAD.ANS",
                                     kConverted + "GOOD.ANS", ""}));
  EXPECT_FALSE(FileExists(dir / "BAD.ASC"));
}

// A page larger than the output buffer meets a file size limit: the run
// stops at once with the failed write's status. The log ends with the
// status line under way, every row of it when its path is long.
TEST(Batch, AWriteFailingMidPageStopsTheRun) {
  std::string big;
  for (int row = 0; row < 61; row++) big += std::string(200, 'a' + row % 26) + "\r\n";
  for (const std::string folder : {"", "DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD/"}) {
    SCOPED_TRACE(folder);
    ScopedTempDir dir;
    if (!folder.empty()) {
      ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
    }
    WriteFile(dir / folder + "big.ans", big);
    WriteFile(dir / folder + "BIG.ASC", "earlier");
    WriteFile(dir / folder + "later.ans", "never reached");
    RunResult run = RunAnsipage({folder + "*.ans"}, {.directory = dir.path, .fileSizeLimit = 1000});
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_EQ(run.out, "Runtime error 101 at 0001:02C8.\r\n");
    const std::string line = "  Converting  > " + folder + "BIG.ANS";
    std::vector<std::string> rows = {line.substr(0, 80)};
    if (line.size() > 80) rows.push_back(line.substr(80));
    EXPECT_EQ(StatusRows(run.err), rows);
    EXPECT_EQ(ReadFile(dir / folder + "BIG.ASC"), "earlier");
    EXPECT_FALSE(FileExists(dir / folder + "LATER.ASC"));
    EXPECT_FALSE(HasTemporaryFile(dir / folder));
  }
}

// The same limit met only when the last buffer goes out at close: the file
// is not converted, the earlier output stays, and the batch goes on.
TEST(Batch, AFailedCloseIsAWritingError) {
  ScopedTempDir dir;
  WriteFile(dir / "a.ans", std::string(100, 'x'));
  WriteFile(dir / "A.ASC", "earlier");
  WriteFile(dir / "b.ans", "b");
  // The 100 letters of a.ans exceed ten bytes, while the page of b.ans, three bytes with its line
  // end, fits under the same limit.
  RunResult run = RunAnsipage({"*.ans"}, {.directory = dir.path, .fileSizeLimit = 10});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Rows(run.err), Expected({"Files to convert *.ANS", "", "Writing Error!> A.ANS",
                                     kConverted + "B.ANS", ""}));
  EXPECT_EQ(ReadFile(dir / "A.ASC"), "earlier");
  EXPECT_EQ(ReadFile(dir / "B.ASC"), "b\r\n");
  EXPECT_FALSE(HasTemporaryFile(dir.path));
}

// A signed 32-bit size would make this file negative and skip it.
TEST(Batch, FilesOf2GiBAndMoreArePlayed) {
  ScopedTempDir dir;
  const std::string tail = "\x1b[2JEND";
  // The tail is 7 bytes long, so the size is 2,147,483,655, just past the signed 32-bit maximum.
  // The shift is done in off_t because it would overflow an int.
  const off_t size = (off_t{1} << 31) + static_cast<off_t>(tail.size());
  int fd = open((dir / "huge.ans").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // Writing only at offset 2^31 leaves a gap before the tail that reads as zero bytes, so the test
  // need not write 2 GiB itself.
  ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), size - tail.size()), static_cast<ssize_t>(tail.size()));
  close(fd);
  RunResult run = RunAnsipage({"huge.ans"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  // The erase in the tail discards everything the zero bytes put on the page, leaving the form
  // feed and END.
  EXPECT_EQ(ReadFile(dir / "HUGE.ASC"), "\fEND\r\n");
}

// The bundled examples converted in one run, compared whole with the pages
// kept beside the tests.
TEST(Batch, ExamplesMatchTheirGoldenPages) {
  ScopedTempDir dir;
  const std::string examples = std::string(ANSIPAGE_SOURCE_DIR) + "/examples";
  const std::string golden = std::string(ANSIPAGE_SOURCE_DIR) + "/tests/golden";
  // The examples are copied so that the outputs land in the temporary directory and not in the
  // source tree.
  for (const std::string& name : ListDirectory(examples)) WriteFile(dir / name, ReadFile(examples + "/" + name));
  RunResult run = RunAnsipage({"*.ans"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  std::vector<std::string> expected = ListDirectory(golden);
  // With an empty list the loop below would compare nothing and still pass.
  ASSERT_FALSE(expected.empty());
  for (const std::string& name : expected) EXPECT_EQ(ReadFile(dir / name), ReadFile(golden + "/" + name)) << name;
}

// Control bytes in a name show as glyphs; none of them acts on the console.
TEST(Batch, NamesNeverReachTheConsoleAsControlBytes) {
  ScopedTempDir dir;
  const std::string name = "a\nb\x07\x1b[2J\rc\x08.ans";
  WriteFile(dir / name, "x");
  RunResult run = RunAnsipage({"*.ans"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Rows(run.err), Expected({"Files to convert *.ANS", "",
                                     kConverted + "A\u25D9B\u2022\u2190[2J\u266AC\u25D8.ANS", ""}));
  // Only the display is changed: the output's real name keeps the control bytes, with its letters
  // uppercased.
  EXPECT_EQ(ReadFile(dir / "A\nB\x07\x1b[2J\rC\x08.ASC"), "x\r\n");
}

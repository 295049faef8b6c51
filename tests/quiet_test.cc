// Quiet runs end to end: -q shows only what failed, -c is quiet unless -v,
// and the outputs and exit codes stay those of the full console.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// A folder with one file of each outcome: converted, extension, reading
// and writing errors.
void MakeMixedFolder(const ScopedTempDir& dir) {
  WriteFile(dir / "good.ans", "g");
  WriteFile(dir / "notes.txt", "n");
  symlink("gone.ans", (dir / "dangling.ans").c_str());
  WriteFile(dir / "blocked.ans", "b");
  mkdir((dir / "BLOCKED.ASC").c_str(), 0755);  // the output cannot be created
  mkdir((dir / "sub").c_str(), 0755);
  WriteFile(dir / "sub/notes.txt", "n");
}

std::vector<std::string> WithOption(const std::string& option, std::vector<std::string> args) {
  args.insert(args.begin(), option);
  return args;
}

}  // namespace

// The quiet console is the full console's failure rows and nothing else;
// outputs and exit codes are the same, with and without --strict.
TEST(Quiet, ShowsOnlyFailuresAndMissingDirectories) {
  struct QuietCase {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> rows;  // the quiet console
    int strictExit;
  };
  const QuietCase cases[] = {
      {"all converted", {"good.ans"}, {}, 0},
      {"extension errors only", {"*.txt", "good.ans"}, {}, 0},
      {"failures in order",
       {"*.*"},
       {"Writing Error!> BLOCKED.ANS", "Reading Error!> DANGLING.ANS"},
       1},
      {"a missing directory after the files before it",
       {"good.ans", "nodir/*.ans", "dangling.ans"},
       {"Directory not found!", "Reading Error!> DANGLING.ANS"},
       1},
      // A pattern that matches nothing says so, as the full console's
      // header and empty status rows do; a directory not found says that
      // instead.
      {"a pattern that matches nothing", {"*.xyz"}, {"No file matches *.XYZ"}, 1},
      {"one line for each pattern that matches nothing, in order",
       {"*.xyz", "good.ans", "nodir/*.ans", "gone.ans", "dangling.ans", "*.zip"},
       {"No file matches *.XYZ", "Directory not found!", "No file matches GONE.ANS",
        "Reading Error!> DANGLING.ANS", "No file matches *.ZIP"},
       1},
      {"a folder without .ANS files", {"sub"}, {"No file matches SUB/*.ANS"}, 1},
      {"a tree without .ANS files", {"-r", "sub"}, {"No file matches SUB/ and the folders below it"}, 1},
      {"a file matched, if only by its extension", {"*.txt"}, {}, 0},
  };
  for (const QuietCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir full, quiet;
    MakeMixedFolder(full);
    MakeMixedFolder(quiet);
    RunResult shown = RunAnsipage(c.args, {.directory = full.path});
    for (const char* option : {"-q", "--quiet"}) {
      SCOPED_TRACE(option);
      RunResult run = RunAnsipage(WithOption(option, c.args), {.directory = quiet.path});
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(Rows(run.err), c.rows);
      EXPECT_EQ(ListDirectory(quiet.path), ListDirectory(full.path));
      EXPECT_EQ(RunAnsipage(WithOption(option, WithOption("--strict", c.args)), {.directory = quiet.path}).exitCode,
                c.strictExit);
    }
    // Each quiet row is a row of the full console, but those that say
    // what the full console's header says.
    const std::vector<std::string> shownRows = Rows(shown.err);
    for (const std::string& row : c.rows) {
      const bool own = row.rfind("No file matches ", 0) == 0;
      EXPECT_EQ(std::find(shownRows.begin(), shownRows.end(), row) != shownRows.end(), !own) << row;
    }
  }
}

// Pages on standard output: the console stays quiet unless -v asks for it,
// so a page on a terminal is never mixed with status lines.
TEST(Quiet, PagesToStandardOutputAreQuietUnlessVerbose) {
  ScopedTempDir dir;
  MakeMixedFolder(dir);
  RunResult quiet = RunAnsipage({"-c", "*.*"}, {.directory = dir.path});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.out, "b\r\ng\r\n");  // BLOCKED.ASC is in the way of a file, not of a page
  EXPECT_EQ(Rows(quiet.err), std::vector<std::string>{"Reading Error!> DANGLING.ANS"});

  RunResult verbose = RunAnsipage({"-c", "-v", "*.*"}, {.directory = dir.path});
  EXPECT_EQ(verbose.out, quiet.out);
  std::vector<std::string> rows = Rows(verbose.err);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows.front(), "Files to convert *.*");
  EXPECT_EQ(rows.back(), kCreditRow);
  EXPECT_EQ(StatusRows(verbose.err)[0], kConverted + "BLOCKED.ANS");

  // -q wins over -v for what is shown.
  EXPECT_EQ(Rows(RunAnsipage({"-c", "-qv", "good.ans"}, {.directory = dir.path}).err), std::vector<std::string>{});
  EXPECT_EQ(RunAnsipage({"-c", "--strict", "good.ans"}, {.directory = dir.path}).exitCode, 0);
  EXPECT_EQ(RunAnsipage({"-c", "--strict", "dangling.ans"}, {.directory = dir.path}).exitCode, 1);
  RunResult none = RunAnsipage({"-c", "--strict", "*.xyz"}, {.directory = dir.path});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(Rows(none.err), std::vector<std::string>{"No file matches *.XYZ"});
}

// With no console write after a converted file, Ctrl-Break is still acted
// on between files.
TEST(Quiet, CtrlBreakEndsAQuietRun) {
  ScopedTempDir dir;
  symlink("gone.ans", (dir / "0.ans").c_str());  // the one line shown, first
  for (int i = 1; i <= 5000; i++) WriteFile(dir / std::to_string(i) + ".ans", "x");
  RunningAnsipage running = StartAnsipage({"-q", "*.ans"}, {.directory = dir.path, .timeLimit = 60});
  ASSERT_TRUE(WaitForConsole(running, "Reading Error!"));
  kill(running.pid, SIGINT);
  RunResult run = FinishAnsipage(running);
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_NE(run.err.find("^C"), std::string::npos);
  EXPECT_FALSE(FileExists(dir / "5000.ASC"));
}

// Failures that say why, end to end: with -v each "Reading Error!" or
// "Writing Error!" line is followed by the system's reason, and a folder
// that cannot be listed says "Directory not found!". Real faults: modes, a
// FIFO, a full and a read-only file system (small tmpfs mounts in a mount
// namespace of the run's own).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The indented row that follows a failure under -v.
std::string Reason(const std::string& text) { return std::string(16, ' ') + text; }

const std::string kHint = "; write the pages elsewhere with -o DIR";

// Runs the program with a tmpfs mounted at `mountPoint` (below the run's
// folder) in a mount namespace of its own, after `setup` (shell commands run
// there first, then `remount`, e.g. "mount -o remount,ro ro").
std::vector<std::string> UnderTmpfs(const std::string& mountPoint, const std::string& size, const std::string& setup,
                                    const std::string& remount = "") {
  std::string script = "mount -t tmpfs -o size=" + size + " none " + mountPoint + " && " + setup;
  if (!remount.empty()) script += " && " + remount;
  return {"unshare", "-m", "sh", "-c", script + " && exec \"$@\"", "sh"};
}

// Why a tmpfs cannot be mounted here, or "" when it can.
std::string WhyNoMount() {
  if (!IsRoot()) return "mounting a small tmpfs needs root (CI runs as root)";
  ScopedTempDir probe;
  std::string command = "unshare -m sh -c 'mount -t tmpfs -o size=64k none " + probe.path + "' >/dev/null 2>&1";
  if (system(command.c_str()) != 0) return "mounting a tmpfs in a mount namespace was refused here";
  return "";
}

}  // namespace

// A file that may not be read, an output that may not be written in the
// input's folder (with the hint) or in the -o folder (without), a FIFO.
TEST(Reasons, VerboseFailuresSayWhy) {
  ScopedTempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  const bool root = IsRoot();
  // As root, modes bind nobody only: the files are root's, the run nobody's.
  mkdir((dir / "art").c_str(), 0755);
  WriteFile(dir / "art/secret.ans", "s");
  chmod((dir / "art/secret.ans").c_str(), root ? 0600 : 0000);
  WriteFile(dir / "art/open.ans", "o");
  ASSERT_EQ(mkfifo((dir / "art/pipe.ans").c_str(), 0644), 0);
  if (!root) chmod((dir / "art").c_str(), 0555);
  mkdir((dir / "shut").c_str(), root ? 0755 : 0555);
  mkdir((dir / "free").c_str(), 0777);
  chmod((dir / "free").c_str(), 0777);  // whatever the umask

  const std::string denied = strerror(EACCES);
  struct ReasonCase {
    std::vector<std::string> args;
    std::vector<std::string> rows;  // the status rows
  };
  const ReasonCase cases[] = {
      {{"-v", "art"},
       {"Writing Error!> ART/OPEN.ANS", Reason(denied + kHint), "Reading Error!> ART/PIPE.ANS",
        Reason("not a regular file"), "Reading Error!> ART/SECRET.ANS", Reason(denied)}},
      {{"-v", "-o", "shut", "art/open.ans"}, {"Writing Error!> ART/OPEN.ANS", Reason(denied)}},
      {{"-v", "-o", "free", "art/open.ans"}, {kConverted + "ART/OPEN.ANS"}},
      {{"art"},
       {"Writing Error!> ART/OPEN.ANS", "Reading Error!> ART/PIPE.ANS", "Reading Error!> ART/SECRET.ANS"}},
  };
  for (const ReasonCase& c : cases) {
    std::string trace;
    for (const std::string& arg : c.args) trace += arg + " ";
    SCOPED_TRACE(trace);
    RunResult run = RunAnsipage(c.args, {.directory = dir.path, .timeLimit = 30, .asNobody = root});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(StatusRows(run.err), c.rows);
  }
  // Quiet and verbose: the failures with their reasons, nothing else.
  RunResult quiet = RunAnsipage({"-qv", "art/secret.ans", "art/open.ans"}, {.directory = dir.path, .asNobody = root});
  EXPECT_EQ(Rows(quiet.err), (std::vector<std::string>{"Reading Error!> ART/SECRET.ANS", Reason(denied),
                                                      "Writing Error!> ART/OPEN.ANS", Reason(denied + kHint)}));
  chmod((dir / "art").c_str(), 0755);
}

// A full file system, and a read-only one in the input's own folder.
TEST(Reasons, FullAndReadOnlyFileSystems) {
  const std::string why = WhyNoMount();
  if (!why.empty()) GTEST_SKIP() << why;
  ScopedTempDir dir;
  mkdir((dir / "small").c_str(), 0755);
  mkdir((dir / "ro").c_str(), 0755);
  WriteFile(dir / "one.ans", "one");

  // The page is written out as the output closes, into a file system that
  // a filler took whole.
  RunResult full = RunAnsipage({"-v", "--strict", "-o", "small", "one.ans"},
                               {.directory = dir.path, .timeLimit = 30,
                                .under = UnderTmpfs("small", "64k", "(cat /dev/zero > small/fill 2>/dev/null || true)")});
  EXPECT_EQ(full.exitCode, 1) << full.err;
  EXPECT_EQ(StatusRows(full.err), (std::vector<std::string>{"Writing Error!> ONE.ANS", Reason(strerror(ENOSPC))}));

  RunResult readOnly =
      RunAnsipage({"-v", "--strict", "ro"}, {.directory = dir.path, .timeLimit = 30,
                                             .under = UnderTmpfs("ro", "64k", "printf x > ro/a.ans", "mount -o remount,ro ro")});
  EXPECT_EQ(readOnly.exitCode, 1) << readOnly.err;
  EXPECT_EQ(StatusRows(readOnly.err),
            (std::vector<std::string>{"Writing Error!> RO/A.ANS", Reason(std::string(strerror(EROFS)) + kHint)}));
}

// A folder that may be searched but not listed: a pattern with wildcards
// cannot use it ("Directory not found!", which counts for --strict), a
// named file in it still converts. A missing folder says why too, under -v.
TEST(Reasons, AFolderThatCannotBeListed) {
  ScopedTempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  const bool root = IsRoot();
  mkdir((dir / "locked").c_str(), 0755);
  WriteFile(dir / "locked/a.ans", "a");
  if (root) {
    chown((dir / "locked").c_str(), NobodyUid(), NogroupGid());
    chown((dir / "locked/a.ans").c_str(), NobodyUid(), NogroupGid());
  }
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0311), 0);
  struct ListCase {
    std::vector<std::string> args;
    std::vector<std::string> rows;
    int exitCode;
  };
  const ListCase cases[] = {
      {{"locked/*.ans"}, {"Files to convert LOCKED/*.ANS", "", "", "Directory not found!", "", "", kCreditRow}, 0},
      {{"--strict", "locked/*.ans"},
       {"Files to convert LOCKED/*.ANS", "", "", "Directory not found!", "", "", kCreditRow},
       1},
      {{"-qv", "locked/*.ans"}, {"Directory not found!", Reason("LOCKED/: " + std::string(strerror(EACCES)))}, 0},
      {{"-qv", "nodir/*.ans"}, {"Directory not found!", Reason("NODIR/: " + std::string(strerror(ENOENT)))}, 0},
      {{"-q", "--strict", "locked/a.ans"}, {}, 0},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 1] + " " + c.args[0]);
    RunResult run = RunAnsipage(c.args, {.directory = dir.path, .asNobody = root});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(Rows(run.err), c.rows);
  }
  EXPECT_TRUE(FileExists(dir / "locked/A.ASC"));
  chmod((dir / "locked").c_str(), 0755);
}

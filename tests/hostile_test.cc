// Directories filled by strangers, run end to end on real temporary trees:
// names that look like paths, links and FIFOs where files should be, case
// twins, set-id and read-only outputs, a directory that may be searched but
// not listed, runs killed or started without standard descriptors, lists
// the shell expanded, access lists, hard links and sticky folders.
// Nothing outside the pattern's directory may change, and no output may be
// more privileged or more readable than its input.
//
// The test runs as root, as CI does, and acts as nobody where a case needs
// an unprivileged user; without root, those cases are skipped with a
// message.

#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/names.h"
#include "test_support.h"

namespace {

constexpr const char* kNeedsRoot = "needs root to give files to other owners (CI runs as root)";

// AddressSanitizer reads its options and the program's memory from /proc:
// a sanitized program cannot run without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct stat Lstat(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info;
}

// A regular file with its mode and owner set (chown first: it clears set-id bits).
void MakeFile(const std::string& path, const std::string& bytes, mode_t mode, uid_t owner = 0, gid_t group = 0) {
  WriteFile(path, bytes);
  ASSERT_EQ(lchown(path.c_str(), owner, group), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void MakeDirectory(const std::string& path, mode_t mode, uid_t owner = 0) {
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(chown(path.c_str(), owner, owner == 0 ? 0 : NogroupGid()), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// Everything under `root` but the subtree `skip`: per path its kind, mode,
// owner, inode and contents (a link's target text), none followed.
std::map<std::string, std::string> Snapshot(const std::string& root, const std::string& skip) {
  std::map<std::string, std::string> nodes;
  namespace fs = std::filesystem;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string path = it->path().string();
    if (path == skip) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat info = Lstat(path);
    std::string node = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + ":" +
                       std::to_string(info.st_gid) + " #" + std::to_string(info.st_ino);
    if (S_ISREG(info.st_mode)) node += " " + ReadFile(path);
    if (S_ISLNK(info.st_mode)) node += " -> " + fs::read_symlink(it->path(), error).string();
    nodes[path] = node;
  }
  return nodes;
}

// `path` with every "/" made a "\".
std::string Backslashed(std::string path) {
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

// Whether nobody (group nogroup, no other groups) may open `path` for
// reading: what the modes, the folders on the way and any access list
// allow, as the kernel decides it.
bool NobodyMayRead(const std::string& path) {
  const uid_t nobody = NobodyUid();
  const gid_t nogroup = NogroupGid();
  pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0) _exit(2);
    _exit(open(path.c_str(), O_RDONLY | O_NONBLOCK) >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A sparse file of `size` zero bytes: slow enough to play that the test can
// act while the run is on it.
void MakeSparse(const std::string& path, off_t size) {
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

// What the shell hands over for `pattern` typed in `directory`: the names
// that match, sorted, relative to `directory` as typed.
std::vector<std::string> ShellExpanded(const std::string& directory, const std::string& pattern) {
  std::vector<std::string> names;
  glob_t found{};
  if (glob((directory + "/" + pattern).c_str(), 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; i++) names.push_back(std::string(found.gl_pathv[i]).substr(directory.size() + 1));
  }
  globfree(&found);
  return names;
}

}  // namespace

// Case 1: an existing output with a set-id bit, owned by someone else or by
// the running user, or a link at the output's name to a set-id file outside.
// Root's output never carries such a bit, and the link's target is left alone.
TEST(Hostile, SetIdBitsNeverReachAnOutput) {
  if (!IsRoot()) GTEST_SKIP() << kNeedsRoot;
  ScopedTempDir dir;
  const uid_t nobody = NobodyUid();
  const gid_t nogroup = NogroupGid();
  MakeDirectory(dir / "art", 0755, nobody);
  MakeDirectory(dir / "outside", 0755);
  MakeFile(dir / "outside/setid", "#!/bin/sh\n", 06755, nobody, nogroup);
  struct SetIdCase {
    const char* base;
    mode_t mode;    // of the existing output
    uid_t owner;
    bool link;      // the output's name is a link to outside/setid
    mode_t result;  // the new output's mode (umask 022)
  };
  const SetIdCase cases[] = {
      {"OTHERS", 04755, nobody, false, 0644},  // someone else's: a new file's mode
      {"OWN", 06775, 0, false, 0664},          // root's own: its read and write bits
      {"STICKY", 01666, 0, false, 0666},
      {"LINK", 0, 0, true, 0644},              // never a mode read through a link
  };
  for (const SetIdCase& c : cases) {
    const std::string base = c.base;
    MakeFile(dir / "art/" + base + ".ans", "page of " + base, 0644, nobody, nogroup);
    if (c.link) {
      ASSERT_EQ(symlink("../outside/setid", (dir / "art/" + base + ".ASC").c_str()), 0);
    } else {
      MakeFile(dir / "art/" + base + ".ASC", "old", c.mode, c.owner, c.owner == 0 ? 0 : nogroup);
    }
  }
  RunResult run = RunAnsipage({"art/*.ans"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  for (const SetIdCase& c : cases) {
    SCOPED_TRACE(c.base);
    const std::string output = dir / "art/" + c.base + ".ASC";
    struct stat info = Lstat(output);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, c.result);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(ReadFile(output), "page of " + std::string(c.base) + "\r\n");
  }
  EXPECT_EQ(ModeOf(dir / "outside/setid"), 06755u);
  EXPECT_EQ(ReadFile(dir / "outside/setid"), "#!/bin/sh\n");
}

// Case 2: entries whose names hold "..\", or start with "\" and name an
// absolute path, are names: read and written in the searched directory.
// Nothing outside it changes, not even when the pattern's directory is a
// link that is swapped for another while the first (long) file plays.
TEST(Hostile, NamesFoundOnDiskAreNeverReadAsPaths) {
  ScopedTempDir dir;
  mkdir((dir / "victim").c_str(), 0755);
  WriteFile(dir / "victim/notes.ans", "the victim's own");
  WriteFile(dir / "victim/notes.asc", "precious");
  WriteFile(dir / "victim/b.asc", "precious too");
  mkdir((dir / "art").c_str(), 0755);
  const std::string names[] = {
      "..\\victim\\notes.ans",
      Backslashed(dir.path) + "\\victim\\notes.ans",
      "..\\VICTIM\\B.ans",
  };
  for (const std::string& name : names) WriteFile(dir / "art/" + name, "attack");
  MakeSparse(dir / "art/a.ans", off_t{256} << 20);
  WriteFile(dir / "art/b.ans", "b");
  ASSERT_EQ(symlink("art", (dir / "current").c_str()), 0);
  const std::map<std::string, std::string> before = Snapshot(dir.path, dir / "art");

  RunningAnsipage running = StartAnsipage({"current/*.ans"}, {.directory = dir.path, .timeLimit = 60});
  // The first name is done (plain mode shows a row once it is complete): the
  // long one plays.
  ASSERT_TRUE(WaitForConsole(running, kConverted + "CURRENT/..\\VICTIM\\B.ANS"));
  // The link now names the victim's directory.
  ASSERT_EQ(symlink("victim", (dir / "swapped").c_str()), 0);
  ASSERT_EQ(rename((dir / "swapped").c_str(), (dir / "current").c_str()), 0);
  RunResult run = FinishAnsipage(running);
  EXPECT_EQ(run.exitCode, 0);
  std::vector<std::string> statuses = StatusRows(run.err);
  ASSERT_EQ(statuses.size(), 5u) << run.err;
  for (const std::string& status : statuses) EXPECT_EQ(status.rfind(kConverted + "CURRENT/", 0), 0u) << status;

  std::map<std::string, std::string> after = Snapshot(dir.path, dir / "art");
  after[dir / "current"] = before.at(dir / "current");  // the test's own swap
  EXPECT_EQ(after, before);
  EXPECT_EQ(ReadFile(dir / "art/..\\VICTIM\\NOTES.ASC"), "attack\r\n");
  EXPECT_EQ(ReadFile(dir / "art/..\\VICTIM\\B.ASC"), "attack\r\n");
  EXPECT_EQ(ReadFile(dir / "art/" + Backslashed(UpperCaseName(dir.path)) + "\\VICTIM\\NOTES.ASC"), "attack\r\n");
  EXPECT_EQ(ReadFile(dir / "art/B.ASC"), "b\r\n");
}

// Case 3: a link to a file that others may not read gives an output that
// they may not read either: not through the file's mode, not through a
// folder on the way that they may not search, and not through an access
// list that the output's directory hands down. Group read stays only for the
// input's own group, and read by others only for an output of the input's
// group when the input's group may not read it.
TEST(Hostile, AnOutputIsNeverMoreReadableThanItsInput) {
  if (!IsRoot()) GTEST_SKIP() << kNeedsRoot;
  ScopedTempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  const uid_t nobody = NobodyUid();
  const gid_t nogroup = NogroupGid();
  MakeDirectory(dir / "outside", 0755);
  MakeDirectory(dir / "private", 0700);    // only its owner may search it
  MakeDirectory(dir / "grouponly", 0750);  // and root's group
  MakeDirectory(dir / "searchonly", 0711);
  MakeDirectory(dir / "art", 0777, nobody);
  MakeDirectory(dir / "shared", 0777, nobody);
  const bool accessLists = LetNobodyRead(dir / "shared", true);
  struct ReadersCase {
    const char* name;
    const char* folder;  // where the secret the link names lies
    mode_t mode;         // of the secret
    gid_t group;
    mode_t result;
  };
  const ReadersCase cases[] = {
      {"OWNER", "outside", 0600, 0, 0600},
      {"NOBODY", "outside", 0000, 0, 0600},
      {"GROUP", "outside", 0640, 0, 0640},  // the output's group (root's) is the input's
      {"OTHERGROUP", "outside", 0640, nogroup, 0600},
      {"EVERYONE", "outside", 0604, 0, 0604},       // but the input's group, which is the output's
      {"NOTITSGROUP", "outside", 0604, nogroup, 0600},  // but nogroup, others of an output of root's group
      {"PUBLIC", "outside", 0644, nogroup, 0644},
      {"PRIVATE", "private", 0644, 0, 0600},
      {"GROUPFOLDER", "grouponly", 0644, 0, 0640},
      {"SEARCHONLY", "searchonly", 0644, 0, 0644},
  };
  for (const char* folder : {"art", "shared"}) {
    for (const ReadersCase& c : cases) {
      const std::string name = c.name;
      MakeFile(dir / c.folder + "/" + name, "secret " + name, c.mode, 0, c.group);
      const std::string link = "../" + std::string(c.folder) + "/" + name;
      ASSERT_EQ(symlink(link.c_str(), (dir / folder + "/" + name + ".ans").c_str()), 0);
    }
  }
  RunResult run = RunAnsipage({"art/*.ans", "shared/*.ans"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  for (const char* folder : {"art", "shared"}) {
    if (std::string(folder) == "shared" && !accessLists) {
      std::cout << "Not checked here: the file system of " << dir.path << " has no access lists\n";
      continue;
    }
    for (const ReadersCase& c : cases) {
      SCOPED_TRACE(std::string(folder) + "/" + c.name);
      const std::string output = dir / folder + "/" + c.name + ".ASC";
      EXPECT_EQ(ReadFile(output), "secret " + std::string(c.name) + "\r\n");
      EXPECT_EQ(ModeOf(output), c.result);
      if (NobodyMayRead(output)) {
        EXPECT_TRUE(NobodyMayRead(dir / folder + "/" + c.name + ".ans")) << "nobody may read the output, not the input";
      }
    }
  }
}

// The readers of an output follow the group the file got, not the one it
// was expected to get: the directory's owner may make it set-group-id, so
// that its files get the directory's group, while the batch runs. An input
// that only root's group may read then gives an output for root alone.
TEST(Hostile, AnOutputsReadersFollowTheGroupItGot) {
  if (!IsRoot()) GTEST_SKIP() << kNeedsRoot;
  ScopedTempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  const gid_t nogroup = NogroupGid();
  MakeDirectory(dir / "outside", 0755);
  MakeFile(dir / "outside/secret", "secret", 0640);
  MakeDirectory(dir / "art", 0755, NobodyUid());
  WriteFile(dir / "art/a.ans", "a");
  MakeSparse(dir / "art/b.ans", off_t{1} << 30);
  ASSERT_EQ(symlink("../outside/secret", (dir / "art/c.ans").c_str()), 0);
  RunningAnsipage running = StartAnsipage({"art/*.ans"}, {.directory = dir.path, .timeLimit = 120});
  ASSERT_TRUE(WaitForConsole(running, kConverted + "ART/A.ANS"));
  // What the directory's owner may do to it while the long one plays.
  ASSERT_EQ(chmod((dir / "art").c_str(), 02755), 0);
  RunResult run = FinishAnsipage(running);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(StatusRows(run.err).size(), 3u) << run.err;
  struct stat info = Lstat(dir / "art/C.ASC");
  EXPECT_EQ(info.st_gid, nogroup);  // handed down by the directory
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_FALSE(NobodyMayRead(dir / "art/C.ASC"));
  EXPECT_EQ(ReadFile(dir / "art/C.ASC"), "secret\r\n");
}

// Case 4: an existing output the running user may not write is not replaced:
// "Writing Error!" and the file as it was. Root may write any file with a
// write bit; one without any is the PC's read-only file.
TEST(Hostile, AnOutputTheUserMayNotWriteStaysAsItWas) {
  if (!IsRoot()) GTEST_SKIP() << kNeedsRoot;
  const uid_t nobody = NobodyUid();
  const gid_t nogroup = NogroupGid();
  struct WriteCase {
    const char* name;
    bool asNobody;  // the run's user; the directory is writable by it
    uid_t owner;    // of the existing output
    mode_t mode;
    bool replaced;
    mode_t result;  // the output's mode afterwards
  };
  const WriteCase cases[] = {
      {"root, read-only", false, 0, 0444, false, 0444},
      {"root, someone else's read-only", false, nobody, 0444, false, 0444},
      {"root, someone else's", false, nobody, 0644, true, 0644},
      {"root, own owner-write only", false, 0, 0200, true, 0200},
      {"nobody, root's", true, 0, 0644, false, 0644},
      {"nobody, root's writable by all", true, 0, 0666, true, 0644},
      {"nobody, own read-only", true, nobody, 0444, false, 0444},
      {"nobody, own", true, nobody, 0640, true, 0640},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    MakeDirectory(dir / "art", 0755, c.asNobody ? nobody : 0);
    MakeFile(dir / "art/out.ans", "new", 0644, nobody, nogroup);
    MakeFile(dir / "art/OUT.ASC", "old", c.mode, c.owner, c.owner == 0 ? 0 : nogroup);
    const ino_t inode = Lstat(dir / "art/OUT.ASC").st_ino;
    RunResult run = RunAnsipage({"art/*.ans"}, {.directory = dir.path, .asNobody = c.asNobody});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(StatusRows(run.err),
              std::vector<std::string>{(c.replaced ? kConverted : "Writing Error!> ") + "ART/OUT.ANS"});
    struct stat info = Lstat(dir / "art/OUT.ASC");
    EXPECT_EQ(info.st_mode & 07777, c.result);
    if (c.replaced) {
      EXPECT_EQ(info.st_uid, c.asNobody ? nobody : 0);
      EXPECT_EQ(ReadFile(dir / "art/OUT.ASC"), "new\r\n");
    } else {
      EXPECT_EQ(info.st_ino, inode);
      EXPECT_EQ(info.st_uid, c.owner);
      EXPECT_EQ(ReadFile(dir / "art/OUT.ASC"), "old");
    }
    EXPECT_FALSE(HasTemporaryFile(dir / "art"));
  }
}

// In a directory the user may not write to, an output that would not change
// stays and counts as converted; one that would change cannot be remade:
// "Writing Error!", the file as it was, and the batch goes on.
TEST(Hostile, OutputsInADirectoryTheUserMayNotWriteTo) {
  if (!IsRoot()) GTEST_SKIP() << kNeedsRoot;
  ScopedTempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  const uid_t nobody = NobodyUid();
  const gid_t nogroup = NogroupGid();
  MakeDirectory(dir / "art", 0755);
  MakeFile(dir / "art/same.ans", "same", 0644, nobody, nogroup);
  MakeFile(dir / "art/SAME.ASC", "same\r\n", 0644, nobody, nogroup);
  MakeFile(dir / "art/diff.ans", "new", 0644, nobody, nogroup);
  MakeFile(dir / "art/DIFF.ASC", "old\r\n", 0644, nobody, nogroup);
  MakeFile(dir / "art/none.ans", "none", 0644, nobody, nogroup);
  const ino_t same = Lstat(dir / "art/SAME.ASC").st_ino;
  RunResult run = RunAnsipage({"art/*.ans"}, {.directory = dir.path, .asNobody = true});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(StatusRows(run.err), (std::vector<std::string>{"Writing Error!> ART/DIFF.ANS",
                                                           "Writing Error!> ART/NONE.ANS",
                                                           kConverted + "ART/SAME.ANS"}));
  EXPECT_EQ(ReadFile(dir / "art/DIFF.ASC"), "old\r\n");
  EXPECT_EQ(Lstat(dir / "art/SAME.ASC").st_ino, same);
  EXPECT_FALSE(FileExists(dir / "art/NONE.ASC"));
}

// Case 5: names that differ only in case are all played, each by its own
// name; of two directories that differ only in case, the one typed wins.
TEST(Hostile, NamesThatDifferOnlyInCase) {
  ScopedTempDir dir;
  // The second file fetches the position the first saved: both were played.
  WriteFile(dir / "ONE.ANS", "\x1b[5;5H\x1b[s");
  WriteFile(dir / "one.ans", "\x1b[uX");
  mkdir((dir / "art").c_str(), 0755);
  mkdir((dir / "ART").c_str(), 0755);
  WriteFile(dir / "art/a.ans", "lower");
  WriteFile(dir / "ART/a.ans", "upper");

  RunResult run = RunAnsipage({"*.ans"}, {.directory = dir.path});
  EXPECT_EQ(StatusRows(run.err), (std::vector<std::string>{kConverted + "ONE.ANS", kConverted + "ONE.ANS"}));
  EXPECT_EQ(ReadFile(dir / "ONE.ASC"), "\r\n\r\n\r\n\r\n    X\r\n");
  EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"ART", "ONE.ANS", "ONE.ASC", "art", "one.ans"}));

  struct TypedCase { const char* pattern; const char* converted; const char* untouched; };
  for (const TypedCase& c : {TypedCase{"art/*.ans", "art", "ART"}, TypedCase{"ART/*.ans", "ART", "art"},
                             TypedCase{"Art/*.ans", "ART", "art"}}) {
    SCOPED_TRACE(c.pattern);
    unlink((dir / "art/A.ASC").c_str());
    unlink((dir / "ART/A.ASC").c_str());
    run = RunAnsipage({c.pattern}, {.directory = dir.path});
    EXPECT_EQ(ReadFile(dir / c.converted + "/A.ASC"), ReadFile(dir / c.converted + "/a.ans") + "\r\n");
    EXPECT_FALSE(FileExists(dir / c.untouched + "/A.ASC"));
  }
}

// Case 6: a directory that may be searched but not listed (mode 0311): a
// pattern without wildcards still finds its file; one with them finds
// nothing, as the names cannot be read.
TEST(Hostile, ANamedFileInADirectoryThatCannotBeListed) {
  if (!IsRoot()) GTEST_SKIP() << kNeedsRoot;
  ScopedTempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  const uid_t nobody = NobodyUid();
  MakeDirectory(dir / "noread", 0755, nobody);
  MakeFile(dir / "noread/c.ans", "seen", 0644, nobody, NogroupGid());
  MakeFile(dir / "noread/D.ANS", "upper", 0644, nobody, NogroupGid());
  ASSERT_EQ(chmod((dir / "noread").c_str(), 0311), 0);
  struct NamedCase { const char* pattern; std::vector<std::string> statuses; const char* output; };
  const NamedCase cases[] = {
      {"noread/c.ans", {kConverted + "NOREAD/C.ANS"}, "C.ASC"},
      {"noread/d.ans", {kConverted + "NOREAD/D.ANS"}, "D.ASC"},  // the name upper-cased
      {"noread/*.ans", {}, nullptr},
      {"noread/e.ans", {}, nullptr},
  };
  for (const NamedCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    RunResult run = RunAnsipage({c.pattern}, {.directory = dir.path, .asNobody = true});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(StatusRows(run.err), c.statuses);
    if (c.output != nullptr) {
      EXPECT_TRUE(FileExists(dir / "noread/" + c.output));
    }
  }
}

// Case 7, counted rather than timed: a batch reads its directory once, and
// once more after someone else changed it, however many files follow.
TEST(Hostile, TheDirectoryIsReadOnceAndOnceMoreAfterAChange) {
  if (system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed or may not trace here (CI installs it)";
  }
  ScopedTempDir dir;
  constexpr int kFiles = 2000;
  for (int i = 0; i < kFiles; i++) WriteFile(dir / "F" + std::to_string(10000 + i) + ".ans", "x");
  const std::string trace = dir.path + ".trace";
  // LeakSanitizer, in a sanitized build, cannot work under strace.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string noLeakCheck = "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0";
  RunningAnsipage running =
      StartAnsipage({"*.ans"}, {.directory = dir.path,
                                .timeLimit = 120,
                                .under = {"env", noLeakCheck, "strace", "-qq", "-e", "trace=getdents64", "-o", trace}});
  ASSERT_TRUE(WaitForConsole(running, "  Converted  ", kFiles / 2));
  WriteFile(dir / "someone-else.txt", "x");
  RunResult run = FinishAnsipage(running);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(StatusRows(run.err).size(), static_cast<size_t>(kFiles));
  // Each reading of the directory ends with a getdents64 that returns 0.
  int readings = 0;
  for (const std::string& line : Rows(ReadFile(trace))) readings += line.ends_with("= 0");
  unlink(trace.c_str());
  EXPECT_GE(readings, 1);
  EXPECT_LE(readings, 3);  // the search, the change, and one more should it fall in a reading
}

// Case 8: a run killed with SIGKILL leaves no temporary file, and a run
// started without standard input, output or error has /dev/null there, so
// no file of the batch takes their place.
TEST(Hostile, NothingLeftBehind) {
  ScopedTempDir dir;
  constexpr int kFiles = 3000;
  auto name = [&dir](int i, const char* extension) { return dir / "F" + std::to_string(10000 + i) + extension; };
  for (int i = 0; i < kFiles; i++) WriteFile(name(i, ".ans"), "x\r\ny");
  for (size_t killAfter : {100, 900, 1700, 2500}) {
    SCOPED_TRACE(killAfter);
    for (int i = 0; i < kFiles; i++) unlink(name(i, ".ASC").c_str());
    RunningAnsipage running = StartAnsipage({"*.ans"}, {.directory = dir.path, .timeLimit = 60});
    ASSERT_TRUE(WaitForConsole(running, "  Converted  ", killAfter));
    kill(running.pid, SIGKILL);
    EXPECT_EQ(FinishAnsipage(running).exitCode, 128 + SIGKILL);
    EXPECT_FALSE(HasTemporaryFile(dir.path));
  }

  MakeSparse(dir / "long.ans", off_t{1} << 30);
  for (int closed : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    SCOPED_TRACE(closed);
    RunningAnsipage running =
        StartAnsipage({"long.ans"}, {.directory = dir.path, .timeLimit = 60, .closedDescriptors = {closed}});
    const std::string descriptors = "/proc/" + std::to_string(running.pid) + "/fd";
    // What stands there while the input plays (while the program starts,
    // the test's pipes and the loader's files pass through).
    std::string target;
    for (int wait = 0; wait < 100000 && target.empty(); wait++) {
      std::error_code error;
      bool playing = false;
      for (const auto& fd : std::filesystem::directory_iterator(descriptors, error)) {
        playing |= std::filesystem::read_symlink(fd.path(), error).filename() == "long.ans";
      }
      std::filesystem::path link = std::filesystem::read_symlink(descriptors + "/" + std::to_string(closed), error);
      if (playing) {
        target = error ? "(closed)" : link.string();
      } else {
        usleep(50);
      }
    }
    kill(running.pid, SIGTERM);
    FinishAnsipage(running);
    EXPECT_EQ(target, "/dev/null");
  }
}

// A list the shell expanded converts exactly the files it lists. A link to a
// private directory named like an input is not followed into it (only a
// directory written with a "/" after it is), and a name that reads as a
// pattern (backslashes, wildcards, an absolute path in backslashes) is
// that file's name, never searched again: nothing outside the listed
// folder changes, with or without -o and "--", and -o receives only the
// pages of the listed files.
TEST(Hostile, AShellExpandedListConvertsExactlyTheFilesItLists) {
  ScopedTempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  const bool root = IsRoot();
  const uid_t stranger = root ? NobodyUid() : geteuid();
  MakeDirectory(dir / "private", 0700);
  MakeFile(dir / "private/keep.ans", "root's own", 0600);
  MakeFile(dir / "private/KEEP.ASC", "kept", 0600);
  MakeFile(dir / "private/secret.ans", "secret", 0600);
  MakeDirectory(dir / "upload", 0777, stranger);
  MakeDirectory(dir / "out", 0755);
  MakeFile(dir / "upload/a.ans", "a", 0644, stranger, root ? NogroupGid() : getegid());
  ASSERT_EQ(symlink((dir / "private").c_str(), (dir / "upload/evil.ans").c_str()), 0);
  const std::string names[] = {"\\..\\private\\*.ans", "\\..\\private\\k?ep.ans",
                               Backslashed(dir.path) + "\\private\\*.ans"};
  for (const std::string& name : names) MakeFile(dir / "upload/" + name, "", 0644, stranger, root ? NogroupGid() : getegid());
  const std::vector<std::string> listed = ShellExpanded(dir.path, "upload/*.ans");
  ASSERT_EQ(listed.size(), 5u);
  const std::map<std::string, std::string> before = Snapshot(dir.path, dir / "upload");
  struct ListCase { const char* name; std::vector<std::string> options; bool toOut; };
  const ListCase cases[] = {
      {"beside", {}, false},
      {"after --", {"--"}, false},
      {"with -o", {"-o", "out"}, true},
      {"with -o after --", {"-o", "out", "--"}, true},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), listed.begin(), listed.end());
    RunResult run = RunAnsipage(args, {.directory = dir.path});
    EXPECT_EQ(run.exitCode, 0);
    // Every listed file but the link to a directory, each by its own name.
    std::vector<std::string> expected;
    for (const std::string& name : listed) {
      if (name != "upload/evil.ans") expected.push_back(kConverted + Upper(name));
    }
    std::vector<std::string> statuses = StatusRows(run.err);
    std::sort(statuses.begin(), statuses.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(statuses, expected) << run.err;
    std::map<std::string, std::string> after = Snapshot(dir.path, dir / "upload");
    for (auto it = after.begin(); it != after.end();) {
      it = it->first.rfind(dir / "out/", 0) == 0 ? after.erase(it) : std::next(it);
    }
    std::map<std::string, std::string> expectedAfter = before;
    std::erase_if(expectedAfter, [&](const auto& node) { return node.first.rfind(dir / "out/", 0) == 0; });
    EXPECT_EQ(after, expectedAfter);
    if (c.toOut) {
      std::vector<std::string> outputs;
      for (const std::string& name : listed) {
        if (name != "upload/evil.ans") outputs.push_back(Upper(name.substr(7, name.size() - 11)) + ".ASC");
      }
      std::sort(outputs.begin(), outputs.end());
      EXPECT_EQ(ListDirectory(dir / "out"), outputs);
    }
  }
  EXPECT_EQ(ReadFile(dir / "private/KEEP.ASC"), "kept");
  EXPECT_FALSE(FileExists(dir / "private/SECRET.ASC"));
  EXPECT_FALSE(FileExists(dir / "out/SECRET.ASC"));

  // Written with a "/" after it, the link is followed, as asked.
  RunResult followed = RunAnsipage({"upload/evil.ans/"}, {.directory = dir.path});
  EXPECT_EQ(StatusRows(followed.err),
            (std::vector<std::string>{kConverted + "UPLOAD/EVIL.ANS/KEEP.ANS", kConverted + "UPLOAD/EVIL.ANS/SECRET.ANS"}));
  EXPECT_EQ(ReadFile(dir / "private/KEEP.ASC"), "root's own\r\n");
}

// A name the shell listed after "--" that is gone when the run reads it (a
// stranger removes it between the shell's expansion and the run, in a loop
// until the timing suits) is a missing name, never read as a pattern: its
// backslashes and wildcards reach no other folder, with or without -o or -r.
// Before "--" the same text is a pattern, as a user who quotes one means it.
TEST(Hostile, AListedNameThatIsGoneIsNeverReadAsAPattern) {
  ScopedTempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  const uid_t stranger = IsRoot() ? NobodyUid() : geteuid();
  MakeDirectory(dir / "private", 0700);
  MakeFile(dir / "private/keep.ans", "root's own", 0600);
  MakeFile(dir / "private/KEEP.ASC", "kept", 0600);
  MakeDirectory(dir / "upload", 0777, stranger);
  MakeDirectory(dir / "out", 0755);
  MakeFile(dir / "upload/a.ans", "a", 0644, stranger);
  // The shell's list, from before the stranger removed the first two names.
  const std::vector<std::string> listed = {"upload/\\..\\private\\*.ans",
                                           "upload/" + Backslashed(dir.path) + "\\private\\k?ep.ans", "upload/a.ans"};
  const std::map<std::string, std::string> before = Snapshot(dir / "private", "");
  const std::vector<std::vector<std::string>> forms = {{"--"}, {"-o", "out", "--"}, {"-r", "--"}};
  for (const std::vector<std::string>& options : forms) {
    SCOPED_TRACE(::testing::PrintToString(options));
    std::vector<std::string> args = options;
    args.insert(args.end(), listed.begin(), listed.end());
    RunResult run = RunAnsipage(args, {.directory = dir.path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(StatusRows(run.err), std::vector<std::string>{kConverted + "UPLOAD/A.ANS"});
    EXPECT_EQ(Snapshot(dir / "private", ""), before);
    if (options[0] == "-o") {
      EXPECT_EQ(ListDirectory(dir / "out"), std::vector<std::string>{"A.ASC"});
    }
  }
  // Typed before "--", the text is the pattern its user wrote.
  RunResult typed = RunAnsipage({listed[0]}, {.directory = dir.path});
  EXPECT_EQ(StatusRows(typed.err), std::vector<std::string>{kConverted + "UPLOAD/\\..\\PRIVATE\\KEEP.ANS"});
  EXPECT_EQ(ReadFile(dir / "private/KEEP.ASC"), "root's own\r\n");
}

// A pattern that names a folder is opened by the rule it was checked by: a
// link in its last part is never followed, even one that appears only
// after the command line was read, while an argument before it plays (here
// standard input, held open by the test). The stranger adds a link in the
// spelling typed, where the folder was found upper-cased, or swaps the
// folder itself for a link to a private one; nothing there changes, and the
// pattern's folder is not found.
TEST(Hostile, AFolderNamedByAPatternIsOpenedAsItWasChecked) {
  struct RaceCase {
    const char* name;
    const char* pattern;
    const char* link;      // what the stranger makes a link to the private folder
    const char* movedAway; // and the folder it moves out of the way first
  };
  const RaceCase cases[] = {
      {"the spelling typed appears", "upload/pack", "upload/pack", nullptr},
      {"the folder swapped", "upload\\work", "upload/work", "upload/work"},
  };
  const uid_t stranger = IsRoot() ? NobodyUid() : geteuid();
  for (const RaceCase& c : cases) {
    for (bool recursive : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (recursive ? " with -r" : ""));
      ScopedTempDir dir;
      ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
      MakeDirectory(dir / "private", 0700);
      MakeFile(dir / "private/keep.ans", "root's own", 0600);
      MakeFile(dir / "private/KEEP.ASC", "kept", 0600);
      MakeDirectory(dir / "upload", 0777, stranger);
      for (const char* folder : {"upload/PACK", "upload/work"}) {
        MakeDirectory(dir / folder, 0755, stranger);
        MakeFile(dir / folder + "/a.ans", "a", 0644, stranger);
      }
      const std::map<std::string, std::string> before = Snapshot(dir / "private", "");
      ASSERT_EQ(mkfifo((dir / "input").c_str(), 0600), 0);
      const int writer = open((dir / "input").c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(writer, 0);
      std::vector<std::string> args = {"-", c.pattern};
      if (recursive) args.insert(args.begin(), "-r");
      RunningAnsipage running = StartAnsipage(args, {.directory = dir.path, .inputPath = dir / "input", .timeLimit = 60});
      ASSERT_TRUE(WaitForConsole(running, "Files to convert -"));
      if (c.movedAway != nullptr) {
        ASSERT_EQ(rename((dir / c.movedAway).c_str(), (dir / "upload/old").c_str()), 0);
      }
      ASSERT_EQ(symlink((dir / "private").c_str(), (dir / c.link).c_str()), 0);
      close(writer);
      RunResult run = FinishAnsipage(running);
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(StatusRows(run.err), std::vector<std::string>{kConverted + "-"});
      EXPECT_NE(run.err.find("Directory not found!"), std::string::npos) << run.err;
      EXPECT_EQ(Snapshot(dir / "private", ""), before);
    }
  }
}

// Gives `path` an access list that shuts nobody out (`setfacl -m
// u:nobody:---`), its mode kept. False where the file system has no lists.
bool ShutOutNobody(const std::string& path) {
  struct Entry {
    uint16_t tag, permissions;
    uint32_t id;
  };
  constexpr uint32_t kAnyone = 0xFFFFFFFF;
  const mode_t mode = Lstat(path).st_mode;
  auto bits = [mode](int shift) { return static_cast<uint16_t>((mode >> shift) & 7); };
  // Version 2, then owner, named user, owning group, mask, others.
  const Entry entries[] = {{0x01, bits(6), kAnyone}, {0x02, 0, NobodyUid()}, {0x04, bits(3), kAnyone},
                           {0x10, bits(3), kAnyone}, {0x20, bits(0), kAnyone}};
  std::string list(4, '\0');
  list[0] = 2;
  for (const Entry& entry : entries) list.append(reinterpret_cast<const char*>(&entry), sizeof entry);
  return setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
}

// Readers are bounded by every folder on the way to the input's real file
// when the output stands elsewhere (-o) or the input is a link, and by
// access lists: an input with an extended list counts as its owner's alone,
// and so does a folder on the way with one. Each output's mode is checked,
// and nobody may read an output whose input nobody may read.
TEST(Hostile, ReadersAreBoundedByTheWayAndByAccessLists) {
  if (!IsRoot()) GTEST_SKIP() << kNeedsRoot;
  ScopedTempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  MakeDirectory(dir / "home", 0700);  // a private home with public files in it
  MakeFile(dir / "home/notes.txt", "notes", 0644);
  MakeDirectory(dir / "home/art", 0755);
  ASSERT_EQ(symlink("../notes.txt", (dir / "home/art/x.ans").c_str()), 0);
  MakeFile(dir / "home/art/y.ans", "y", 0644);
  MakeDirectory(dir / "pub", 0755);
  MakeDirectory(dir / "listed", 0755);  // a folder whose list shuts nobody out
  MakeFile(dir / "listed/secret", "secret", 0644);
  MakeDirectory(dir / "art", 0755);
  MakeFile(dir / "art/acl.ans", "acl", 0644);
  MakeFile(dir / "art/plain.ans", "plain", 0644);
  ASSERT_EQ(symlink("../listed/secret", (dir / "art/way.ans").c_str()), 0);
  if (!ShutOutNobody(dir / "art/acl.ans") || !ShutOutNobody(dir / "listed")) {
    GTEST_SKIP() << "the file system of " << dir.path << " has no access lists";
  }
  RunResult run = RunAnsipage({"-o", "pub", "home/art"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  run = RunAnsipage({"art/*.ans"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  struct BoundCase { const char* output; const char* input; mode_t mode; };
  const BoundCase cases[] = {
      {"pub/X.ASC", "home/art/x.ans", 0600},  // a link into a private home, with -o
      {"pub/Y.ASC", "home/art/y.ans", 0600},  // a private home on the way, with -o
      {"art/ACL.ASC", "art/acl.ans", 0600},   // an input with an access list
      {"art/WAY.ASC", "art/way.ans", 0600},   // a folder with an access list on a link's way
      {"art/PLAIN.ASC", "art/plain.ans", 0644},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(ModeOf(dir / c.output), c.mode);
    EXPECT_EQ(NobodyMayRead(dir / c.output), NobodyMayRead(dir / c.input));
  }
}

// A folder mirrored with -r -o into a folder whose access list hands
// nobody a read entry: the mirror of a folder only its group may list gets
// its group's bits once the list it was handed is removed, and that of a
// private one none, so nobody lists neither, as nobody lists neither input.
TEST(Hostile, AMirroredFolderTakesNoReadersFromAListHandedDown) {
  if (!IsRoot()) GTEST_SKIP() << kNeedsRoot;
  ScopedTempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  MakeDirectory(dir / "art", 0755);
  MakeDirectory(dir / "art/group", 0750);
  MakeDirectory(dir / "art/private", 0700);
  MakeFile(dir / "art/group/one.ans", "one", 0644);
  MakeFile(dir / "art/private/two.ans", "two", 0644);
  MakeDirectory(dir / "pages", 0755);
  if (!LetNobodyRead(dir / "pages", true)) GTEST_SKIP() << "the file system of " << dir.path << " has no access lists";
  RunResult run = RunAnsipage({"-r", "-o", "pages", "--strict", "art"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  struct ListedCase { const char* folder; mode_t mode; };
  for (const ListedCase& c : {ListedCase{"group", 0750}, ListedCase{"private", 0700}}) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(ModeOf(dir / "pages/" + c.folder), c.mode);
    EXPECT_FALSE(NobodyMayRead(dir / "art/" + c.folder));
    EXPECT_FALSE(NobodyMayRead(dir / "pages/" + c.folder)) << "nobody lists the mirror";
  }
}

// A FIFO or a device named like an input is never opened, not even to be
// refused: a writer blocked on the FIFO stays blocked through the run, and
// the entry gets "Reading Error!".
TEST(Hostile, AFifoIsNeverOpened) {
  ScopedTempDir dir;
  ASSERT_EQ(mkfifo((dir / "x.ans").c_str(), 0666), 0);
  WriteFile(dir / "y.ans", "y");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t writer = fork();
  if (writer == 0) {
    close(ready[0]);
    ssize_t ignored = write(ready[1], "w", 1);
    (void)ignored;
    _exit(open((dir / "x.ans").c_str(), O_WRONLY) >= 0 ? 0 : 1);  // blocks until a reader opens it
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  usleep(100000);  // for the writer to reach its open
  RunResult run = RunAnsipage({"*.ans"}, {.directory = dir.path, .timeLimit = 30});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(StatusRows(run.err), (std::vector<std::string>{"Reading Error!> X.ANS", kConverted + "Y.ANS"}));
  usleep(100000);  // a writer released by the run would have ended by now
  int status = 0;
  EXPECT_EQ(waitpid(writer, &status, WNOHANG), 0) << "the writer was released";
  kill(writer, SIGKILL);
  waitpid(writer, &status, 0);
}

// A hard link at the output's name: the new output never takes the linked
// file's mode, and an existing output whose bytes match is not kept when it
// has another name, so the other name's file is never the output.
TEST(Hostile, AHardLinkAtTheOutputsNameIsReplacedByANewFile) {
  ScopedTempDir dir;
  mkdir((dir / "outside").c_str(), 0755);
  WriteFile(dir / "outside/shared", "old");
  ASSERT_EQ(chmod((dir / "outside/shared").c_str(), 0666), 0);
  WriteFile(dir / "outside/same", "same\r\n");
  ASSERT_EQ(chmod((dir / "outside/same").c_str(), 0644), 0);
  mkdir((dir / "art").c_str(), 0755);
  WriteFile(dir / "art/a.ans", "a");
  WriteFile(dir / "art/same.ans", "same");
  ASSERT_EQ(link((dir / "outside/shared").c_str(), (dir / "art/A.ASC").c_str()), 0);
  ASSERT_EQ(link((dir / "outside/same").c_str(), (dir / "art/SAME.ASC").c_str()), 0);
  RunResult run = RunAnsipage({"art/*.ans"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  struct LinkCase { const char* output; const char* other; std::string bytes; mode_t mode; };
  const LinkCase cases[] = {
      {"art/A.ASC", "outside/shared", "old", 0644},
      {"art/SAME.ASC", "outside/same", "same\r\n", 0644},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_NE(Lstat(dir / c.output).st_ino, Lstat(dir / c.other).st_ino);
    EXPECT_EQ(Lstat(dir / c.output).st_nlink, 1u);
    EXPECT_EQ(ModeOf(dir / c.output), c.mode);
    EXPECT_EQ(ReadFile(dir / c.other), c.bytes);
  }
  EXPECT_EQ(ReadFile(dir / "art/A.ASC"), "a\r\n");
}

// In a directory with the sticky bit, one user's input never has another's
// output replaced: an existing output is replaced only when it belongs to
// the running user or to the owner of the input (the entry and, through a
// link, its file). Two unprivileged owners, nobody and a second user.
TEST(Hostile, StickyFoldersKeepEachOwnersOutputs) {
  if (!IsRoot()) GTEST_SKIP() << kNeedsRoot;
  const uid_t alice = NobodyUid();
  const uid_t bob = 4242;  // a second unprivileged owner; no account needed
  const gid_t group = NogroupGid();
  ScopedTempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  MakeDirectory(dir / "upload", 01777);
  struct StickyCase {
    const char* base;
    uid_t input;   // owner of the input entry
    uid_t output;  // owner of the existing output
    bool link;     // the input is bob's link to a file of the output's owner
    bool replaced;
  };
  const StickyCase cases[] = {
      {"NOTES", bob, alice, false, false},  // bob's page over alice's file
      {"OWN", bob, bob, false, true},
      {"HERS", alice, alice, false, true},
      {"ROOTS", bob, 0, false, true},       // the running user's own
      {"LINKED", bob, alice, true, false},  // bob's link to alice's file
  };
  for (const StickyCase& c : cases) {
    const std::string base = c.base;
    if (c.link) {
      MakeFile(dir / "upload/" + base + ".txt", "alice's page", 0644, c.output, group);
      ASSERT_EQ(symlink((base + ".txt").c_str(), (dir / "upload/" + base + ".ans").c_str()), 0);
      ASSERT_EQ(lchown((dir / "upload/" + base + ".ans").c_str(), c.input, group), 0);
    } else {
      MakeFile(dir / "upload/" + base + ".ans", "page", 0644, c.input, group);
    }
    MakeFile(dir / "upload/" + base + ".ASC", "earlier", 0666, c.output, c.output == 0 ? 0 : group);
  }
  RunResult run = RunAnsipage({"upload/*.ans"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  const std::vector<std::string> statuses = StatusRows(run.err);
  for (const StickyCase& c : cases) {
    SCOPED_TRACE(c.base);
    const std::string output = dir / "upload/" + c.base + ".ASC";
    const std::string line = (c.replaced ? kConverted : "Writing Error!> ") + "UPLOAD/" + c.base + ".ANS";
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), line), statuses.end()) << run.err;
    EXPECT_EQ(ReadFile(output) == "earlier", !c.replaced);
    EXPECT_EQ(Lstat(output).st_uid, c.replaced ? 0u : c.output);
  }
}

namespace {

// The id of a process that ran and is gone.
pid_t GoneProcess() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

}  // namespace

// A run killed between linking its page to a temporary name and renaming
// that over the old output leaves the name (".ansipage-PID-XXXXXX"). The
// next run that writes into that folder, beside the inputs or with -o,
// removes it when it is a regular file of the running user with one link
// whose process is gone. Every other entry of such a name stays as it was:
// another's file, a file with a second name, a link, a folder, a FIFO, a
// name of a process that runs, and names of another form.
TEST(Hostile, ARunRemovesWhatAKilledReplaceLeft) {
  const std::string gone = std::to_string(GoneProcess());
  const std::string running = std::to_string(getpid());
  enum Kind { kOwnFile, kOthersFile, kSecondName, kLink, kFolder, kFifo };
  struct LeftCase {
    std::string name;
    Kind kind;
    bool removed;
  };
  const LeftCase cases[] = {
      {".ansipage-" + gone + "-AbC123", kOwnFile, true},
      {".ansipage-" + gone + "-x9Y8z7", kOwnFile, true},
      {".ansipage-" + gone + "-Others", kOthersFile, false},
      {".ansipage-" + gone + "-Linked", kSecondName, false},
      {".ansipage-" + gone + "-Symlnk", kLink, false},
      {".ansipage-" + gone + "-Folder", kFolder, false},
      {".ansipage-" + gone + "-AFifo1", kFifo, false},
      {".ansipage-" + running + "-Living", kOwnFile, false},
      {".ansipage-Before", kOwnFile, false},           // no process id
      {".ansipage-" + gone + "-Longer1", kOwnFile, false},
      {".ANSIPAGE-" + gone + "-Capitl", kOwnFile, false},
  };
  for (bool elsewhere : {false, true}) {
    SCOPED_TRACE(elsewhere ? "with -o" : "beside the input");
    ScopedTempDir dir;
    ASSERT_EQ(mkdir((dir / "art").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "pages").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "keep").c_str(), 0755), 0);
    WriteFile(dir / "art/one.ans", "new");
    const std::string folder = dir / (elsewhere ? "pages" : "art");
    WriteFile(folder + "/ONE.ASC", "old\r\n");  // the output the killed run was replacing
    for (const LeftCase& c : cases) {
      const std::string path = folder + "/" + c.name;
      switch (c.kind) {
        case kOwnFile: WriteFile(path, "a page under way"); break;
        case kOthersFile:
          if (!IsRoot()) {
            std::cout << "Not checked here: another user's temporary name (" << kNeedsRoot << ")\n";
            continue;
          }
          MakeFile(path, "someone else's", 0644, NobodyUid(), NogroupGid());
          break;
        case kSecondName:
          WriteFile(dir / "keep/linked", "linked");
          ASSERT_EQ(link((dir / "keep/linked").c_str(), path.c_str()), 0);
          break;
        case kLink:
          WriteFile(dir / "keep/target", "target");
          ASSERT_EQ(symlink("../keep/target", path.c_str()), 0);
          break;
        case kFolder: ASSERT_EQ(mkdir(path.c_str(), 0755), 0); break;
        case kFifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
      }
    }
    const auto kept = Snapshot(dir / "keep", "");
    RunResult run = RunAnsipage(elsewhere ? std::vector<std::string>{"-o", "pages", "art/*.ans"}
                                          : std::vector<std::string>{"art/*.ans"},
                                {.directory = dir.path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(StatusRows(run.err), std::vector<std::string>{kConverted + "ART/ONE.ANS"});
    EXPECT_EQ(ReadFile(folder + "/ONE.ASC"), "new\r\n");
    for (const LeftCase& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.kind == kOthersFile && !IsRoot()) continue;
      EXPECT_EQ(FileExists(folder + "/" + c.name), !c.removed);
    }
    EXPECT_EQ(Snapshot(dir / "keep", ""), kept);
    EXPECT_EQ(Lstat(dir / "keep/linked").st_nlink, 2u);
  }
}

namespace {

// --- Random hostile trees ---

// One entry of the converted directory as the test made it.
struct Made {
  std::string name;
  enum Kind { kFile, kLinkToFile, kLinkToDirectory, kDangling, kFifo, kDirectoryEntry } kind;
  std::string linkTarget;  // for links
  int colours = 0;         // a page of this many cells, each in a colour of its own
};

std::string FlipCase(std::string name, std::mt19937& random) {
  for (char& c : name) {
    if (std::isalpha(static_cast<unsigned char>(c)) && random() % 2) c = static_cast<char>(c ^ 0x20);
  }
  return name;
}

// A name that looks like a path, a dot name, or plain; never "/", never "."
// or "..".
std::string HostileBase(std::mt19937& random, const std::string& root) {
  const std::string pieces[] = {"a", "B", "..", "\\", ".", "x", "Ans", "asc", "..\\outside\\",
                                "\\..\\", Backslashed(root) + "\\outside\\", "ONE", "one", "*", "?",
                                "-o", "--", "-h"};
  // Short enough that a status line fits on one console row.
  std::string base;
  do {
    base.clear();
    for (int n = 1 + random() % 3; n > 0; n--) base += pieces[random() % std::size(pieces)];
  } while (base.size() > 50);
  return base;
}

// Whether an output made from an input whose readers `input` describes may
// have the read bits of `output` (mode and group): each class of the
// output's readers must be within those of the input. Of another group, the
// output's others include the input's group, and its group may hold users of
// either class of the input.
bool NoMoreReadable(const struct stat& input, const struct stat& output) {
  const bool sameGroup = input.st_gid == output.st_gid;
  const bool groupReads = (input.st_mode & S_IRGRP) != 0;
  const bool othersRead = (input.st_mode & S_IROTH) != 0;
  if ((output.st_mode & S_IROTH) && !(othersRead && (sameGroup || groupReads))) return false;
  if ((output.st_mode & S_IRGRP) && !(groupReads && (sameGroup || othersRead))) return false;
  return true;
}

}  // namespace

// Trees of random hostile entries (names with backslashes, wildcards and
// leading dashes, links to files and to directories named like inputs,
// FIFOs, hard links at outputs' names), each converted once, with '*.*' or
// as the shell expands '*' in the folder, after "--"; every third in a
// sticky folder whose files belong to two owners. Nothing outside the
// directory changes, no new file has a set-id, sticky or execute bit or a
// second name, no output is more readable than the input it was made from,
// no temporary file is left, an output the user may not write keeps its
// inode, in a sticky folder another owner's output changes only for an
// input of that owner, and every entry that is not a directory gets exactly
// one status line.
// Each tree is converted with unnamed temporary files and once more, in a
// fresh tree, with named ones: the run then sees no /proc (a private mount
// namespace hides it), which also leaves it no way to read through a link.
// Every fifth tree is converted with -m --html, a third of its files pages
// of 64,000 cells each in a 24-bit colour of its own: each such page holds a
// class for every colour, and the run ends in its usual time.
TEST(Hostile, RandomTreesKeepTheInvariants) {
  const bool root = IsRoot();
  const uid_t nobody = NobodyUid();
  const gid_t nogroup = NogroupGid();
  const std::vector<std::string> withoutProc = {"unshare", "-m", "sh", "-c",
                                                "mount -t tmpfs none /proc && exec \"$@\"", "sh"};
  const bool mayHideProc = root && !kSanitized && system("unshare -m true >/dev/null 2>&1") == 0;
  if (!mayHideProc) {
    std::cout << "Not checked here: named temporary files, which need root, unshare and a build without AddressSanitizer\n";
  }
  for (unsigned pass = 0; pass < 120; pass++) {
    const unsigned seed = 1 + pass % 60;
    const bool unnamed = pass < 60;
    const bool listed = seed % 2 == 0;  // the shell's list rather than a pattern
    const bool sticky = root && seed % 3 == 0;
    const bool modern = seed % 5 == 1;  // -m --html: names keep their case, pages are NAME.htm
    if (!unnamed && !mayHideProc) break;
    SCOPED_TRACE("seed " + std::to_string(seed) + (unnamed ? "" : ", named temporary files") +
                 (listed ? ", a shell-expanded list" : "") + (sticky ? ", sticky" : "") +
                 (modern ? ", -m --html" : ""));
    // The page an input named `input` gives under -m, "" for none.
    auto modernPage = [](const std::string& input) -> std::string {
      if (input.size() < 4 || !EqualIgnoringCase(input.substr(input.size() - 4), ".ANS")) return "";
      return input.substr(0, input.size() - 4) + (input.substr(input.size() - 4) == ".ANS" ? ".HTM" : ".htm");
    };
    std::mt19937 random(seed);
    ScopedTempDir dir;
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    mkdir((dir / "outside").c_str(), 0755);
    mkdir((dir / "outside/sub").c_str(), 0755);
    WriteFile(dir / "outside/sub/ONE.ASC", "outside");
    // Inputs that names made of pieces reach when read as paths.
    for (const char* name : {"ONE.ANS", "one.ans", "x.ans", "a.ans", "B.ans"}) {
      WriteFile(dir / "outside/" + name, "outside");
    }
    mkdir((dir / "outside/private").c_str(), 0700);
    const mode_t outsideModes[] = {0600, 0644, 04755, 0640, 0644};
    // The last is readable, in a folder that only its owner may search.
    const char* outsideFiles[] = {"secret", "public", "setid", "group", "private/diary"};
    for (size_t i = 0; i < std::size(outsideFiles); i++) {
      MakeFile(dir / "outside/" + outsideFiles[i], std::string("outside ") + outsideFiles[i], outsideModes[i], 0,
               root && i == 3 ? nogroup : 0);
    }
    mkdir((dir / "art").c_str(), 0777);
    ASSERT_EQ(chmod((dir / "art").c_str(), sticky ? 01777 : 0777), 0);
    // The owners of the files made: the running user, nobody, or in a sticky
    // folder a second unprivileged user.
    auto owner = [&](std::mt19937& r) -> uid_t {
      if (!root) return 0;
      const unsigned pick = r() % (sticky ? 3 : 2);
      return pick == 0 ? 0 : pick == 1 ? nobody : 4242;
    };

    std::vector<Made> made;
    auto taken = [&made](const std::string& name) {
      for (const Made& m : made) {
        if (m.name == name) return true;
      }
      return false;
    };
    const mode_t inputModes[] = {0600, 0640, 0644, 0604, 0400, 0000};
    const mode_t outputModes[] = {04755, 06644, 0444, 0644, 01777, 0200, 0600, 02666};
    for (int n = 4 + random() % 12; n > 0; n--) {
      const std::string base = HostileBase(random, dir.path);
      std::string name = base + (random() % 4 ? ".ans" : random() % 2 ? ".ANS" : ".txt");
      if (random() % 5 == 0) name = FlipCase(name, random);
      for (int copy = 0; copy < (random() % 4 == 0 ? 2 : 1); copy++, name = FlipCase(name, random)) {
        if (taken(name) || name == "." || name == "..") continue;
        const std::string path = dir / "art/" + name;
        switch (random() % 8) {
          case 0:
            made.push_back({name, Made::kLinkToFile, "../outside/" + std::string(outsideFiles[random() % std::size(outsideFiles)])});
            break;
          case 1: made.push_back({name, Made::kLinkToDirectory, "../outside/sub"}); break;
          case 2: made.push_back({name, Made::kDangling, "../outside/none"}); break;
          case 3: made.push_back({name, Made::kFifo, ""}); break;
          case 4: made.push_back({name, Made::kDirectoryEntry, ""}); break;
          default: made.push_back({name, Made::kFile, ""}); break;
        }
        const Made& m = made.back();
        if (m.kind == Made::kFile) {
          std::string page = "\x1b[2;3Hpage of " + name;
          if (modern && random() % 3 == 0) {
            made.back().colours = 800 * 80;
            page = DistinctColourPage(800);
          }
          MakeFile(path, page, inputModes[random() % 6], owner(random), root && random() % 2 ? nogroup : 0);
        } else if (m.kind == Made::kFifo) {
          ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        } else if (m.kind == Made::kDirectoryEntry) {
          ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        } else {
          ASSERT_EQ(symlink(m.linkTarget.c_str(), path.c_str()), 0);
        }
      }
      // An output in the way: set-id, read-only, someone else's, a link, a
      // FIFO, or a second name of a file outside.
      std::string output = FlipCase(UpperCaseName(base) + ".ASC", random);
      if (modern) output = random() % 2 ? base + ".htm" : FlipCase(base + ".HTM", random);
      if (random() % 2 || taken(output)) continue;
      const std::string path = dir / "art/" + output;
      switch (random() % 5) {
        case 0: ASSERT_EQ(symlink(("../outside/" + std::string(outsideFiles[random() % std::size(outsideFiles)])).c_str(), path.c_str()), 0); break;
        case 1: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
        case 2: ASSERT_EQ(link((dir / "outside/" + outsideFiles[random() % 4]).c_str(), path.c_str()), 0); break;
        default: {
          const uid_t by = owner(random);
          MakeFile(path, "earlier", outputModes[random() % std::size(outputModes)], by, by == 0 ? 0 : nogroup);
          break;
        }
      }
      made.push_back({output, Made::kFile, ""});  // an entry too: *.* matches it
      if (S_ISLNK(Lstat(path).st_mode)) made.back().kind = Made::kLinkToFile;
      if (S_ISFIFO(Lstat(path).st_mode)) made.back().kind = Made::kFifo;
    }

    const std::map<std::string, std::string> outside = Snapshot(dir.path, dir / "art");
    const std::map<std::string, std::string> before = Snapshot(dir / "art", "");
    std::map<std::string, mode_t> modesBefore;  // of the regular files
    std::map<std::string, uid_t> ownersBefore;
    for (const auto& [path, node] : before) {
      if (S_ISREG(Lstat(path).st_mode)) modesBefore[path] = Lstat(path).st_mode;
      ownersBefore[path] = Lstat(path).st_uid;
    }
    // The list as the shell hands it over, in the order a search plays
    // the entries, so that both runs make the same outputs from the same inputs.
    std::vector<std::string> arguments = {"art/*.*"};
    const std::vector<std::string> options = modern ? std::vector<std::string>{"-m", "--html"} : std::vector<std::string>{};
    if (listed) {
      std::vector<std::string> names = ListDirectory(dir / "art");
      std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::make_pair(UpperCaseName(a), a) < std::make_pair(UpperCaseName(b), b);
      });
      arguments = {"--"};
      arguments.insert(arguments.end(), names.begin(), names.end());
    }
    arguments.insert(arguments.begin(), options.begin(), options.end());
    RunResult run = RunAnsipage(arguments, {.directory = listed ? dir / "art" : dir.path, .timeLimit = 30,
                                            .under = unnamed ? std::vector<std::string>{} : withoutProc});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Snapshot(dir.path, dir / "art"), outside);
    EXPECT_FALSE(HasTemporaryFile(dir / "art"));

    // One status line per entry that is not a directory, by its upper-cased name.
    std::map<std::string, int> expectedLines, lines;
    for (const Made& m : made) {
      if (m.kind != Made::kLinkToDirectory && m.kind != Made::kDirectoryEntry) {
        expectedLines[modern ? (listed ? "" : "art/") + m.name : (listed ? "" : "ART/") + UpperCaseName(m.name)]++;
      }
    }
    for (const std::string& status : StatusRows(run.err)) lines[status.substr(status.find("> ") + 2)]++;
    EXPECT_EQ(lines, expectedLines) << run.err;

    const std::map<std::string, std::string> after = Snapshot(dir / "art", "");
    for (const auto& [path, node] : after) {
      auto earlier = before.find(path);
      if (earlier != before.end() && earlier->second == node) continue;
      // A new file: an output of this run.
      SCOPED_TRACE(path);
      const std::string name = path.substr(path.rfind('/') + 1);
      struct stat info = Lstat(path);
      ASSERT_TRUE(S_ISREG(info.st_mode));
      ASSERT_TRUE(EqualIgnoringCase(name.substr(name.size() - 4), modern ? ".HTM" : ".ASC"));
      EXPECT_EQ(info.st_mode & 07111, 0u);
      EXPECT_EQ(info.st_nlink, 1u);
      // The input it was made from: of those with its base name (equal
      // ignoring case; under -m the page's name exactly) that could be read,
      // the last in the order of play.
      const std::string base = UpperCaseName(name.substr(0, name.size() - 4));
      const Made* input = nullptr;
      for (const Made& m : made) {
        std::string upper = UpperCaseName(m.name);
        const bool read = m.kind == Made::kFile || (m.kind == Made::kLinkToFile && unnamed);
        if ((modern ? modernPage(m.name) != name : upper != base + ".ANS") || !read) continue;
        if (input == nullptr || std::make_pair(upper, m.name) > std::make_pair(UpperCaseName(input->name), input->name)) {
          input = &m;
        }
      }
      ASSERT_NE(input, nullptr);
      if (input->colours > 0) {
        const std::string page = ReadFile(path);
        size_t classes = 0;
        for (size_t at = page.find("{color:#"); at != std::string::npos; at = page.find("{color:#", at + 1)) classes++;
        EXPECT_EQ(classes, static_cast<size_t>(input->colours));
        EXPECT_TRUE(page.ends_with("</pre></body>\n</html>\n"));
      }
      struct stat from {};
      ASSERT_EQ(stat((dir / "art/" + input->name).c_str(), &from), 0);
      EXPECT_TRUE(NoMoreReadable(from, info)) << std::oct << from.st_mode << " gave " << info.st_mode;
      if (root && NobodyMayRead(path)) {
        EXPECT_TRUE(NobodyMayRead(dir / "art/" + input->name)) << "nobody may read the output, not the input";
      }
    }
    // In a sticky folder, another owner's output changed only for an input
    // of that owner.
    for (const auto& [path, node] : before) {
      const uid_t earlier = ownersBefore.at(path);
      if (!sticky || earlier == geteuid() || !after.contains(path) || after.at(path) == node) continue;
      SCOPED_TRACE(path);
      const std::string name = path.substr(path.rfind('/') + 1);
      ASSERT_TRUE(EqualIgnoringCase(name.substr(name.size() - 4), modern ? ".HTM" : ".ASC"));
      const std::string input = UpperCaseName(name.substr(0, name.size() - 4)) + ".ANS";
      EXPECT_TRUE(std::any_of(made.begin(), made.end(), [&](const Made& m) {
        return m.kind == Made::kFile && (modern ? modernPage(m.name) == name : UpperCaseName(m.name) == input) &&
               ownersBefore.at(dir / "art/" + m.name) == earlier;
      }));
    }
    // What the running user may not write (for root: no write bit) stays.
    for (const auto& [path, mode] : modesBefore) {
      bool mayNotWrite = root ? (mode & 0222) == 0 : (mode & S_IWUSR) == 0;
      if (mayNotWrite) {
        EXPECT_EQ(after.at(path), before.at(path));
      }
    }
  }
}

namespace {

// --- Random hostile trees several levels deep, for -r ---

// A folder of a random tree as the test made it: the status lines `-r`
// owes it, in order, and its real folders (never a link), in order.
struct MadeFolder {
  std::string path;    // below the argument's folder, with "/" after each name; "" for the top
  std::string shown;   // as the console shows it: "ART/" and the upper-cased names
  std::vector<std::pair<std::string, std::string>> files;    // (upper-cased, as found) of the .ANS entries
  std::vector<std::pair<std::string, std::string>> folders;  // the same for its real folders
};

// Fills `folder` (a path below `root`) with random hostile entries, and
// each real folder in it down to `levelsLeft` more levels; `made` gets the
// folders in the order -r visits them.
void MakeRandomFolder(std::mt19937& random, const std::string& root, const std::string& top, MadeFolder folder,
                      int levelsLeft, std::vector<MadeFolder>& made) {
  const std::string here = top + "/" + folder.path;
  std::vector<std::string> names;
  auto taken = [&names](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
  for (int n = 3 + random() % 6; n > 0; n--) {
    // Short enough that the status line, with the folders above, fits on one row.
    std::string base = HostileBase(random, root);
    base = base.substr(0, 56 - folder.shown.size());
    std::string name = base + (random() % 3 ? ".ans" : random() % 2 ? ".ANS" : "");
    if (random() % 4 == 0) name = FlipCase(name, random);
    if (taken(name) || name == "." || name == "..") continue;
    names.push_back(name);
    const std::string path = here + name;
    const std::pair<std::string, std::string> entry{UpperCaseName(name), name};
    const bool matched = EqualIgnoringCase(name.size() >= 4 ? name.substr(name.size() - 4) : "", ".ANS");
    switch (random() % 9) {
      case 0:  // a link to a file outside: read, as any link to a file
        ASSERT_EQ(symlink((root + "/outside/secret").c_str(), path.c_str()), 0);
        if (matched) folder.files.push_back(entry);
        break;
      case 1:  // a link to a folder outside, to this folder, to the one above
        ASSERT_EQ(symlink(random() % 3 == 0 ? (root + "/outside").c_str() : random() % 2 ? "." : "..", path.c_str()), 0);
        break;
      case 2:
        ASSERT_EQ(symlink("../outside/none", path.c_str()), 0);
        if (matched) folder.files.push_back(entry);
        break;
      case 3:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        if (matched) folder.files.push_back(entry);
        break;
      case 4:
      case 5:
        if (levelsLeft > 0 && folder.shown.size() + name.size() < 40) {
          // Public, its group's, private or searched but not listed.
          constexpr mode_t kFolderModes[] = {0755, 0755, 0750, 0700, 0711};
          ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
          ASSERT_EQ(chmod(path.c_str(), kFolderModes[random() % std::size(kFolderModes)]), 0);
          folder.folders.push_back(entry);
          break;
        }
        [[fallthrough]];
      default:
        MakeFile(path, "\x1b[2;3Hpage of " + name, 0600 | (random() % 2 ? 044 : 0), IsRoot() && random() % 2 ? NobodyUid() : 0);
        if (matched) folder.files.push_back(entry);
        break;
    }
    // An output in the way: a link out, or someone else's set-id file.
    const std::string output = UpperCaseName(name.substr(0, name.rfind('.'))) + ".ASC";
    if (matched && random() % 3 == 0 && !taken(output)) {
      names.push_back(output);
      if (random() % 2) {
        ASSERT_EQ(symlink((root + "/outside/public").c_str(), (here + output).c_str()), 0);
      } else {
        MakeFile(here + output, "earlier", 04755, IsRoot() ? NobodyUid() : 0);
      }
    }
  }
  std::sort(folder.files.begin(), folder.files.end());
  std::sort(folder.folders.begin(), folder.folders.end());
  made.push_back(folder);
  for (const auto& [upper, name] : folder.folders) {
    MadeFolder child{folder.path + name + "/", folder.shown + upper + "/", {}, {}};
    MakeRandomFolder(random, root, top, child, levelsLeft - 1, made);
  }
}

// Whether the users of one class (`search` S_IXOTH and `read` S_IROTH for
// others, or the group's bits for the folders' own group) may list the
// folder `relative` below `top`: search every folder from `top` down to it
// and read it, as the kernel decides for them (the folders above `top` let
// everyone through).
bool ClassMayList(const std::string& top, const std::string& relative, mode_t search, mode_t read) {
  std::string path = top;
  for (size_t at = 0; at < relative.size();) {
    if (!(Lstat(path).st_mode & search)) return false;
    const size_t end = relative.find('/', at);
    path += "/" + relative.substr(at, end - at);
    at = end == std::string::npos ? relative.size() : end + 1;
  }
  return (Lstat(path).st_mode & read) != 0;
}

}  // namespace

// Random trees of hostile entries three levels deep, converted with -r beside
// their inputs and once more with -o into a fresh folder: nothing outside the
// tree (and the -o folder) changes, no link to a folder is followed (the
// status lines are exactly those of the real folders' .ANS entries, in
// depth-first order), no new file has a set-id, sticky or execute bit or is
// more readable than its input, no temporary file is left, and under -o
// only the real folders that hold a page are made, none more listable than
// its input folder (some are private, some searched but not listed).
TEST(Hostile, RandomDeepTreesKeepTheInvariantsWithRecursion) {
  for (unsigned seed = 1; seed <= 30; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    ScopedTempDir dir;
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    mkdir((dir / "outside").c_str(), 0755);
    MakeFile(dir / "outside/secret", "outside secret", 0600);
    MakeFile(dir / "outside/public", "outside public", 0644);
    mkdir((dir / "art").c_str(), 0755);
    mkdir((dir / "pages").c_str(), 0755);
    std::vector<MadeFolder> made;
    MakeRandomFolder(random, dir.path, dir / "art", {"", "ART/", {}, {}}, 2, made);
    std::vector<std::string> expected;
    for (const MadeFolder& folder : made) {
      for (const auto& file : folder.files) expected.push_back(folder.shown + file.first);
    }
    auto statusPaths = [](const RunResult& run) {
      std::vector<std::string> paths;
      for (const std::string& status : StatusRows(run.err)) paths.push_back(status.substr(status.find("> ") + 2));
      return paths;
    };

    const auto outside = Snapshot(dir / "outside", "");
    const auto before = Snapshot(dir / "art", "");
    RunResult beside = RunAnsipage({"-r", "art"}, {.directory = dir.path, .timeLimit = 30});
    ASSERT_EQ(beside.exitCode, 0) << beside.err;
    EXPECT_EQ(statusPaths(beside), expected) << beside.err;
    EXPECT_EQ(Snapshot(dir / "outside", ""), outside);
    const auto after = Snapshot(dir / "art", "");
    for (const MadeFolder& folder : made) EXPECT_FALSE(HasTemporaryFile(dir / "art/" + folder.path)) << folder.path;
    for (const auto& [path, node] : after) {
      auto earlier = before.find(path);
      if (earlier != before.end() && earlier->second == node) continue;
      SCOPED_TRACE(path);
      const std::string name = path.substr(path.rfind('/') + 1);
      struct stat info = Lstat(path);
      ASSERT_TRUE(S_ISREG(info.st_mode));
      ASSERT_TRUE(EqualIgnoringCase(name.substr(name.size() - 4), ".ASC"));
      EXPECT_EQ(info.st_mode & 07111, 0u);
      // Its input: a file beside it with its base name, read through any link.
      const std::string folderPath = path.substr(0, path.rfind('/') + 1);
      const std::string base = UpperCaseName(name.substr(0, name.size() - 4));
      bool bounded = false;
      for (const std::string& input : ListDirectory(folderPath)) {
        struct stat from {};
        if (UpperCaseName(input) != base + ".ANS" || stat((folderPath + input).c_str(), &from) != 0) continue;
        bounded = bounded || NoMoreReadable(from, info);
      }
      EXPECT_TRUE(bounded) << std::oct << info.st_mode;
    }
    // What was someone else's set-id file stays as it was.
    for (const auto& [path, node] : before) {
      if (S_ISREG(Lstat(path).st_mode) && (Lstat(path).st_mode & S_ISUID)) {
        EXPECT_EQ(after.at(path), node);
      }
    }

    // Under -o: the inputs stay as they are, and the pages folder holds only
    // the real folders that hold a page, each 0777 less the umask at most,
    // and listable by a class of users only when its input folder is.
    const auto inputs = Snapshot(dir / "art", "");
    RunResult mirrored = RunAnsipage({"-r", "-o", "pages", "art"}, {.directory = dir.path, .timeLimit = 30});
    ASSERT_EQ(mirrored.exitCode, 0) << mirrored.err;
    EXPECT_EQ(statusPaths(mirrored), expected);
    EXPECT_EQ(Snapshot(dir / "art", ""), inputs);
    EXPECT_EQ(Snapshot(dir / "outside", ""), outside);
    std::set<std::string> realFolders;
    for (const MadeFolder& folder : made) {
      if (folder.files.empty()) continue;
      for (size_t at = folder.path.find('/'); at != std::string::npos; at = folder.path.find('/', at + 1)) {
        realFolders.insert(dir / "pages/" + folder.path.substr(0, at));
      }
    }
    for (const auto& [path, node] : Snapshot(dir / "pages", "")) {
      SCOPED_TRACE(path);
      struct stat info = Lstat(path);
      if (S_ISDIR(info.st_mode)) {
        EXPECT_TRUE(realFolders.count(path)) << "not a real folder with a page";
        EXPECT_EQ(info.st_mode & ~0755 & 07777, 0u) << std::oct << info.st_mode;
        const std::string relative = path.substr((dir / "pages/").size());
        if (info.st_mode & S_IROTH) {
          EXPECT_TRUE(ClassMayList(dir / "art", relative, S_IXOTH, S_IROTH)) << "others list it";
        }
        if (info.st_mode & S_IRGRP) {
          EXPECT_TRUE(ClassMayList(dir / "art", relative, S_IXGRP, S_IRGRP)) << "its group lists it";
        }
        if (IsRoot() && NobodyMayRead(path)) {
          EXPECT_TRUE(NobodyMayRead(dir / "art/" + relative)) << "nobody lists it";
        }
      } else {
        ASSERT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07111, 0u);
        EXPECT_FALSE(path.find("/.ansipage-") != std::string::npos);
        // Its input: in the folder of the same path below the argument.
        const std::string relative = path.substr((dir / "pages/").size());
        const std::string folder = dir / "art/" + relative.substr(0, relative.rfind('/') + 1);
        const std::string name = relative.substr(relative.rfind('/') + 1);
        const std::string base = UpperCaseName(name.substr(0, name.size() - 4));
        bool bounded = false;
        for (const std::string& input : ListDirectory(folder)) {
          struct stat from {};
          if (UpperCaseName(input) != base + ".ANS" || stat((folder + input).c_str(), &from) != 0) continue;
          bounded = bounded || NoMoreReadable(from, info);
        }
        EXPECT_TRUE(bounded) << std::oct << info.st_mode;
      }
    }
  }
}

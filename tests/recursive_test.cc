// Whole archives end to end: -r on real temporary trees. Each folder's files
// come first, then its folders, depth first, in byte order of upper-cased
// names; links to folders are never followed; -o mirrors the tree, making
// folders only where a page goes, never through a link.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The archive: files at three levels, folders with no .ANS file (one of
// them only deep down), a folder whose name ends in .ANS, and links to a
// folder inside the tree and to one outside it.
void MakeArchive(const ScopedTempDir& dir) {
  for (const char* folder : {"art", "art/pack1", "art/pack1/Deep", "art/pack1/empty", "art/Pack2", "art/dir.ans",
                             "art/nothing", "art/nothing/below", "outside"}) {
    ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0) << folder;
  }
  for (const char* file : {"art/top.ans", "art/b.ans", "art/pack1/one.ans", "art/pack1/Deep/two.ans",
                           "art/Pack2/three.ans", "art/dir.ans/four.ans", "outside/secret.ans"}) {
    WriteFile(dir / file, std::string("page of ") + file);
  }
  for (const char* other : {"art/NOTES.TXT", "art/pack1/empty/readme.txt", "art/nothing/below/x.txt"}) {
    WriteFile(dir / other, "not art");
  }
  ASSERT_EQ(symlink("pack1", (dir / "art/inside").c_str()), 0);
  ASSERT_EQ(symlink("../outside", (dir / "art/outside").c_str()), 0);
  ASSERT_EQ(symlink("../outside", (dir / "art/zlink.ans").c_str()), 0);  // a link to a folder, named like a file
}

// The status rows of `ansipage -r art` on the archive, in order.
const std::vector<std::string> kArchiveRows = {
    kConverted + "ART/B.ANS",
    kConverted + "ART/TOP.ANS",
    kConverted + "ART/DIR.ANS/FOUR.ANS",
    kConverted + "ART/PACK1/ONE.ANS",
    kConverted + "ART/PACK1/DEEP/TWO.ANS",
    kConverted + "ART/PACK2/THREE.ANS",
};

// Every regular file and folder under `root`, by its path below it; links
// as their target text.
std::map<std::string, std::string> Tree(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string path = item.path().string().substr(root.size() + 1);
    if (item.is_symlink()) {
      tree[path] = "-> " + fs::read_symlink(item.path()).string();
    } else if (item.is_directory()) {
      tree[path] = "folder";
    } else {
      tree[path] = ReadFile(item.path().string());
    }
  }
  return tree;
}

std::vector<std::string> Args(std::vector<std::string> options, const std::string& argument) {
  options.push_back(argument);
  return options;
}

}  // namespace

TEST(Recursive, ConvertsEveryLevelDepthFirstWithoutFollowingLinks) {
  for (const char* argument : {"art", "art/", "ART"}) {
    SCOPED_TRACE(argument);
    ScopedTempDir dir;
    MakeArchive(dir);
    const auto outside = Tree(dir / "outside");
    RunResult run = RunAnsipage({"-r", "--strict", argument}, {.directory = dir.path});
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> rows = Rows(run.err);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "Files to convert ART/ and the folders below it");
    EXPECT_EQ(StatusRows(run.err), kArchiveRows);
    EXPECT_EQ(ReadFile(dir / "art/pack1/Deep/TWO.ASC"), "page of art/pack1/Deep/two.ans\r\n");
    EXPECT_TRUE(FileExists(dir / "art/dir.ans/FOUR.ASC"));
    EXPECT_EQ(Tree(dir / "outside"), outside);
    EXPECT_EQ(ListDirectory(dir / "art/pack1/empty"), std::vector<std::string>{"readme.txt"});
    EXPECT_EQ(ListDirectory(dir / "art/nothing/below"), std::vector<std::string>{"x.txt"});
  }
}

// The header names the tree a run goes down; a list of arguments keeps its
// form, the first argument as without -r and how many follow.
TEST(Recursive, TheHeaderNamesTheTree) {
  ScopedTempDir dir;
  MakeArchive(dir);
  struct HeaderCase {
    std::vector<std::string> args;
    std::string header;
  };
  const HeaderCase cases[] = {
      {{"-r", "art/pack1"}, "Files to convert ART/PACK1/ and the folders below it"},
      {{"-r", "art/pack1/"}, "Files to convert ART/PACK1/ and the folders below it"},
      {{"-r", "ART/PACK2"}, "Files to convert ART/PACK2/ and the folders below it"},  // a pattern naming a folder
      {{"-r", "art/*.ans"}, "Files to convert ART/*.ANS"},                            // not a tree
      {{"-r", "art/pack1", "art/Pack2"}, "Files to convert ART/PACK1/*.ANS and 1 more"},
      {{"art/pack1"}, "Files to convert ART/PACK1/*.ANS"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult run = RunAnsipage(c.args, {.directory = dir.path});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_FALSE(Rows(run.err).empty());
    EXPECT_EQ(Rows(run.err)[0], c.header);
  }
}

// A deep path's status line takes several rows, its outcome at the start of
// the first: a search of the log for the rows that start with "Writing
// Error!> " finds every failed file, with and without -q, and the rows from
// there hold the whole line. The deepest path here takes more rows than the
// console's window (its line is written once its outcome is known).
TEST(Recursive, DeepPathsKeepTheirOutcomeAtTheStartOfTheirLine) {
  ScopedTempDir dir;
  const std::string name(70, 'n');
  std::string folder = "t";
  ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
  std::vector<std::string> failed;  // the lines expected, as shown
  for (int level = 1; level <= 30; level++) {
    folder += "/" + name;
    ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
    if (level == 2 || level == 30) {
      WriteFile(dir / folder + "/x.ans", "x");
      ASSERT_EQ(mkdir((dir / folder + "/X.ASC").c_str(), 0755), 0);  // in the way
      failed.push_back("Writing Error!> " + Upper(folder) + "/X.ANS");
    }
  }
  ASSERT_GT(failed.back().size(), 80u * 25u);
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "-q" : "full");
    RunResult run = RunAnsipage(quiet ? std::vector<std::string>{"-r", "-q", "t"} : std::vector<std::string>{"-r", "t"},
                                {.directory = dir.path});
    const std::vector<std::string> rows = Rows(run.err);
    std::vector<std::string> found;
    for (size_t r = 0; r < rows.size(); r++) {
      if (rows[r].rfind("Writing Error!> ", 0) != 0) continue;
      // The line: this row and those after it that the line filled.
      std::string line = rows[r];
      while (rows[r].size() == 80 && r + 1 < rows.size()) line += rows[++r];
      found.push_back(line);
    }
    EXPECT_EQ(found, failed);
  }
}

// A link to a folder as the argument is followed only when written with a
// "/" after it, and then at the top alone: below it no link is followed.
TEST(Recursive, ALinkAsTheArgument) {
  ScopedTempDir dir;
  MakeArchive(dir);
  ASSERT_EQ(symlink("../art", (dir / "art/pack1/Deep/up").c_str()), 0);
  RunResult followed = RunAnsipage({"-r", "--strict", "art/inside/"}, {.directory = dir.path});
  EXPECT_EQ(followed.exitCode, 0);
  EXPECT_EQ(StatusRows(followed.err),
            (std::vector<std::string>{kConverted + "ART/INSIDE/ONE.ANS", kConverted + "ART/INSIDE/DEEP/TWO.ANS"}));
  RunResult named = RunAnsipage({"-r", "--strict", "art/inside"}, {.directory = dir.path});
  EXPECT_EQ(named.exitCode, 1);  // a link, named: no file
  EXPECT_EQ(StatusRows(named.err), std::vector<std::string>{});
}

// Without -r a folder stands for its own .ANS files only; a pattern with
// wildcards is not a folder, with -r or without.
TEST(Recursive, OnlyAFolderArgumentGoesDown) {
  ScopedTempDir dir;
  MakeArchive(dir);
  RunResult flat = RunAnsipage({"art"}, {.directory = dir.path});
  EXPECT_EQ(StatusRows(flat.err), (std::vector<std::string>{kConverted + "ART/B.ANS", kConverted + "ART/TOP.ANS"}));
  EXPECT_FALSE(FileExists(dir / "art/pack1/ONE.ASC"));
  RunResult pattern = RunAnsipage({"-r", "art/*.ans"}, {.directory = dir.path});
  EXPECT_EQ(StatusRows(pattern.err), StatusRows(flat.err));
  EXPECT_FALSE(FileExists(dir / "art/pack1/ONE.ASC"));
}

// -o mirrors the folders that hold a page, made 0777 less the umask (the
// folders are public); the tree of inputs is left as it was.
TEST(Recursive, OutputDirectoryMirrorsTheTree) {
  ScopedTempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  MakeArchive(dir);
  mkdir((dir / "pages").c_str(), 0755);
  const auto inputs = Tree(dir / "art");
  RunResult run = RunAnsipage({"-r", "-o", "pages", "--strict", "art"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(StatusRows(run.err), kArchiveRows);
  EXPECT_EQ(Tree(dir / "art"), inputs);
  const std::map<std::string, std::string> pages = {
      {"B.ASC", "page of art/b.ans\r\n"},
      {"TOP.ASC", "page of art/top.ans\r\n"},
      {"dir.ans", "folder"},
      {"dir.ans/FOUR.ASC", "page of art/dir.ans/four.ans\r\n"},
      {"pack1", "folder"},
      {"pack1/ONE.ASC", "page of art/pack1/one.ans\r\n"},
      {"pack1/Deep", "folder"},
      {"pack1/Deep/TWO.ASC", "page of art/pack1/Deep/two.ans\r\n"},
      {"Pack2", "folder"},
      {"Pack2/THREE.ASC", "page of art/Pack2/three.ans\r\n"},
  };
  EXPECT_EQ(Tree(dir / "pages"), pages);
  EXPECT_EQ(ModeOf(dir / "pages/pack1/Deep"), 0755u);

  // Once more over the same pages: the folders are there, the pages too.
  RunResult again = RunAnsipage({"-r", "-o", "pages", "--strict", "art"}, {.directory = dir.path});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(Tree(dir / "pages"), pages);
}

// A mirrored folder is never more listable than its input folder: one that
// others may not list (0700, or 0711: searched but not listed) gives a
// mirror they may not list, and so does a public folder below a private one;
// a public folder, or one its group may list, keeps those readers. A mirror
// folder that is there already is used as it is, whatever its mode.
TEST(Recursive, AMirroredFolderIsNeverMoreListableThanItsInput) {
  struct ListableCase {
    const char* folder;  // below art, each holding a page
    mode_t mode;
    mode_t mirror;  // of the folder made for it (umask 022)
  };
  const ListableCase cases[] = {
      {"private", 0700, 0700},
      {"private/inside", 0755, 0700},
      {"searchonly", 0711, 0700},
      {"searchonly/inside", 0755, 0755},  // searched on the way, listed itself
      {"group", 0750, 0750},
      {"public", 0755, 0755},
  };
  ScopedTempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "art").c_str(), 0755), 0);
  for (const ListableCase& c : cases) {
    ASSERT_EQ(mkdir((dir / "art/" + c.folder).c_str(), 0700), 0);
    WriteFile(dir / "art/" + c.folder + "/one.ans", "one");
  }
  // Modes set once every folder is made (a folder below a private one too).
  for (const ListableCase& c : cases) ASSERT_EQ(chmod((dir / "art/" + c.folder).c_str(), c.mode), 0);
  ASSERT_EQ(mkdir((dir / "pages").c_str(), 0755), 0);
  RunResult run = RunAnsipage({"-r", "-o", "pages", "--strict", "art"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  for (const ListableCase& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(ModeOf(dir / "pages/" + c.folder), c.mirror);
    EXPECT_EQ(ReadFile(dir / "pages/" + c.folder + "/ONE.ASC"), "one\r\n");
    EXPECT_EQ(ModeOf(dir / "art/" + c.folder), c.mode);
  }

  // Mirror folders already there keep their modes, a public one for a
  // private folder included: the owner of the pages chose it.
  ASSERT_EQ(mkdir((dir / "again").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "again/private").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "again/public").c_str(), 0700), 0);
  run = RunAnsipage({"-r", "-o", "again", "--strict", "art"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ModeOf(dir / "again/private"), 0755u);
  EXPECT_EQ(ModeOf(dir / "again/private/inside"), 0700u);
  EXPECT_EQ(ModeOf(dir / "again/public"), 0700u);
  EXPECT_EQ(ReadFile(dir / "again/public/ONE.ASC"), "one\r\n");
}

// A name in the way of a mirrored folder that is not a folder: the files
// below it get "Writing Error!", the rest converts, and what is in the way
// (and what a link there names) stays as it was.
TEST(Recursive, ANameInTheWayOfAMirroredFolder) {
  struct InTheWay {
    std::string name;
    std::vector<std::string> failed;  // the rows that become "Writing Error!"
  };
  const InTheWay cases[] = {
      {"a file at pack1", {"ART/PACK1/ONE.ANS", "ART/PACK1/DEEP/TWO.ANS"}},
      {"a file at pack1/Deep", {"ART/PACK1/DEEP/TWO.ANS"}},
      {"a link at Pack2 to a folder outside", {"ART/PACK2/THREE.ANS"}},
      {"a dangling link at Pack2", {"ART/PACK2/THREE.ANS"}},
  };
  for (const InTheWay& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    MakeArchive(dir);
    mkdir((dir / "pages").c_str(), 0755);
    if (c.name == "a file at pack1") WriteFile(dir / "pages/pack1", "in the way");
    if (c.name == "a file at pack1/Deep") {
      mkdir((dir / "pages/pack1").c_str(), 0755);
      WriteFile(dir / "pages/pack1/Deep", "in the way");
    }
    if (c.name == "a link at Pack2 to a folder outside") symlink("../outside", (dir / "pages/Pack2").c_str());
    if (c.name == "a dangling link at Pack2") symlink("../made", (dir / "pages/Pack2").c_str());
    const auto outside = Tree(dir / "outside");
    const auto before = Tree(dir / "pages");
    std::vector<std::string> expected = kArchiveRows;
    for (std::string& row : expected) {
      for (const std::string& failed : c.failed) {
        if (row == kConverted + failed) row = "Writing Error!> " + failed;
      }
    }
    for (bool strict : {false, true}) {
      RunResult run = RunAnsipage(strict ? std::vector<std::string>{"-r", "-o", "pages", "--strict", "art"}
                                         : std::vector<std::string>{"-r", "-o", "pages", "art"},
                                  {.directory = dir.path});
      EXPECT_EQ(run.exitCode, strict ? 1 : 0);
      EXPECT_EQ(StatusRows(run.err), expected);
    }
    EXPECT_EQ(Tree(dir / "outside"), outside);
    EXPECT_FALSE(FileExists(dir / "made"));
    for (const auto& [path, node] : before) EXPECT_EQ(Tree(dir / "pages").at(path), node) << path;
    EXPECT_TRUE(FileExists(dir / "pages/TOP.ASC"));
  }
}

// A folder in the middle that cannot be read, or read but not searched:
// its status line, and every other folder converted.
TEST(Recursive, AFolderThatCannotBeReadInTheMiddle) {
  struct Locked {
    mode_t mode;
    std::string row;
  };
  const Locked cases[] = {
      {0000, "Reading Error!> ART/PACK1/"},
      {0311, "Reading Error!> ART/PACK1/"},  // searched, not listed
  };
  for (const Locked& c : cases) {
    SCOPED_TRACE(c.mode);
    ScopedTempDir dir;
    MakeArchive(dir);
    // As root the folder's mode binds nobody, so the run is nobody's.
    if (IsRoot()) {
      ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
      for (const auto& item : std::filesystem::recursive_directory_iterator(dir.path)) {
        ASSERT_EQ(lchown(item.path().c_str(), NobodyUid(), NogroupGid()), 0);
      }
    }
    ASSERT_EQ(chmod((dir / "art/pack1").c_str(), c.mode), 0);
    const std::vector<std::string> expected = {kConverted + "ART/B.ANS", kConverted + "ART/TOP.ANS",
                                               kConverted + "ART/DIR.ANS/FOUR.ANS", c.row,
                                               kConverted + "ART/PACK2/THREE.ANS"};
    for (bool strict : {false, true}) {
      RunResult run = RunAnsipage(Args(strict ? std::vector<std::string>{"-r", "--strict"} : std::vector<std::string>{"-r"}, "art"),
                                  {.directory = dir.path, .asNobody = IsRoot()});
      EXPECT_EQ(run.exitCode, strict ? 1 : 0);
      EXPECT_EQ(StatusRows(run.err), expected);
    }
    RunResult quiet = RunAnsipage({"-r", "-q", "art"}, {.directory = dir.path, .asNobody = IsRoot()});
    EXPECT_EQ(Rows(quiet.err), std::vector<std::string>{c.row});
    chmod((dir / "art/pack1").c_str(), 0755);
  }
}

// Quiet and to standard output: only failures on the console, and the pages
// in the order of the status lines.
TEST(Recursive, QuietAndToStandardOutput) {
  ScopedTempDir dir;
  MakeArchive(dir);
  symlink("gone.ans", (dir / "art/pack1/Deep/dangling.ans").c_str());
  RunResult quiet = RunAnsipage({"-r", "-q", "--strict", "art"}, {.directory = dir.path});
  EXPECT_EQ(quiet.exitCode, 1);
  EXPECT_EQ(Rows(quiet.err), std::vector<std::string>{"Reading Error!> ART/PACK1/DEEP/DANGLING.ANS"});

  RunResult pages = RunAnsipage({"-r", "-c", "art"}, {.directory = dir.path});
  EXPECT_EQ(pages.exitCode, 0);
  EXPECT_EQ(pages.out,
            "page of art/b.ans\r\npage of art/top.ans\r\npage of art/dir.ans/four.ans\r\npage of art/pack1/one.ans\r\n"
            "page of art/pack1/Deep/two.ans\r\npage of art/Pack2/three.ans\r\n");
  EXPECT_EQ(Rows(pages.err), std::vector<std::string>{"Reading Error!> ART/PACK1/DEEP/DANGLING.ANS"});
}

// A tree deeper than the run's descriptors reach: each folder on the way
// down stays open, so they run out. The folder where they do gets a status
// line of its own (and counts for --strict); it is never passed over as if
// it were empty, with everything below it. Trees with no file on the way,
// and with a file at every level (whose opening runs out first).
TEST(Recursive, ATreeDeeperThanTheDescriptorsReach) {
  const std::string reason = std::string(16, ' ') + std::strerror(EMFILE);
  for (bool filesOnTheWay : {false, true}) {
    SCOPED_TRACE(filesOnTheWay ? "a file at every level" : "no file on the way");
    ScopedTempDir dir;
    std::string folder = dir / "t";
    for (int level = 0; level < 40; level++, folder += "/d") {
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
      if (filesOnTheWay) WriteFile(folder + "/f.ans", "f");
    }
    WriteFile(folder.substr(0, folder.size() - 2) + "/bottom.ans", "bottom");
    RunResult run = RunAnsipage({"-r", "-q", "-v", "--strict", "t"}, {.directory = dir.path, .descriptorLimit = 16});
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> rows = Rows(run.err);
    ASSERT_EQ(rows.size(), filesOnTheWay ? 4u : 2u) << run.err;
    const std::string& last = rows[rows.size() - 2];
    EXPECT_EQ(last.rfind("Reading Error!> T/D/", 0), 0u) << last;
    EXPECT_EQ(last.back(), '/') << last;  // the folder's own line
    EXPECT_EQ(rows.back(), reason);
    if (filesOnTheWay) {
      // The file in the folder above it.
      EXPECT_EQ(rows[0], "Reading Error!> " + last.substr(16, last.size() - 18) + "F.ANS");
      EXPECT_EQ(rows[1], reason);
    }
  }
}

namespace {

// The bottom of a chain of `depth` folders called `name` below `top`, open;
// made first when `make`, with a file f.ans in each folder above the bottom
// when `files`. Paths that long name nothing, so the chain is walked
// through descriptors, one at a time.
int OpenChain(const std::string& top, int depth, const std::string& name, bool make, bool files = false) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; fd >= 0 && level < depth; level++) {
    if (make && mkdirat(fd, name.c_str(), 0755) != 0) {
      close(fd);
      return -1;
    }
    if (make && files && level > 0) {
      const int file = openat(fd, "f.ans", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (file < 0 || write(file, "f", 1) != 1) {
        close(fd);
        return -1;
      }
      close(file);
    }
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  return fd;
}

// Removes the chain of folders called `name` below `top` with everything in
// them, from the bottom up; `top` stays.
void RemoveChain(const std::string& top, const std::string& name) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int depth = 0;
  for (int next; fd >= 0 && (next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) >= 0;
       depth++) {
    close(fd);
    fd = next;
  }
  for (; fd >= 0 && depth > 0; depth--) {
    DIR* folder = fdopendir(dup(fd));
    while (dirent* entry = folder ? readdir(folder) : nullptr) unlinkat(fd, entry->d_name, 0);  // files only
    if (folder) closedir(folder);
    int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = up;
    if (fd >= 0) unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  }
  if (fd >= 0) close(fd);
}

// The most memory the process `pid` has held so far (VmHWM), in KiB; -1
// when it cannot be read.
long PeakKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Whether the process `pid` runs (it has not ended, and is not a zombie).
bool Runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t name = line.rfind(')');
  return name != std::string::npos && name + 2 < line.size() && line[name + 2] != 'Z';
}

// Whether the process `pid` holds the file `file` open.
bool HoldsOpen(pid_t pid, const struct stat& file) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator(folder, error)) {
    struct stat info;
    if (stat(fd.path().c_str(), &info) == 0 && info.st_ino == file.st_ino && info.st_dev == file.st_dev) return true;
  }
  return false;
}

}  // namespace

// -r holds each open folder's own name, not its path: down a chain of
// thousands of folders with long names (a path of 84 KB at the bottom), the
// memory the run has held when it plays the bottom's last file grows with
// the depth, within a generous bound per folder (a path kept per folder
// would need 170 MB). With -o, the folders on the way that bound the pages'
// readers are let go once used, with a file in every folder too: one way
// kept per folder would need 100 MB. Measured against a chain 10 folders
// deep; the runs are quiet, so that no console line waits for the test to
// read it.
TEST(Recursive, MemoryGrowsWithTheDepthNotItsSquare) {
  constexpr int kDepth = 4000;
  constexpr long kKibPerFolder = 16;  // about 1.5 in a plain build, 6 in a sanitized one
  rlimit descriptors{};
  getrlimit(RLIMIT_NOFILE, &descriptors);
  const rlim_t needed = 2 * kDepth + 64;  // with -o, each folder and its mirror stay open
  if (!IsRoot() && descriptors.rlim_max < needed) {
    GTEST_SKIP() << "needs " << needed << " file descriptors (ulimit -Hn), or root to raise the limit (CI runs as root)";
  }
  struct DepthCase {
    const char* name;
    std::vector<std::string> options;
    std::string folder;  // the name of every folder of the chain
    bool files;          // a file in every folder, not only at the bottom
  };
  const DepthCase cases[] = {
      {"-r, long names", {"-r", "-q"}, std::string(20, 'f'), false},
      {"-r -o, short names", {"-r", "-q", "-o", "pages"}, "d", false},
      {"-r -o, a file in every folder", {"-r", "-q", "-o", "pages"}, "d", true},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.name);
    long peak[2] = {0, 0};
    for (int run = 0; run < 2; run++) {
      const int depth = run == 0 ? 10 : kDepth;
      ScopedTempDir dir;
      ASSERT_EQ(mkdir((dir / "t").c_str(), 0755), 0);
      ASSERT_EQ(mkdir((dir / "pages").c_str(), 0755), 0);
      const int bottom = OpenChain(dir / "t", depth, c.folder, true, c.files);
      ASSERT_GE(bottom, 0);
      // A small file, then a long one (sparse) that plays while the test looks.
      int small = openat(bottom, "a.ans", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      int large = openat(bottom, "b.ans", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      struct stat playing {};
      ASSERT_TRUE(small >= 0 && large >= 0 && write(small, "a", 1) == 1 && ftruncate(large, off_t{1} << 36) == 0 &&
                  fstat(large, &playing) == 0);
      close(small);
      close(large);
      close(bottom);
      std::vector<std::string> args = c.options;
      args.push_back("t");
      // A sanitized build keeps what is freed for a while, to catch its use:
      // told not to, the figure is the program's own.
      const char* sanitizer = std::getenv("ASAN_OPTIONS");
      const std::string noQuarantine = "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") + ":quarantine_size_mb=0";
      RunningAnsipage running = StartAnsipage(args, {.directory = dir.path,
                                                     .descriptorLimit = needed,
                                                     .timeLimit = 120,
                                                     .under = {"env", noQuarantine}});
      while (!HoldsOpen(running.pid, playing) && Runs(running.pid)) usleep(10000);
      peak[run] = PeakKib(running.pid);
      kill(running.pid, SIGKILL);
      RunResult ended = FinishAnsipage(running);
      RemoveChain(dir / "t", c.folder);
      RemoveChain(dir / "pages", c.folder);
      ASSERT_GT(peak[run], 0) << "the run ended before its last file, or /proc could not tell: " << ended.exitCode
                              << " " << ended.err.substr(0, 400);
    }
    std::cout << c.name << ": " << peak[0] << " KiB held at depth 10, " << peak[1] << " KiB at depth " << kDepth << "\n";
    EXPECT_LT(peak[1] - peak[0], kDepth * kKibPerFolder);
  }
}

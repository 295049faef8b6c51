#include "platform/access_lists.h"
#include "platform/directories.h"
#include "platform/file_status.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "platform/search.h"
#include "platform/temporary_names.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/names.h"
#include "test_support.h"

namespace {

struct Found {
  std::string name;
  int attribute;
  int64_t size;
  bool operator==(const Found&) const = default;
};

// An input whose readers are those of `mode` and `group`, beside its output.
ReaderFacts InputOf(mode_t mode, gid_t group) {
  ReaderFacts facts;
  facts.inputMode = mode;
  facts.inputGroup = group;
  return facts;
}

// Readers that bound nothing: an input everyone may read.
const ReaderFacts kEveryone = InputOf(0644, 0);

// A status as the number the run reports.
int Number(FileStatus status) { return static_cast<int>(status); }

// The inode that `path` names, and the one `fd` has open.
ino_t InodeOf(const std::string& path) {
  struct stat info{};
  stat(path.c_str(), &info);
  return info.st_ino;
}
ino_t InodeOf(int fd) {
  struct stat info{};
  fstat(fd, &info);
  return info.st_ino;
}

std::vector<Found> Search(const std::string& pattern, FileStatus& status) {
  std::vector<Found> found;
  DirEntry entry;
  FindFirstEntry(pattern, 0x3F, entry);
  while (SearchStatus() == FileStatus::kOk) {
    found.push_back({entry.name, entry.attribute, entry.size});
    FindNextEntry(entry);
  }
  status = SearchStatus();
  return found;
}

}  // namespace

TEST(FileServices, ErrnoToStatus) {
  struct StatusCase { int error, status; };
  const StatusCase cases[] = {
      {ENOENT, 2},   {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},   {EMFILE, 4},   {ENFILE, 4},
      {EACCES, 5},   {EPERM, 5},   {EISDIR, 5},       {ETXTBSY, 5}, {EROFS, 150},  {ENOSPC, 101},
      {EDQUOT, 101}, {EFBIG, 101}, {EIO, 162},        {EINVAL, 5},  {EBUSY, 5},
  };
  for (StatusCase c : cases) EXPECT_EQ(Number(IoStatusFromErrno(c.error)), c.status) << c.error;
}

TEST(FileServices, SearchDeliversASortedUpperCaseSnapshot) {
  ScopedTempDir dir;
  WriteFile(dir / "b.ans", "12345");
  WriteFile(dir / "A.ans", "");
  WriteFile(dir / ".hidden.ans", "x");
  WriteFile(dir / "c.txt", "x");
  mkdir((dir / "sub.ans").c_str(), 0755);
  WriteFile(dir / "ro.ans", "");
  chmod((dir / "ro.ans").c_str(), 0444);
  symlink("nowhere", (dir / "dangling.ans").c_str());
  FileStatus status = FileStatus::kOk;
  std::vector<Found> found = Search(dir / "*.ANS", status);
  EXPECT_EQ(status, FileStatus::kNoMoreEntries);
  const std::vector<Found> expected = {
      {".HIDDEN.ANS", kArchive | kHidden, 1}, {"A.ANS", kArchive, 0}, {"B.ANS", kArchive, 5},
      {"DANGLING.ANS", kArchive, 0},          {"RO.ANS", kArchive | kReadOnly, 0},
      {"SUB.ANS", kDirectory, 4096},
  };
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); i++) {
    EXPECT_EQ(found[i].name, expected[i].name);
    EXPECT_EQ(found[i].attribute, expected[i].attribute) << found[i].name;
    if (expected[i].attribute != kDirectory) {
      EXPECT_EQ(found[i].size, expected[i].size) << found[i].name;
    }
  }
  // Every name, "." and ".." as directories; files made later are not seen.
  DirEntry entry;
  FindFirstEntry(dir / "*.*", 0x3F, entry);
  WriteFile(dir / "later.ans", "");
  std::vector<std::string> names;
  for (; SearchStatus() == FileStatus::kOk; FindNextEntry(entry)) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".HIDDEN.ANS", "A.ANS", "B.ANS", "C.TXT",
                                              "DANGLING.ANS", "RO.ANS", "SUB.ANS"}));
}

TEST(FileServices, SearchStatuses) {
  ScopedTempDir dir;
  WriteFile(dir / "file", "x");
  struct StatusCase { std::string pattern; FileStatus status; };
  const StatusCase cases[] = {
      {"", FileStatus::kNoMoreEntries},
      {dir.path + "/", FileStatus::kNoMoreEntries},
      {dir / "*.XYZ", FileStatus::kNoMoreEntries},
      {dir / "missing/*.*", FileStatus::kPathNotFound},
      {dir / "file/*.*", FileStatus::kPathNotFound},
      {dir / "*/*.*", FileStatus::kPathNotFound},  // wildcards name no directory
      {dir / "FILE", FileStatus::kOk},
  };
  for (const StatusCase& c : cases) {
    DirEntry entry;
    FindFirstEntry(c.pattern, 0x3F, entry);
    EXPECT_EQ(SearchStatus(), c.status) << c.pattern;
  }
}

TEST(FileServices, DirectoriesResolveComponentByComponent) {
  ScopedTempDir dir;
  for (const char* name : {"art", "ART", "Mix", "mIX", "Mix/Sub"}) mkdir((dir / name).c_str(), 0755);
  WriteFile(dir / "file.ans", "x");
  struct ResolveCase { std::string path; std::string opens; int status; };
  const ResolveCase cases[] = {
      {dir / "art", dir / "art", 0},            // as typed first
      {dir / "ART", dir / "ART", 0},
      {dir / "Art", dir / "ART", 0},            // then upper-cased
      {dir / "mIX", dir / "mIX", 0},
      {dir / "mix", dir / "Mix", 0},            // then the first equal ignoring case, in byte order
      {dir / "MIX\\SUB\\", dir / "Mix/Sub", 0},  // both separators
      {dir.path + "//art/./", dir / "art", 0},
      {dir / "mix/sub/../..", dir.path, 0},
      {dir / "none", "", 2},
      {dir / "none/art", "", 2},
      {dir / "file.ans", "", 3},
      {dir / "file.ans/x", "", 3},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.path);
    Directory directory;
    EXPECT_EQ(Number(OpenDirectory(directory, c.path)), c.status);
    if (c.status == 0) {
      EXPECT_EQ(InodeOf(directory.fd), InodeOf(c.opens));
    }
    CloseDirectory(directory);
    EXPECT_EQ(directory.fd, -1);
  }
}

TEST(FileServices, OpeningAndItsStatuses) {
  ScopedTempDir dir;
  WriteFile(dir / "one.ans", "abc");
  WriteFile(dir / "a\\b.ans", "abc");  // a backslash is part of the name
  mkdir((dir / "sub").c_str(), 0755);
  mkfifo((dir / "fifo").c_str(), 0644);
  symlink("nowhere", (dir / "dangling").c_str());
  symlink("one.ans", (dir / "link").c_str());
  symlink("fifo", (dir / "fifo-link").c_str());
  symlink("sub", (dir / "sub-link").c_str());
  Directory directory;
  ASSERT_EQ(OpenDirectory(directory, dir.path), FileStatus::kOk);
  struct OpenCase { std::string name; int status; };
  const OpenCase cases[] = {
      {"one.ans", 0},  {"a\\b.ans", 0}, {"link", 0},      {"ONE.ANS", 2},   {"missing", 2},
      {"dangling", 2}, {"sub", 5},       {"fifo", 5},      {"fifo-link", 5}, {"sub-link", 5},
      {"sub/x", 2},    {"", 2},
  };
  for (const OpenCase& c : cases) {
    InputFile stream;
    OpenForReading(stream, directory, c.name, true);
    EXPECT_EQ(Number(TakeIoStatus()), c.status) << c.name;
    EXPECT_EQ(Number(TakeIoStatus()), 0);
    if (c.status == 0) {
      unsigned char buffer[16];
      EXPECT_EQ(ReadBytes(stream, buffer, sizeof buffer), 3);
      EXPECT_EQ(ReadBytes(stream, buffer, sizeof buffer), 0);
      CloseStream(stream);
      EXPECT_EQ(Number(TakeIoStatus()), 0);
    }
  }
  InputFile closedInput;
  CloseStream(closedInput);
  EXPECT_EQ(Number(TakeIoStatus()), 103);
  OutputFile closed;
  CloseStream(closed);
  EXPECT_EQ(Number(TakeIoStatus()), 103);
  CloseDirectory(directory);
}

TEST(FileServices, OutputReplacesOnlyWhenComplete) {
  ScopedTempDir dir;
  WriteFile(dir / "one.asc", "old");
  chmod((dir / "one.asc").c_str(), 0640);
  Directory directory;
  ASSERT_EQ(OpenDirectory(directory, dir.path), FileStatus::kOk);
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "O_TMPFILE" : "named temporary file");
    directory.unnamedTemporaries = unnamed;
    OutputFile stream;
    CreateForWriting(stream, directory, "ONE.ASC", kEveryone);
    ASSERT_EQ(Number(TakeIoStatus()), 0);
    const std::string text(10000, unnamed ? 'x' : 'y');  // more than one buffer
    WriteBytes(stream, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    EXPECT_NE(ReadFile(dir / "one.asc"), text);  // untouched until complete
    EXPECT_EQ(HasTemporaryFile(dir.path), !unnamed);
    CloseStream(stream);
    EXPECT_EQ(Number(TakeIoStatus()), 0);
    // The existing name (equal ignoring case) is replaced, keeping its mode.
    EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"one.asc"});
    EXPECT_EQ(ReadFile(dir / "one.asc"), text);
    EXPECT_EQ(ModeOf(dir / "one.asc"), 0640u);
  }
  OutputFile stream;
  CreateForWriting(stream, directory, "NEW.ASC", kEveryone);
  ASSERT_EQ(Number(TakeIoStatus()), 0);
  CloseStream(stream);
  EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"NEW.ASC", "one.asc"}));
  EXPECT_EQ(ReadFile(dir / "NEW.ASC"), "");

  mkdir((dir / "dir.asc").c_str(), 0755);
  CreateForWriting(stream, directory, "DIR.ASC", kEveryone);
  EXPECT_EQ(Number(TakeIoStatus()), 5);
  CreateForWriting(stream, directory, "missing/X.ASC", kEveryone);
  EXPECT_EQ(Number(TakeIoStatus()), 2);
  EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"NEW.ASC", "dir.asc", "one.asc"}));
  CloseDirectory(directory);
}

// The names a create looks up stay those the directory itself holds, through
// this program's own outputs and through changes made by others.
TEST(FileServices, CreatingOverANameEqualIgnoringCase) {
  ScopedTempDir dir;
  WriteFile(dir / "one.asc", "x");
  WriteFile(dir / "Two.ASC", "x");
  WriteFile(dir / "TWO.asc", "x");
  WriteFile(dir / "THREE.ASC", "x");
  WriteFile(dir / "three.asc", "x");
  DirEntry entry;
  FindFirstEntry(dir / "*.ANS", 0x3F, entry);
  ASSERT_EQ(SearchStatus(), FileStatus::kNoMoreEntries);
  FindFirstEntry(dir / "*.*", 0x3F, entry);
  ASSERT_EQ(SearchStatus(), FileStatus::kOk);
  auto create = [&](const std::string& name, const std::string& bytes) {
    OutputFile stream;
    CreateForWriting(stream, entry.directory, name, kEveryone);
    WriteBytes(stream, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    CloseStream(stream);
    EXPECT_EQ(Number(TakeIoStatus()), 0) << name;
  };
  create("ONE.ASC", "1");    // the one name equal ignoring case
  create("TWO.ASC", "2");    // the first in byte order
  create("THREE.ASC", "3");  // the exact name first
  create("FOUR.ASC", "4");   // none: the name as given
  create("four.asc", "5");   // this program's own output is known
  EXPECT_EQ(ListDirectory(dir.path),
            (std::vector<std::string>{"FOUR.ASC", "THREE.ASC", "TWO.asc", "Two.ASC", "one.asc", "three.asc"}));
  EXPECT_EQ(ReadFile(dir / "one.asc") + ReadFile(dir / "TWO.asc") + ReadFile(dir / "THREE.ASC") +
                ReadFile(dir / "FOUR.ASC"),
            "1235");

  // Another program adds a name; the directory's times say it changed (its
  // modification time is set apart, as a coarse clock may not).
  WriteFile(dir / "new.asc", "x");
  const timespec past[2] = {{1, 0}, {1, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.path.c_str(), past, 0), 0);
  create("NEW.ASC", "6");
  EXPECT_EQ(ReadFile(dir / "new.asc"), "6");
  EXPECT_FALSE(FileExists(dir / "NEW.ASC"));
  EndSearch(entry);
}

TEST(FileServices, PatternsAndPathsAreNeverCut) {
  ScopedTempDir dir;
  std::string deep = dir.path;
  for (int i = 0; i < 12; i++) {
    deep += "/" + std::string(40, 'd' ) + std::to_string(i);
    mkdir(deep.c_str(), 0755);
  }
  const std::string name = std::string(200, 'n') + ".ans";
  WriteFile(deep + "/" + name, "abc");
  ASSERT_GT(deep.size() + name.size(), 500u);
  const std::string upperDeep = dir.path + UpperCaseName(deep.substr(dir.path.size()));
  DirEntry entry;
  FindFirstEntry(upperDeep + "/*.ANS", 0x3F, entry);
  ASSERT_EQ(SearchStatus(), FileStatus::kOk);
  EXPECT_EQ(entry.name, std::string(200, 'N') + ".ANS");
  EXPECT_EQ(entry.realName, name);
  InputFile stream;
  OpenForReading(stream, entry.directory, entry.realName, true);
  EXPECT_EQ(Number(TakeIoStatus()), 0);
  CloseStream(stream);
  FindNextEntry(entry);
  EXPECT_EQ(SearchStatus(), FileStatus::kNoMoreEntries);
}

// An output whose bytes would not change and whose owner and mode already
// are what it would get is left as it is; any difference, in the first
// buffer or a later one, in length, or in the mode, makes a new file.
TEST(FileServices, AnUnchangedOutputIsLeftAsItIs) {
  const std::string page = std::string(5000, 'p') + "\r\n";  // more than one buffer
  auto with = [&page](size_t at, char byte) {
    std::string changed = page;
    changed[at] = byte;
    return changed;
  };
  const bool root = geteuid() == 0;
  struct KeepCase {
    const char* name;
    std::string existing;
    mode_t mode;
    uid_t owner;  // other than root's: only when the test runs as root
    gid_t group;
    ReaderFacts limit;
    std::string written;
    bool kept;
    mode_t result;
    bool accessList = false;  // the existing output lets nobody read it with its group's read bit
  };
  const KeepCase cases[] = {
      {"same bytes", page, 0644, 0, 0, kEveryone, page, true, 0644},
      {"same bytes, owner only", page, 0600, 0, 0, kEveryone, page, true, 0600},
      {"empty over empty", "", 0644, 0, 0, kEveryone, "", true, 0644},
      {"a byte of the first buffer", with(10, 'q'), 0644, 0, 0, kEveryone, page, false, 0644},
      {"a byte of the second buffer", with(4500, 'q'), 0644, 0, 0, kEveryone, page, false, 0644},
      {"the last byte", with(page.size() - 1, 'q'), 0644, 0, 0, kEveryone, page, false, 0644},
      {"longer", page + "more", 0644, 0, 0, kEveryone, page, false, 0644},
      {"shorter", page.substr(0, 4200), 0644, 0, 0, kEveryone, page, false, 0644},
      {"empty", "", 0644, 0, 0, kEveryone, page, false, 0644},
      {"set-user-id", page, 04644, 0, 0, kEveryone, page, false, 0644},
      {"set-group-id", page, 02664, 0, 0, kEveryone, page, false, 0664},
      {"sticky", page, 01644, 0, 0, kEveryone, page, false, 0644},
      {"execute bits", page, 0755, 0, 0, kEveryone, page, false, 0644},
      {"more readable than its input", page, 0644, 0, 0, InputOf(0600, 0), page, false, 0600},
      {"someone else's", page, 0644, 65534, 65534, kEveryone, page, false, 0644},
      {"its group is not the input's", page, 0640, 0, 65534, InputOf(0640, 0), page, false, 0640},
      {"its group is the input's", page, 0640, 0, 65534, InputOf(0640, 65534), page, true, 0640},
      {"an access list", page, 0640, 0, 0, InputOf(0640, 0), page, false, 0640, true},
      {"an access list, public input", page, 0644, 0, 0, kEveryone, page, true, 0644, true},
  };
  const mode_t umaskBefore = umask(022);
  for (bool unnamed : {true, false}) {
    for (const KeepCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (unnamed ? "" : ", named temporary file"));
      if ((c.owner != 0 || c.group != 0) && !root) continue;
      ScopedTempDir dir;
      const std::string path = dir / "OUT.ASC";
      WriteFile(path, c.existing);
      ASSERT_EQ(chown(path.c_str(), root ? c.owner : -1, root ? c.group : -1), 0);
      ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
      if (c.accessList && !LetNobodyRead(path, false)) continue;  // a file system without access lists
      const timespec past[2] = {{1000, 0}, {1000, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
      const ino_t inode = InodeOf(path);
      Directory directory;
      ASSERT_EQ(OpenDirectory(directory, dir.path), FileStatus::kOk);
      directory.unnamedTemporaries = unnamed;
      OutputFile stream;
      CreateForWriting(stream, directory, "OUT.ASC", c.limit);
      ASSERT_EQ(Number(TakeIoStatus()), 0);
      WriteBytes(stream, reinterpret_cast<const unsigned char*>(c.written.data()), c.written.size());
      CloseStream(stream);
      EXPECT_EQ(Number(TakeIoStatus()), 0);
      struct stat info{};
      ASSERT_EQ(lstat(path.c_str(), &info), 0);
      EXPECT_EQ(ReadFile(path), c.written);
      EXPECT_EQ(info.st_mode & 07777, c.result);
      EXPECT_EQ(info.st_ino == inode, c.kept);
      EXPECT_EQ(info.st_mtim.tv_sec == 1000, c.kept);
      if (!c.kept) {
        EXPECT_EQ(info.st_uid, geteuid());
        EXPECT_EQ(getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0), -1);  // none handed on
      }
      EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"OUT.ASC"});
      CloseDirectory(directory);
    }
  }
  umask(umaskBefore);
}

// The bytes found equal are copied from the existing output once the new
// ones differ. Should that file have shrunk meanwhile (its owner, or anyone
// when everyone may write it), they cannot be: "Writing Error!" at the close,
// whatever errno held before, and the file as it was left.
TEST(FileServices, AnExistingOutputThatShrinksWhileComparedIsAWritingError) {
  const std::string page(5000, 'p');  // more than one buffer
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "O_TMPFILE" : "named temporary file");
    ScopedTempDir dir;
    const std::string path = dir / "OUT.ASC";
    WriteFile(path, page);
    chmod(path.c_str(), 0644);
    Directory directory;
    ASSERT_EQ(OpenDirectory(directory, dir.path), FileStatus::kOk);
    directory.unnamedTemporaries = unnamed;
    OutputFile stream;
    CreateForWriting(stream, directory, "OUT.ASC", kEveryone);
    ASSERT_EQ(Number(TakeIoStatus()), 0);
    WriteBytes(stream, reinterpret_cast<const unsigned char*>(page.data()), kStreamBufferSize);  // found equal
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    WriteBytes(stream, reinterpret_cast<const unsigned char*>(page.data()), page.size() - kStreamBufferSize);
    errno = 0;
    CloseStream(stream);
    EXPECT_NE(Number(TakeIoStatus()), 0);
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"OUT.ASC"});
    CloseDirectory(directory);
  }
}

// A name that was free when the output was created and taken while its page
// was written (by someone else, or by a second twin of this batch) is not
// replaced: "Writing Error!", the file there as it was, no temporary file.
TEST(FileServices, ANameTakenWhileThePageIsWrittenIsNotReplaced) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "O_TMPFILE" : "named temporary file");
    ScopedTempDir dir;
    Directory directory;
    ASSERT_EQ(OpenDirectory(directory, dir.path), FileStatus::kOk);
    directory.unnamedTemporaries = unnamed;
    OutputFile stream;
    CreateForWriting(stream, directory, "NEW.ASC", kEveryone);
    ASSERT_EQ(Number(TakeIoStatus()), 0);
    WriteBytes(stream, reinterpret_cast<const unsigned char*>("page"), 4);
    WriteFile(dir / "NEW.ASC", "someone else's");
    CloseStream(stream);
    EXPECT_EQ(Number(TakeIoStatus()), 5);
    EXPECT_EQ(ReadFile(dir / "NEW.ASC"), "someone else's");
    EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"NEW.ASC"});
    CloseDirectory(directory);
  }
}

// An access list counts when it says more than the mode: a named user or
// group, or a mask. Read through a descriptor opened for reading and one
// opened only as a path.
TEST(FileServices, ExtendedAccessLists) {
  ScopedTempDir dir;
  WriteFile(dir / "plain", "x");
  WriteFile(dir / "listed", "x");
  if (!LetNobodyRead(dir / "listed", false)) GTEST_SKIP() << "the file system has no access lists";
  // Only the three base entries: the system keeps them as the mode.
  const unsigned char base[] = {2, 0, 0, 0, 1, 0, 6, 0, 255, 255, 255, 255, 4, 0, 4, 0,
                                255, 255, 255, 255, 32, 0, 4, 0, 255, 255, 255, 255};
  ASSERT_EQ(setxattr((dir / "plain").c_str(), "system.posix_acl_access", base, sizeof base, 0), 0);
  struct ListCase { const char* name; bool extended; };
  for (const ListCase& c : {ListCase{"plain", false}, ListCase{"listed", true}}) {
    for (int flags : {O_RDONLY, O_PATH}) {
      SCOPED_TRACE(std::string(c.name) + (flags == O_PATH ? ", O_PATH" : ""));
      int fd = open((dir / c.name).c_str(), flags | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(HasExtendedAccessList(fd), c.extended);
      close(fd);
    }
  }
}

// An output's temporary name carries the run's process id, and only a name
// of exactly that form gives one: never 0 (the caller's process group to a
// signal) or anything negative (every process).
TEST(FileServices, TemporaryNamesAndTheirProcess) {
  const std::string first = TemporaryName();
  EXPECT_EQ(TemporaryNameProcess(first), getpid()) << first;
  EXPECT_EQ(first.rfind(".ansipage-" + std::to_string(getpid()) + "-", 0), 0u) << first;
  EXPECT_NE(TemporaryName(), first);
  struct NameCase {
    const char* name;
    pid_t process;
  };
  const NameCase cases[] = {
      {".ansipage-1-AbC019", 1},
      {".ansipage-4194304-zzzzzz", 4194304},
      {".ansipage-4194305-zzzzzz", 0},  // above the largest process id
      {".ansipage-99999999999999999999-ABCDEF", 0},
      {".ansipage-0-ABCDEF", 0},
      {".ansipage-012-ABCDEF", 0},
      {".ansipage--1-ABCDEF", 0},
      {".ansipage-+1-ABCDEF", 0},
      {".ansipage- 1-ABCDEF", 0},
      {".ansipage-ABCDEF", 0},          // the form without a process id
      {".ansipage-12-ABCDE", 0},
      {".ansipage-12-ABCDEFG", 0},
      {".ansipage-12-ABC.EF", 0},
      {".ansipage-12-ABC-EF", 0},
      {".ansipage-12-", 0},
      {".ansipage-12", 0},
      {"ansipage-12-ABCDEF", 0},
      {".ANSIPAGE-12-ABCDEF", 0},
      {".ansipage-12-ABCDEF.ASC", 0},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TemporaryNameProcess(c.name), c.process);
  }
}

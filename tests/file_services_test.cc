#include "platform/file_services.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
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

std::vector<Found> Search(const std::string& pattern, int& status) {
  std::vector<Found> found;
  DirEntry entry;
  FindFirstEntry(pattern, 0x3F, entry);
  while (SearchStatus() == kSearchFound) {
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
  for (StatusCase c : cases) EXPECT_EQ(IoStatusFromErrno(c.error), c.status) << c.error;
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
  int status = -1;
  std::vector<Found> found = Search(dir / "*.ANS", status);
  EXPECT_EQ(status, kSearchNoMoreEntries);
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
  for (; SearchStatus() == kSearchFound; FindNextEntry(entry)) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".HIDDEN.ANS", "A.ANS", "B.ANS", "C.TXT",
                                              "DANGLING.ANS", "RO.ANS", "SUB.ANS"}));
}

TEST(FileServices, SearchStatuses) {
  ScopedTempDir dir;
  WriteFile(dir / "file", "x");
  struct StatusCase { std::string pattern; int status; };
  const StatusCase cases[] = {
      {"", kSearchNoMoreEntries},
      {dir.path + "/", kSearchNoMoreEntries},
      {dir / "*.XYZ", kSearchNoMoreEntries},
      {dir / "missing/*.*", kSearchPathNotFound},
      {dir / "file/*.*", kSearchPathNotFound},
      {dir / "*/*.*", kSearchPathNotFound},  // wildcards name no directory
      {dir / "FILE", kSearchFound},
  };
  for (const StatusCase& c : cases) {
    DirEntry entry;
    FindFirstEntry(c.pattern, 0x3F, entry);
    EXPECT_EQ(SearchStatus(), c.status) << c.pattern;
  }
}

TEST(FileServices, OpeningAndItsStatuses) {
  ScopedTempDir dir;
  WriteFile(dir / "one.ans", "abc");
  mkdir((dir / "sub").c_str(), 0755);
  mkfifo((dir / "fifo").c_str(), 0644);
  symlink("nowhere", (dir / "dangling").c_str());
  struct OpenCase { std::string name; int status; };
  const OpenCase cases[] = {
      {dir / "ONE.ANS", 0}, {dir / "missing", 2}, {dir / "dangling", 2},
      {dir / "sub", 5},     {dir / "fifo", 5},    {dir / "missing/x", 2},
      {dir / "one.ans/x", 3},
  };
  for (const OpenCase& c : cases) {
    TextStream stream;
    OpenForReading(stream, c.name);
    EXPECT_EQ(TakeIoStatus(), c.status) << c.name;
    EXPECT_EQ(TakeIoStatus(), 0);
    if (c.status == 0) {
      unsigned char buffer[16];
      EXPECT_EQ(ReadBytes(stream, buffer, sizeof buffer), 3);
      EXPECT_EQ(ReadBytes(stream, buffer, sizeof buffer), 0);
      CloseStream(stream);
      EXPECT_EQ(TakeIoStatus(), 0);
    }
  }
  TextStream closed;
  CloseStream(closed);
  EXPECT_EQ(TakeIoStatus(), 103);
}

TEST(FileServices, OutputReplacesOnlyWhenComplete) {
  ScopedTempDir dir;
  WriteFile(dir / "one.asc", "old");
  chmod((dir / "one.asc").c_str(), 0640);
  TextStream stream;
  CreateForWriting(stream, dir / "ONE.ASC");
  ASSERT_EQ(TakeIoStatus(), 0);
  const std::string text(10000, 'x');  // more than one buffer
  WriteBytes(stream, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  EXPECT_EQ(ReadFile(dir / "one.asc"), "old");  // untouched until complete
  CloseStream(stream);
  EXPECT_EQ(TakeIoStatus(), 0);
  // The existing name (equal ignoring case) is replaced, keeping its mode.
  EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"one.asc"});
  EXPECT_EQ(ReadFile(dir / "one.asc"), text);
  struct stat info;
  stat((dir / "one.asc").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  CreateForWriting(stream, dir / "NEW.ASC");
  ASSERT_EQ(TakeIoStatus(), 0);
  CloseStream(stream);
  EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"NEW.ASC", "one.asc"}));
  EXPECT_EQ(ReadFile(dir / "NEW.ASC"), "");

  mkdir((dir / "dir.asc").c_str(), 0755);
  CreateForWriting(stream, dir / "DIR.ASC");
  EXPECT_EQ(TakeIoStatus(), 5);
  CreateForWriting(stream, dir / "missing/X.ASC");
  EXPECT_EQ(TakeIoStatus(), 2);
  EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"NEW.ASC", "dir.asc", "one.asc"}));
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
  int status = -1;
  std::vector<Found> found = Search(upperDeep + "/*.ANS", status);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, std::string(200, 'N') + ".ANS");
  TextStream stream;
  OpenForReading(stream, upperDeep + "/" + found[0].name);
  EXPECT_EQ(TakeIoStatus(), 0);
  CloseStream(stream);
}

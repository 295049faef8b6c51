#include "platform/names.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file_services.h"
#include "test_support.h"

TEST(Names, MatchesPattern) {
  struct MatchCase { const char* mask; const char* name; bool matches; };
  const MatchCase cases[] = {
      {"*.*", "ONE.ANS", true},       {"*.*", "NODOT", true},        {"*.*", ".", true},
      {"*.*", ".HIDDEN", true},       {"*.ANS", "one.ans", true},    {"*.ans", "ONE.ANS", true},
      {"*.ANS", "ONE.ANSI", false},   {"*.ANS", "A.B.ANS", true},    {"*.ANS", ".ANS", true},
      {"?.ANS", "A.ANS", true},       {"?.ANS", "AB.ANS", false},    {"?.ANS", ".ANS", false},
      {"ONE.*", "ONE", true},         {"ONE.*", "ONE.", true},       {"ONE.*", "ONE.X.Y", true},
      {"ONE.*", "ONEX", false},       {"O*E", "ONE", true},          {"O*E", "ONEX", false},
      {"*", "", true},                {"A", "", false},              {"", "", true},
      {"A*B*C", "AXXBXXC", true},     {"A*B*C", "AXXCXXB", false},   {"**.ANS", "X.ANS", true},
      {"one.ans", "ONE.ANS", true},   {"\xe4*", "\xe4x", true},      {"\xe4*", "\xc4x", false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MatchesPattern(c.mask, c.name), c.matches) << c.mask << " ~ " << c.name;
  }
}

TEST(Names, UpperCaseOnlyAToZ) {
  EXPECT_EQ(UpperCaseName("art/one.Ans\xe4\x84z{"), "ART/ONE.ANS\xe4\x84Z{");
  EXPECT_TRUE(EqualIgnoringCase("One.ans", "ONE.ANS"));
  EXPECT_FALSE(EqualIgnoringCase("\xe4", "\xc4"));
  EXPECT_EQ(LastSeparator("a/b\\c"), 3u);
  EXPECT_EQ(LastSeparator("abc"), std::string::npos);
}

TEST(Names, ResolvePathIgnoresCase) {
  ScopedTempDir dir;
  mkdir((dir / "Art").c_str(), 0755);
  mkdir((dir / "Art/Sub").c_str(), 0755);
  WriteFile(dir / "Art/one.ans", "x");
  WriteFile(dir / "Art/Two.ANS", "x");
  WriteFile(dir / "Art/TWO.ans", "x");
  struct ResolveCase { std::string path, resolved; };
  const ResolveCase cases[] = {
      {dir / "ART/ONE.ANS", dir / "Art/one.ans"},
      {dir / "art\\one.ans", dir / "Art/one.ans"},
      {dir / "ART/SUB/X.ASC", dir / "Art/Sub/X.ASC"},       // missing name kept as given
      {dir / "ART/TWO.ANS", dir / "Art/TWO.ans"},           // first ignoring case, in byte order
      {dir / "Art/Two.ANS", dir / "Art/Two.ANS"},           // an exact name wins
      {dir / "NONE/ONE.ANS", dir / "NONE/ONE.ANS"},         // the rest stays once a part is missing
      {dir / "ART/./SUB/../ONE.ANS", dir / "Art/./Sub/../one.ans"},
      {dir.path + "//ART//ONE.ANS", dir / "Art/one.ans"},
  };
  for (const ResolveCase& c : cases) EXPECT_EQ(ResolvePath(c.path), c.resolved) << c.path;
}

// While a search is under way its listing answers for its directory: the
// answers stay those the directory itself gives, through this program's own
// outputs and through changes made by others.
TEST(Names, ResolvingDuringASearch) {
  ScopedTempDir dir;
  WriteFile(dir / "one.ans", "x");
  WriteFile(dir / "Two.ANS", "x");
  WriteFile(dir / "TWO.ans", "x");
  DirEntry entry;
  FindFirstEntry(dir / "*.ANS", 0x3F, entry);
  ASSERT_EQ(SearchStatus(), kSearchFound);
  EXPECT_EQ(ResolvePath(dir / "ONE.ANS"), dir / "one.ans");
  EXPECT_EQ(ResolvePath(dir / "TWO.ANS"), dir / "TWO.ans");
  EXPECT_EQ(ResolvePath(dir / "Two.ANS"), dir / "Two.ANS");
  EXPECT_EQ(ResolvePath(dir / "ONE.ASC"), dir / "ONE.ASC");

  TextStream output;
  CreateForWriting(output, dir / "ONE.ASC");
  CloseStream(output);
  ASSERT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(ResolvePath(dir / "one.asc"), dir / "ONE.ASC");

  // Another program adds a name; the directory's time says it changed.
  WriteFile(dir / "new.asc", "x");
  const timespec past[2] = {{1, 0}, {1, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.path.c_str(), past, 0), 0);
  EXPECT_EQ(ResolvePath(dir / "NEW.ASC"), dir / "new.asc");
  while (SearchStatus() == kSearchFound) FindNextEntry(entry);
}

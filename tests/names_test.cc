#include "platform/names.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(NamePart("a/b\\c.ans"), "c.ans");
  EXPECT_EQ(NamePart("c.ans"), "c.ans");
  EXPECT_EQ(NamePart("art/"), "");
}

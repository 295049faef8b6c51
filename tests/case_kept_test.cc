// Names that keep their case, a batch setting: the batch run in this
// process on a real temporary directory, its files checked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/batch.h"
#include "engine/page.h"
#include "platform/console.h"
#include "test_support.h"

namespace {

// The status line names of the memory console's rows 3 to 29: what follows
// "> ", up to the trailing blanks.
std::vector<std::string> ShownNames() {
  std::vector<std::string> names;
  for (int row = 3; row < 30; row++) {
    std::string bytes = ScreenBytes(row);
    size_t at = bytes.find("> ");
    if (at == std::string::npos) break;
    names.push_back(bytes.substr(at + 2, bytes.find_last_not_of(' ') - at - 1));
  }
  return names;
}

// Runs one batch in this process with `settings` over `patterns`.
void RunBatch(const BatchSettings& settings, const std::vector<std::string>& patterns) {
  StartMemoryConsole(400, 30);
  ResetPageBuffer();
  StartBatch(settings);
  ConvertBatch(patterns);
  StartBatch({});
}

}  // namespace

// One.ans gives One.asc and ONE.ANS gives ONE.ASC; only an output of exactly
// that name is replaced, so case twins keep their own pages. Without the
// setting, the earlier names stay: ONE.ASC over an existing one.asc.
TEST(CaseKept, OutputsKeepTheCaseOfTheirInputs) {
  ScopedTempDir dir;
  WriteFile(dir / "One.ans", "mixed");
  WriteFile(dir / "TWO.ANS", "upper");
  WriteFile(dir / "three.Ans", "three");
  WriteFile(dir / "one.asc", "a twin's own");
  RunBatch({.keepCase = true}, {dir / "*.ans"});
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{dir / "One.ans", dir / "three.Ans", dir / "TWO.ANS"}));
  EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"One.ans", "One.asc", "TWO.ANS", "TWO.ASC",
                                                                "one.asc", "three.Ans", "three.asc"}));
  EXPECT_EQ(ReadFile(dir / "One.asc"), "mixed\r\n");
  EXPECT_EQ(ReadFile(dir / "TWO.ASC"), "upper\r\n");
  EXPECT_EQ(ReadFile(dir / "one.asc"), "a twin's own");

  RunBatch({.keepCase = true}, {dir / "One.ans"});  // an exact name found again replaces itself
  EXPECT_EQ(ReadFile(dir / "One.asc"), "mixed\r\n");
  EXPECT_EQ(ListDirectory(dir.path).size(), 7u);

  ScopedTempDir plain;
  WriteFile(plain / "One.ans", "mixed");
  WriteFile(plain / "one.asc", "earlier");
  RunBatch({}, {plain / "*.ans"});
  EXPECT_EQ(ListDirectory(plain.path), (std::vector<std::string>{"One.ans", "one.asc"}));
  EXPECT_EQ(ReadFile(plain / "one.asc"), "mixed\r\n");
}

// The modern reading (-m), the page's width (--columns) and the SAUCE
// record's width (-S) end to end: the built program run on real temporary
// directories. The real screens and their pages, checked by eye, are kept in
// tests/modern/.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/sauce.h"
#include "test_support.h"

namespace {

const std::string kScreens = std::string(ANSIPAGE_SOURCE_DIR) + "/tests/modern/";

// The page the program writes from `input` on standard input with `args`.
std::string PlayedFromStandardInput(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> all = args;
  all.emplace_back("-");
  return RunAnsipage(all, {.input = input}).out;
}

// A SAUCE record of a file of data type `dataType` whose TInfo1 is `width`.
std::string SauceRecordOfWidth(int width, int dataType = 1) {
  std::string record = "SAUCE00" + std::string(87, ' ');
  record += static_cast<char>(dataType);
  record += '\x01';
  record += static_cast<char>(width & 0xFF);
  record += static_cast<char>(width >> 8);
  record += std::string(128 - record.size(), '\0');
  return record;
}

// The record with TFlags set to `flags`.
std::string WithFlags(std::string record, int flags) {
  record[105] = static_cast<char>(flags);
  return record;
}

std::string Row(int count, char c = 'A') { return std::string(count, c) + "\n"; }

}  // namespace

// Four real screens: 24-bit colour sequences between the letters, a menu
// made on Unix (LF alone), a page 160 columns wide by its SAUCE record, and
// art taller than 61 rows. The names keep their case: NOTIFY.ANS gives
// NOTIFY.ASC, the others .asc.
TEST(Modern, RealScreensGiveTheirPagesCheckedByEye) {
  const std::vector<std::pair<std::string, std::string>> screens = {
      {"rgb.ans", "rgb.asc"},
      {"NOTIFY.ANS", "NOTIFY.ASC"},
      {"wide.ans", "wide.asc"},
      {"changelog.ans", "changelog.asc"},
  };
  ScopedTempDir dir;
  ASSERT_EQ(mkdir((dir / "art").c_str(), 0777), 0);
  for (const auto& [input, output] : screens) WriteFile(dir / "art/" + input, ReadFile(kScreens + input));
  RunResult run = RunAnsipage({"-m", "art/"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  for (const auto& [input, output] : screens) {
    SCOPED_TRACE(input);
    ASSERT_TRUE(FileExists(dir / "art/" + output));
    EXPECT_EQ(ReadFile(dir / "art/" + output), ReadFile(kScreens + output));
  }
  // The fixtures show their point: the tall page keeps its top, the wide
  // one has rows of 160 characters, and the colours kept "TEST" whole.
  EXPECT_GT(Rows(ReadFile(kScreens + "changelog.asc")).size(), 61u);
  EXPECT_EQ(ReadFile(kScreens + "rgb.asc"), "TEST\n");
  // The page of --rows 61 scrolls: the tall art loses its top.
  std::string short_page = RunAnsipage({"-m", "--rows", "61", "-c", "art/changelog.ans"}, {.directory = dir.path}).out;
  EXPECT_LE(Rows(short_page).size(), 61u);
  EXPECT_EQ(short_page.find("Changelog"), std::string::npos);
}

// The page's width: --columns N, or under -S (and -m) the width of a
// character file's SAUCE record; --columns wins. Standard input is read once:
// its record is stripped, its width not used.
TEST(Modern, ColumnsAndSauceWidth) {
  // 100 columns, then one more: both readings wrap before the B.
  const std::string art = std::string(100, 'A') + "B";
  const std::string wide = art + "\x1a" + SauceRecordOfWidth(100);
  const std::string narrow = Row(80) + std::string(20, 'A') + "B\n";
  struct WidthCase {
    const char* name;
    std::vector<std::string> args;
    std::string file;
    std::string page;
  };
  const WidthCase cases[] = {
      {"-S: the record's width", {"-S", "--lf"}, wide, Row(100) + "B\n"},
      {"-m: the record's width", {"-m"}, wide, Row(100) + "B\n"},
      {"--columns alone", {"--lf", "--columns", "50"}, art, Row(50) + Row(50) + "B\n"},
      {"--columns with -s", {"-s", "--lf", "--columns", "50"}, wide, Row(50) + Row(50) + "B\n"},
      {"--columns wins over -S", {"-S", "--lf", "--columns", "50"}, wide, Row(50) + Row(50) + "B\n"},
      {"--columns wins over -m", {"-m", "--columns=50"}, wide, Row(50) + Row(50) + "B\n"},
      {"-S without a record: 80", {"-S", "--lf"}, art, narrow},
      {"-S, a record of another data type: 80", {"-S", "--lf"}, art + SauceRecordOfWidth(100, 5),
       narrow},
      {"-S, a width above 255: 80", {"-S", "--lf"}, art + SauceRecordOfWidth(300), narrow},
      {"-s strips the record but keeps 80", {"-s", "--lf"}, wide, narrow},
  };
  ScopedTempDir dir;
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "W.ANS", c.file);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-c", "W.ANS"});
    RunResult run = RunAnsipage(args, {.directory = dir.path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, c.page);
  }
  // Each file's page takes its own record's width.
  WriteFile(dir / "A.ANS", wide);
  WriteFile(dir / "B.ANS", art);
  WriteFile(dir / "W.ANS", std::string(40, 'C') + "\x1a" + SauceRecordOfWidth(20));
  RunResult run = RunAnsipage({"-S", "--lf", "-c", "*.ANS"}, {.directory = dir.path});
  EXPECT_EQ(run.out, Row(100) + "B\n" + narrow + Row(20, 'C') + Row(20, 'C'));
  EXPECT_EQ(PlayedFromStandardInput({"-S", "--lf"}, wide), narrow);
  EXPECT_EQ(PlayedFromStandardInput({"-S", "--lf", "--columns", "100"}, wide), Row(100) + "B\n");
}

// --columns takes 1 to 255, as --rows takes its numbers.
TEST(Modern, ColumnsUsageErrors) {
  ScopedTempDir dir;
  WriteFile(dir / "a.ans", "a");
  const std::vector<std::string> values = {"0", "256", "-5", " 5", "", "x", "99999999999999999999"};
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    RunResult run = RunAnsipage({"--columns=" + value, "a.ans"}, {.directory = dir.path});
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(run.err, "ansipage: --columns takes a number from 1 to 255, not '" + value + "' (see 'ansipage --help')\n");
    EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"a.ans"});
  }
  RunResult missing = RunAnsipage({"a.ans", "--columns"}, {.directory = dir.path});
  EXPECT_EQ(missing.exitCode, 64);
  EXPECT_EQ(missing.err, "ansipage: option '--columns' needs a value (see 'ansipage --help')\n");
  for (const char* value : {"1", "255", "0080"}) {
    EXPECT_EQ(RunAnsipage({"--columns", value, "a.ans"}, {.directory = dir.path}).exitCode, 0) << value;
  }
}

// What a record says: the width of a character file only, from 1 to 255,
// and the iCE flag (TFlags bit 0) whatever the data type.
TEST(Modern, SauceFacts) {
  struct FactsCase {
    const char* name;
    std::string tail;
    int columns;
    bool ice;
  };
  const FactsCase cases[] = {
      {"no record", std::string(200, 'x'), 0, false},
      {"shorter than a record", SauceRecordOfWidth(160).substr(1), 0, false},
      {"160 columns", "art\x1a" + SauceRecordOfWidth(160), 160, false},
      {"1 column", SauceRecordOfWidth(1), 1, false},
      {"255 columns", SauceRecordOfWidth(255), 255, false},
      {"256 columns", SauceRecordOfWidth(256), 0, false},
      {"0 columns", SauceRecordOfWidth(0), 0, false},
      {"not character data", SauceRecordOfWidth(160, 5), 0, false},
      {"iCE", WithFlags(SauceRecordOfWidth(80), 1), 80, true},
      {"iCE and other flags", WithFlags(SauceRecordOfWidth(80, 5), 0x13), 0, true},
      {"other flags only", WithFlags(SauceRecordOfWidth(80), 0x12), 80, false},
  };
  for (const FactsCase& c : cases) {
    SCOPED_TRACE(c.name);
    SauceFacts facts = ReadSauceFacts(reinterpret_cast<const unsigned char*>(c.tail.data()),
                                      static_cast<int64_t>(c.tail.size()));
    EXPECT_EQ(facts.columns, c.columns);
    EXPECT_EQ(facts.ice, c.ice);
  }
}

// Under -m names keep their case: each is shown as found, its output takes
// its base name as found and .asc (.ASC when the extension is all
// upper-case), and only an output of exactly that name is replaced, so case
// twins each get their own and an output differing in case stays as it was.
TEST(Modern, NamesKeepTheirCase) {
  ScopedTempDir dir;
  ASSERT_EQ(mkdir((dir / "art").c_str(), 0777), 0);
  WriteFile(dir / "art/One.ans", "first");
  WriteFile(dir / "art/ONE.ANS", "second");
  WriteFile(dir / "art/two.Ans", "third");
  WriteFile(dir / "art/one.asc", "not an output of these");
  RunResult run = RunAnsipage({"-m", "art/"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ListDirectory(dir / "art"), (std::vector<std::string>{"ONE.ANS", "ONE.ASC", "One.ans", "One.asc", "one.asc", "two.Ans", "two.asc"}));
  EXPECT_EQ(ReadFile(dir / "art/One.asc"), "first\n");
  EXPECT_EQ(ReadFile(dir / "art/ONE.ASC"), "second\n");
  EXPECT_EQ(ReadFile(dir / "art/two.asc"), "third\n");
  EXPECT_EQ(ReadFile(dir / "art/one.asc"), "not an output of these");
  std::vector<std::string> shown;
  for (const std::string& status : StatusRows(run.err)) shown.push_back(status.substr(status.find("> ") + 2));
  EXPECT_EQ(shown, (std::vector<std::string>{"art/ONE.ANS", "art/One.ans", "art/two.Ans"}));
}

namespace {

// The rows of the <pre> of an HTML page.
size_t HtmlRows(const std::string& page) {
  size_t start = page.find("<pre>\n"), end = page.find("</pre>");
  if (start == std::string::npos || end == std::string::npos) return 0;
  std::string rows = page.substr(start + 6, end - start - 6);
  return static_cast<size_t>(std::count(rows.begin(), rows.end(), '\n'));
}

}  // namespace

// What -m writes beyond the wrap: a form feed is a character (its glyph with
// -u, which -m sets), and the colour page ends at the lowest row the cursor
// has been on since the last clear or that holds a character.
TEST(Modern, FormFeedGlyphAndTheColourPagesLastRow) {
  EXPECT_EQ(PlayedFromStandardInput({"-m", "-c"}, "a\fb" "\x1b[2J\fc"), "\xe2\x99\x80" "c\n");
  EXPECT_EQ(PlayedFromStandardInput({"-m", "-c", "--colour"}, "\fa"), "\x1b[37;40m\xe2\x99\x80" "a\x1b[0m\n");
  // The console reading keeps its mark of an erased screen.
  EXPECT_EQ(PlayedFromStandardInput({"-u", "--lf", "-c"}, "a\x1b[2Jb"), "\fb\n");
  struct RowsCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    size_t rows;
  };
  const std::string blue = "\x1b[44m";
  const std::vector<RowsCase> cases = {
      {"a coloured clear alone: one row", {"-m"}, blue + "\x1b[2J", 1},
      {"the cursor moved down after it", {"-m"}, blue + "\x1b[2J\x1b[5;1H", 5},
      {"rows reached by line ends", {"-m"}, blue + "\x1b[2Jx\r\n\r\n", 3},
      {"a clear after far rows starts again", {"-m"}, "\x1b[900;1Hfar" + blue + "\x1b[2J\r\n", 2},
      {"an erase below text ends at the cursor", {"-m"}, "top\x1b[7;1H" + blue + "\x1b[J", 7},
      {"--rows keeps the rule", {"-m", "--rows", "61"}, blue + "\x1b[2J\x1b[3B", 4},
      {"the console reading shows every row", {}, blue + "\x1b[2J", 61},
  };
  for (const RowsCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--html", "-c"});
    EXPECT_EQ(HtmlRows(PlayedFromStandardInput(args, c.input)), c.rows);
  }
}

// --wrap chooses one rule for every file, and only under -m.
TEST(Modern, WrapOption) {
  const std::string rows = "\x1b[0m" + std::string(80, 'a') + "\r\n" + std::string(80, 'b') + "\r\n" +
                           std::string(80, 'c') + "\r\n";
  const std::string a(80, 'a'), b(80, 'b'), c(80, 'c');
  EXPECT_EQ(PlayedFromStandardInput({"-m", "-c"}, rows), a + "\n" + b + "\n" + c + "\n");
  EXPECT_EQ(PlayedFromStandardInput({"-m", "-c", "--wrap", "pc"}, rows), a + "\n\n" + b + "\n\n" + c + "\n");
  EXPECT_EQ(PlayedFromStandardInput({"-m", "-c", "--wrap=terminal"}, a + "\r\nz"), a + "\nz\n");
  RunResult without = RunAnsipage({"--wrap", "pc", "-c", "-"}, {.input = rows});
  EXPECT_EQ(without.exitCode, 64);
  EXPECT_EQ(without.out, "");
  RunResult wrong = RunAnsipage({"-m", "--wrap", "late", "-c", "-"}, {.input = rows});
  EXPECT_EQ(wrong.exitCode, 64);
  EXPECT_NE(wrong.err.find("--wrap"), std::string::npos);
}

// Standard input is read once: UTF-8 and the wrap are chosen from its first
// 64 KiB, and the rest follows them.
TEST(Modern, StandardInputChoosesFromItsFirst64KiB) {
  const std::string block = "\xe2\x96\x88";
  const std::string full = "\x1b[0m" + std::string(80, 'a') + "\r\n";
  std::string terminal;
  while (terminal.size() < 70000) terminal += full;
  std::string page = PlayedFromStandardInput({"-m", "-c", "--rows", "3"}, terminal + "x");
  EXPECT_EQ(page, std::string(80, 'a') + "\n" + std::string(80, 'a') + "\nx\n");
  // A flaw after the first 64 KiB is played as the byte it is.
  std::string art;
  while (art.size() < 70000) art += block + "\r\n";
  page = PlayedFromStandardInput({"-m", "-c", "--rows", "2"}, art + "\xdb" + block);
  EXPECT_EQ(page, "\xe2\x96\x88\n\xe2\x96\x88\xe2\x96\x88\n");
  // A flaw in the first 64 KiB keeps code page 437.
  page = PlayedFromStandardInput({"-m", "-c", "--rows", "1"}, "\xdb" + art + block);
  EXPECT_EQ(page, "\xce\x93\xc3\xbb\xc3\xaa\n");  // the block's three bytes: Γûê
}

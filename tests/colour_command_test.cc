// --html, --colour and --ice end to end: the built program on real
// temporary directories and standard input.

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

std::string WithoutSgr(const std::string& text) { return std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m"), ""); }

// A small screen: colours, blink, a move, an erase in colour, a glyph that
// HTML escapes.
const std::string kScreen = "\x1b[0;1;33;44mA&B\x1b[5;31m<C>\x1b[3;1H\x1b[0;42m\x1b[K\x1b[0mend\r\n";

TEST(ColourCommandLine, HtmlIsWrittenBesideTheInputAsHtm) {
  ScopedTempDir dir;
  WriteFile(dir / "one.ans", kScreen);
  RunResult run = RunAnsipage({"--html", dir.path});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"ONE.HTM", "one.ans"}));
  std::string html = ReadFile(dir / "ONE.HTM");
  EXPECT_NE(html.find("<title>one.ans</title>"), std::string::npos);
  EXPECT_NE(html.find(">A&amp;B</span>"), std::string::npos);
  EXPECT_NE(html.find(" k\">&lt;C&gt;</span>"), std::string::npos);
  // -o and -c take it as they take the text.
  ScopedTempDir out;
  EXPECT_EQ(RunAnsipage({"--html", "-o", out.path, dir / "one.ans"}).exitCode, 0);
  EXPECT_EQ(ReadFile(out / "ONE.HTM"), html);
  EXPECT_EQ(RunAnsipage({"--html", "-c", dir / "one.ans"}).out, html);
  RunResult piped = RunAnsipage({"--html", "-"}, {.input = kScreen});
  EXPECT_NE(piped.out.find("<title>-</title>"), std::string::npos);
}

TEST(ColourCommandLine, ColourTextIsThePlainPageWithSgr) {
  ScopedTempDir dir;
  WriteFile(dir / "one.ans", kScreen);
  for (const char* option : {"--colour", "--color"}) {
    SCOPED_TRACE(option);
    for (std::vector<std::string> form : {std::vector<std::string>{}, {"-u", "--lf"}}) {
      std::vector<std::string> plain = form;
      plain.insert(plain.end(), {"-c", dir / "one.ans"});
      std::vector<std::string> coloured = plain;
      coloured.insert(coloured.begin(), option);
      std::string text = RunAnsipage(coloured).out;
      EXPECT_EQ(WithoutSgr(text), RunAnsipage(plain).out);
      EXPECT_NE(text.find("\x1b[93;44mA&B\x1b[91;5m<C>"), std::string::npos);
      EXPECT_NE(text.find("\x1b[37;40mend\x1b[0m"), std::string::npos);
    }
  }
}

TEST(ColourCommandLine, IceColours) {
  ScopedTempDir dir;
  WriteFile(dir / "one.ans", "\x1b[5;31;41mA\r\n");
  WriteFile(dir / "two.ans", "\x1b[?33h\x1b[5;31;41mA\x1b[?33l\x1b[?33h");
  WriteFile(dir / "six.ans", "\x1b[?33h\x1b[5;31;41mA\x1b[?33l");
  EXPECT_EQ(RunAnsipage({"--colour", "-c", dir / "one.ans"}).out, "\x1b[31;41;5mA\x1b[0m\r\n");
  EXPECT_EQ(RunAnsipage({"--colour", "--ice", "-c", dir / "one.ans"}).out, "\x1b[31;101mA\x1b[0m\r\n");
  // The file's last switch counts, for that file only.
  EXPECT_EQ(RunAnsipage({"--colour", "-c", dir / "two.ans", dir / "six.ans"}).out,
            "\x1b[31;101mA\x1b[0m\r\n\x1b[31;41;5mA\x1b[0m\r\n");
}

// A SAUCE record whose TFlags set iCE colours.
std::string IceRecord() {
  std::string record = "SAUCE00" + std::string(87, ' ') + "\x01\x01";
  record += std::string(128 - record.size(), '\0');
  record[105] = 1;
  return record;
}

TEST(ColourCommandLine, IceColoursFromSauce) {
  ScopedTempDir dir;
  WriteFile(dir / "one.ans", "\x1b[5;31;41mA\r\n\x1a" + IceRecord());
  const std::string kIce = "\x1b[31;101mA\x1b[0m\r\n";
  EXPECT_EQ(RunAnsipage({"--colour", "-S", "-c", dir / "one.ans"}).out, kIce);
  // Only an obeyed record counts: stripped alone, or played, it does not.
  EXPECT_EQ(RunAnsipage({"--colour", "-s", "-c", dir / "one.ans"}).out, "\x1b[31;41;5mA\x1b[0m\r\n");
  // -m obeys it, and keeps the name's case: One.ans gives One.htm.
  WriteFile(dir / "Two.ans", "\x1b[5;31;41mA\r\n\x1a" + IceRecord());
  EXPECT_EQ(RunAnsipage({"--colour", "-m", "-c", dir / "Two.ans"}).out, "\x1b[31;101mA\x1b[0m\n");
  EXPECT_EQ(RunAnsipage({"--html", "-m", "-q", dir / "Two.ans"}).exitCode, 0);
  EXPECT_TRUE(FileExists(dir / "Two.htm"));
}

TEST(ColourCommandLine, ModernColours) {
  ScopedTempDir dir;
  // D is reversed: its foreground, 196, is drawn as the background.
  WriteFile(dir / "one.ans", "\x1b[1;255;0;0tA\x1b[0;0;0;255tB\x1b[0m\x1b[7mC\x1b[38;5;196mD\r\n");
  EXPECT_EQ(RunAnsipage({"--colour", "-m", "-c", dir / "one.ans"}).out,
            "\x1b[38;2;255;0;0;40mA\x1b[48;2;0;0;255mB\x1b[30;47mC\x1b[48;5;196mD\x1b[0m\n");
}

TEST(ColourCommandLine, Options) {
  RunResult both = RunAnsipage({"--html", "--colour", "x.ans"});
  EXPECT_EQ(both.exitCode, 64);
  EXPECT_NE(both.err.find("--html and --colour"), std::string::npos);
  std::string help = RunAnsipage({"--help"}).out;
  for (const char* option : {"--html", "--colour", "--ice"}) EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace

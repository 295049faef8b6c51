// --png on the command line: the outputs' names, both pages with --html,
// standard output, the options that need it. The pictures' pixels are
// checked in tests/picture.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "picture/png_stream.h"
#include "test_support.h"

namespace {

const std::string kScreen = "\x1b[1;33;44mA&B\x1b[0;31m red";
const std::string kSignature = "\x89PNG\r\n\x1a\n";

// Skips the test where pictures cannot be drawn, saying why.
#define NEED_PICTURES()                                                                 \
  do {                                                                                  \
    if (!PicturesBuilt()) GTEST_SKIP() << MissingPictureLibraries();                     \
    if (!std::filesystem::exists("/usr/share/fonts/pc/Px_IBM_VGA8.ttf")) {              \
      GTEST_SKIP() << "needs /usr/share/fonts/pc/Px_IBM_VGA8.ttf (Debian: fonts-pc)";   \
    }                                                                                   \
  } while (false)

TEST(PictureCommandLine, NamesFollowThePagesOfHtml) {
  NEED_PICTURES();
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"default", {"--png"}, {"ONE.PNG", "One.ans"}},
      {"-m keeps the case", {"-m", "--png"}, {"One.ans", "One.png"}},
      {"with --html, both", {"--html", "--png"}, {"ONE.HTM", "ONE.PNG", "One.ans"}},
      {"-m, both", {"-m", "--png", "--html"}, {"One.ans", "One.htm", "One.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    WriteFile(dir / "One.ans", kScreen);
    std::vector<std::string> arguments = c.options;
    arguments.push_back(dir.path);
    RunResult run = RunAnsipage(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ListDirectory(dir.path), c.listed);
  }
}

TEST(PictureCommandLine, StandardOutputCarriesThePicture) {
  NEED_PICTURES();
  ScopedTempDir dir;
  WriteFile(dir / "one.ans", kScreen);
  RunAnsipage({"--png", dir.path});
  const std::string picture = ReadFile(dir / "ONE.PNG");
  EXPECT_EQ(picture.substr(0, 8), kSignature);
  EXPECT_EQ(RunAnsipage({"--png", "-c", dir / "one.ans"}).out, picture);
  EXPECT_EQ(RunAnsipage({"--png", "-"}, {.input = kScreen}).out, picture);
  // Both pages, one after the other: the HTML page, then the picture.
  const std::string both = RunAnsipage({"--html", "--png", "-c", dir / "one.ans"}).out;
  EXPECT_EQ(both.substr(both.size() - picture.size()), picture);
  EXPECT_EQ(both.substr(0, 15), "<!DOCTYPE html>");
}

TEST(PictureCommandLine, ARunThatCannotDrawWritesNothing) {
  NEED_PICTURES();
  ScopedTempDir dir;
  WriteFile(dir / "one.ans", kScreen);
  WriteFile(dir / "font.ttf", "no font at all");
  WriteFile(dir / "ONE.PNG", "the earlier picture");
  struct Case {
    std::vector<std::string> options;
    int exitCode;
  };
  const Case cases[] = {
      {{"--png", "--font", dir / "font.ttf"}, 64},
      {{"--png", "--font", dir / "gone.ttf"}, 64},
      {{"--png", "--colour"}, 64},
      {{"--png", "--scale", "2", "--thumbnail", "100"}, 64},
      {{"--aspect"}, 64},
      {{"--font", dir / "font.ttf"}, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    std::vector<std::string> arguments = c.options;
    arguments.push_back(dir / "one.ans");
    RunResult run = RunAnsipage(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"ONE.PNG", "font.ttf", "one.ans"}));
    EXPECT_EQ(ReadFile(dir / "ONE.PNG"), "the earlier picture");
  }
}

}  // namespace

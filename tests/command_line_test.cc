// The Linux command line end to end: the built program run with options
// and lists of patterns on real temporary directories, each option's output
// compared with the default output of the same input. Tests marked "the
// collection" use the real screens the build names (beside the checkout
// unless ANSIPAGE_SCREEN_COLLECTION says otherwise) and are skipped when
// that folder is absent.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <vector>

#include "driver/options.h"
#include "platform/glyphs.h"
#include "test_support.h"

namespace {


// The name a status line shows, after "> ".
std::string ShownName(const std::string& status) { return status.substr(status.find("> ") + 2); }

// name.ANS (any case) -> NAME.ASC, as the batch names outputs.
std::string OutputName(const std::string& input) { return Upper(input.substr(0, input.rfind('.'))) + ".ASC"; }

// The bytes as --utf8 writes them: every byte as its console glyph, form
// feed and line ends kept.
std::string ToGlyphs(const std::string& bytes) {
  std::string text;
  for (unsigned char byte : bytes) {
    if (byte == '\f' || byte == '\r' || byte == '\n') {
      text += static_cast<char>(byte);
      continue;
    }
    char glyph[kMaxGlyphBytes];
    text.append(glyph, AppendGlyph(byte, glyph));
  }
  return text;
}

std::string WithoutCr(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// What --strip-sauce leaves of `file`: the bytes before a SAUCE record in
// the last 128, before its comment block when "COMNT" stands where the
// record's count puts it, and before one SUB byte ahead of those.
std::string CutBeforeSauce(const std::string& file) {
  if (file.size() < 128 || file.compare(file.size() - 128, 7, "SAUCE00") != 0) return file;
  size_t cut = file.size() - 128;
  size_t comments = static_cast<unsigned char>(file[cut + 104]);
  size_t block = 5 + 64 * comments;
  if (comments > 0 && cut >= block && file.compare(cut - block, 5, "COMNT") == 0) cut -= block;
  if (cut > 0 && file[cut - 1] == '\x1a') cut--;
  return file.substr(0, cut);
}

std::string SauceRecord(int comments) {
  std::string record = "SAUCE00" + std::string(97, 'r');
  record += static_cast<char>(comments);
  record += std::string(23, '\0');
  return record;
}

// Copies the named files of the collection into `directory`.
void CopyFromCollection(const std::string& collection, const std::vector<std::string>& names,
                        const std::string& directory) {
  for (const std::string& name : names) WriteFile(directory + "/" + name, ReadFile(collection + "/" + name));
}

std::string Repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; i++) result += text;
  return result;
}

}  // namespace

// The collection: `ansipage *.ans` as the shell expands it gives the files
// one by one; the run must be the wildcard run, file for file and byte for
// byte, with one header and one status line per file.
TEST(CommandLine, ShellExpandedListEqualsOneWildcardRun) {
  std::string collection = ScreenCollection();
  if (collection.empty()) GTEST_SKIP() << kNoCollection;
  std::vector<std::string> names = ListDirectory(collection);
  ScopedTempDir wildcard, listed;
  CopyFromCollection(collection, names, wildcard.path);
  CopyFromCollection(collection, names, listed.path);

  RunResult one = RunAnsipage({"*.ans"}, {.directory = wildcard.path});
  ASSERT_EQ(one.exitCode, 0);
  std::vector<std::string> statuses = StatusRows(one.err);
  ASSERT_EQ(statuses.size(), names.size());
  // The list in the order the wildcard run took the files, so that the saved
  // position and the erase-page flag carry over alike.
  std::vector<std::string> order;
  for (const std::string& status : statuses) {
    std::string shown = ShownName(status);
    auto name = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return Upper(n) == shown; });
    ASSERT_NE(name, names.end()) << shown;
    order.push_back(*name);
  }
  RunResult many = RunAnsipage(order, {.directory = listed.path});
  EXPECT_EQ(many.exitCode, 0);
  std::vector<std::string> rows = Rows(many.err);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "Files to convert " + Upper(order[0]) + " and " + std::to_string(order.size() - 1) + " more");
  EXPECT_EQ(StatusRows(many.err), statuses);
  EXPECT_EQ(rows.back(), kCreditRow);
  EXPECT_EQ(ListDirectory(listed.path), ListDirectory(wildcard.path));
  for (const std::string& name : names) {
    EXPECT_EQ(ReadFile(listed / OutputName(name)), ReadFile(wildcard / OutputName(name))) << name;
  }
}

// Several patterns of every kind in one run: one header, the page state
// carried over, and "Directory not found!" right after the status lines of
// the pattern it concerns.
TEST(CommandLine, SeveralPatternsInOneRun) {
  ScopedTempDir dir;
  mkdir((dir / "Art").c_str(), 0755);
  WriteFile(dir / "Art/b.ans", "\x1b[2;3H\x1b[sb");
  WriteFile(dir / "Art/a.ans", "a");
  WriteFile(dir / "Art/notes.txt", "t");
  WriteFile(dir / "top.ans", "\x1b[uT");
  RunResult run = RunAnsipage({"art/b.ans", "nodir/*.ans", "*.txt", "top.ans", "art/a.ans"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Rows(run.err), (std::vector<std::string>{
                               "Files to convert ART/B.ANS and 4 more",
                               "",
                               kConverted + "ART/B.ANS",
                               "",
                               "Directory not found!",
                               "",
                               kConverted + "TOP.ANS",
                               kConverted + "ART/A.ANS",
                               "",
                               kCreditRow,
                           }));
  EXPECT_EQ(ReadFile(dir / "TOP.ASC"), "\r\n  T\r\n");  // the position saved in B.ANS
  EXPECT_EQ(ReadFile(dir / "Art/A.ASC"), "a\r\n");
}

// Named files of one directory, as the shell lists them: a name that exists
// is that file and nothing else (not its twin that differs in case); a name
// that does not is a pattern, which finds its twins ignoring case; a name
// that is not there gives nothing.
TEST(CommandLine, NamedFilesOfOneDirectory) {
  ScopedTempDir dir;
  WriteFile(dir / "one.ans", "lower");
  WriteFile(dir / "ONE.ANS", "upper");
  WriteFile(dir / "two.ans", "2");
  mkdir((dir / "Sub").c_str(), 0755);
  WriteFile(dir / "Sub/x.ans", "x");
  const std::vector<std::string> patterns = {"one.ans", "gone.ans", "TWO.ANS", "sub", "two.ans", "Sub/x.ans", "One.ans"};
  RunResult run = RunAnsipage(patterns, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Rows(run.err), (std::vector<std::string>{
                               "Files to convert ONE.ANS and 6 more",
                               "",
                               kConverted + "ONE.ANS",  // one.ans alone
                               kConverted + "TWO.ANS",
                               kConverted + "SUB/X.ANS",
                               kConverted + "TWO.ANS",
                               kConverted + "SUB/X.ANS",
                               kConverted + "ONE.ANS",  // no such name: ONE.ANS, then one.ans
                               kConverted + "ONE.ANS",
                               "",
                               kCreditRow,
                           }));
  EXPECT_EQ(ReadFile(dir / "ONE.ASC"), "lower\r\n");
  std::vector<std::string> strict = {"--strict"};
  strict.insert(strict.end(), patterns.begin(), patterns.end());
  EXPECT_EQ(RunAnsipage(strict, {.directory = dir.path}).exitCode, 1);  // gone.ans
  EXPECT_EQ(RunAnsipage({"--strict", "one.ans", "two.ans"}, {.directory = dir.path}).exitCode, 0);
}

// A directory stands for the .ANS files in it, however it is written.
TEST(CommandLine, ADirectoryAsPattern) {
  ScopedTempDir dir;
  mkdir((dir / "Art").c_str(), 0755);
  mkdir((dir / "Art/Sub").c_str(), 0755);
  WriteFile(dir / "Art/one.ans", "1");
  WriteFile(dir / "Art/two.txt", "2");
  WriteFile(dir / "Art/Sub/deep.ans", "d");
  struct DirectoryCase {
    std::string pattern, header, shown;
  };
  const DirectoryCase cases[] = {
      {"art", "ART/*.ANS", "ART/ONE.ANS"},
      {"Art/", "ART/*.ANS", "ART/ONE.ANS"},
      {"art\\sub", "ART\\SUB\\*.ANS", "ART\\SUB\\DEEP.ANS"},
      {dir.path + "/art", Upper(dir.path) + "/ART/*.ANS", Upper(dir.path) + "/ART/ONE.ANS"},
  };
  for (const DirectoryCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    RunResult run = RunAnsipage({c.pattern}, {.directory = dir.path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Rows(run.err), (std::vector<std::string>{"Files to convert " + c.header, "", kConverted + c.shown,
                                                       "", kCreditRow}));
  }
  EXPECT_EQ(ReadFile(dir / "Art/ONE.ASC"), "1\r\n");
  EXPECT_EQ(ReadFile(dir / "Art/Sub/DEEP.ASC"), "d\r\n");
  EXPECT_FALSE(FileExists(dir / "Art/SUB.ASC"));
  EXPECT_FALSE(FileExists(dir / "Art/TWO.ASC"));
}

// -u and --lf map the default output byte by byte. The fixture puts every
// byte the page can hold on it (all but LF, CR, FF and ESC, which act), after
// an erase so that the form feed comes too; with the collection, every real
// screen as well.
TEST(CommandLine, Utf8AndLfAreMappingsOfTheDefaultOutput) {
  ScopedTempDir dir;
  std::string everyByte = "\x1b[2J";
  for (int byte = 0; byte < 256; byte++) {
    if (byte != '\n' && byte != '\r' && byte != '\f' && byte != 0x1b) everyByte += static_cast<char>(byte);
  }
  everyByte += "\r\n\r\nend\r\n";
  std::vector<std::string> names = {"every.ans"};
  WriteFile(dir / "every.ans", everyByte);
  std::string collection = ScreenCollection();
  if (!collection.empty()) {
    std::vector<std::string> screens = ListDirectory(collection);
    CopyFromCollection(collection, screens, dir.path);
    names.insert(names.end(), screens.begin(), screens.end());
  }
  auto outputs = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    args.push_back("*.ans");
    RunResult run = RunAnsipage(args, {.directory = dir.path});
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> pages;
    for (const std::string& name : names) pages.push_back(ReadFile(dir / OutputName(name)));
    return pages;
  };
  std::vector<std::string> plain = outputs({});
  std::vector<std::string> utf8 = outputs({"-u"});
  std::vector<std::string> lf = outputs({"--lf"});
  std::vector<std::string> both = outputs({"--utf8", "--lf"});
  for (size_t i = 0; i < names.size(); i++) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(utf8[i], ToGlyphs(plain[i]));
    EXPECT_EQ(lf[i], WithoutCr(plain[i]));
    EXPECT_EQ(both[i], WithoutCr(ToGlyphs(plain[i])));
  }
  // A few glyphs spelled out: NUL a blank, the PC's pictures for control
  // bytes, the code page's letters and blocks.
  const std::string& page = utf8[0];
  EXPECT_EQ(page.substr(0, 8), "\f \u263A\u263B");
  for (const char* glyph : {"\u2191", "\u2192", "\u2302", "\u00C7", "\u2591", "\u2588", "\u03B1", "\u00A0"}) {
    EXPECT_NE(page.find(glyph), std::string::npos) << glyph;
  }
  EXPECT_EQ(both[0].substr(both[0].size() - 6), "\n\nend\n");
}

// -s plays each file as if it ended before its SAUCE record, comment block
// and SUB byte; a file with a SUB byte but no record keeps it. The same
// from standard input.
TEST(CommandLine, StripSauceCutsTheRecordItsCommentsAndSub) {
  struct SauceCase {
    const char* name;
    std::string bytes;
  };
  const std::string art = "\x1b[1;33mart\r\n\x1b[5Cline two";
  const SauceCase cases[] = {
      {"record", art + SauceRecord(0)},
      {"sub-record", art + "\x1a" + SauceRecord(0)},
      {"comments", art + "\x1a" + "COMNT" + std::string(128, 'c') + SauceRecord(2)},
      {"count-without-block", art + "\x1a" + SauceRecord(3)},
      {"sub-only", art + "\x1a"},
      {"record-not-last", art + SauceRecord(0) + "x"},
      {"only-a-record", SauceRecord(0)},
      {"short", "SAUCE00"},
      {"two-subs", art + "\x1a\x1a" + SauceRecord(0)},
  };
  ScopedTempDir full, cut;
  std::vector<std::string> names;
  for (const SauceCase& c : cases) {
    names.push_back(std::string(c.name) + ".ans");
    WriteFile(full / names.back(), c.bytes);
    WriteFile(cut / names.back(), CutBeforeSauce(c.bytes));
  }
  std::string collection = ScreenCollection();
  if (!collection.empty()) {
    for (const std::string& name : ListDirectory(collection)) {
      std::string bytes = ReadFile(collection + "/" + name);
      WriteFile(full / name, bytes);
      WriteFile(cut / name, CutBeforeSauce(bytes));
      names.push_back(name);
    }
  }
  EXPECT_EQ(CutBeforeSauce(cases[2].bytes), art);
  EXPECT_EQ(CutBeforeSauce(cases[4].bytes), cases[4].bytes);

  RunResult stripped = RunAnsipage({"-s", "*.ans"}, {.directory = full.path});
  RunResult plain = RunAnsipage({"*.ans"}, {.directory = cut.path});
  EXPECT_EQ(stripped.exitCode, 0);
  EXPECT_EQ(plain.exitCode, 0);
  for (const std::string& name : names) {
    EXPECT_EQ(ReadFile(full / OutputName(name)), ReadFile(cut / OutputName(name))) << name;
  }
  // Standard input is held back in a buffer of its own: each case alone.
  for (const SauceCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult piped = RunAnsipage({"--strip-sauce", "-"}, {.directory = full.path, .input = c.bytes});
    RunResult file = RunAnsipage({"-c", std::string(c.name) + ".ans"}, {.directory = cut.path});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.out, file.out);
  }
}

// A record behind more input than the hold keeps at once: the hold passes
// everything before it on, block after block.
TEST(CommandLine, StripSauceFromALargeStandardInput) {
  std::string art;
  for (int row = 0; art.size() < 300000; row++) art += "\x1b[0;3" + std::to_string(row % 8) + "mrow " + std::to_string(row) + "\r\n";
  std::string comments = "COMNT" + std::string(64 * 255, 'c');
  ScopedTempDir dir;
  WriteFile(dir / "cut.ans", art + "\x1a");  // the SUB stays: it is not before a record here
  RunResult expected = RunAnsipage({"-c", "cut.ans"}, {.directory = dir.path});
  RunResult piped = RunAnsipage({"-s", "-"}, {.directory = dir.path, .input = art + "\x1a" + "\x1a" + comments + SauceRecord(255)});
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.out, expected.out);
}

// -c writes each page to standard output, exactly the bytes its file would
// hold, one after another; "-" plays standard input and writes its page
// there too. No .ASC file is written.
TEST(CommandLine, PagesToStandardOutput) {
  ScopedTempDir files, piped;
  WriteFile(files / "a.ans", "\x1b[3;4Ha\x1b[s");
  WriteFile(files / "b.ans", "\x1b[ub\x1b[2J!");
  WriteFile(files / "c.txt", "never");
  RunResult written = RunAnsipage({"*.*"}, {.directory = files.path});
  std::string pages = ReadFile(files / "A.ASC") + ReadFile(files / "B.ASC");
  ASSERT_EQ(pages, "\r\n\r\n   a\r\n\f!\r\n");

  WriteFile(piped / "a.ans", ReadFile(files / "a.ans"));
  WriteFile(piped / "b.ans", ReadFile(files / "b.ans"));
  WriteFile(piped / "c.txt", "never");
  RunResult stdout_ = RunAnsipage({"--stdout", "--verbose", "*.*"}, {.directory = piped.path});
  EXPECT_EQ(stdout_.exitCode, 0);
  EXPECT_EQ(stdout_.out, pages);
  EXPECT_EQ(StatusRows(stdout_.err), StatusRows(written.err));
  EXPECT_EQ(ListDirectory(piped.path), (std::vector<std::string>{"a.ans", "b.ans", "c.txt"}));

  // "-" is one file named "-", with no extension check, among the others.
  RunResult mixed = RunAnsipage({"a.ans", "-"}, {.directory = piped.path, .input = ReadFile(files / "b.ans")});
  EXPECT_EQ(mixed.exitCode, 0);
  EXPECT_EQ(mixed.out, ReadFile(files / "B.ASC"));
  EXPECT_EQ(Rows(mixed.err), (std::vector<std::string>{"Files to convert A.ANS and 1 more", "",
                                                       kConverted + "A.ANS", kConverted + "-", "", kCreditRow}));
  EXPECT_EQ(ReadFile(piped / "A.ASC"), ReadFile(files / "A.ASC"));
  EXPECT_FALSE(FileExists(piped / "-.ASC"));

  RunResult empty = RunAnsipage({"-"}, {.directory = piped.path});
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(empty.out, "");
}

// While standard output carries pages, a stop reports on standard error.
TEST(CommandLine, AStopWithPagesOnStandardOutputReportsOnStandardError) {
  ScopedTempDir dir;
  RunResult run = RunAnsipage({"-"}, {.directory = dir.path, .inputPath = dir.path});  // a directory: EISDIR
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("Runtime error 005 at 0001:01A4.\r\n"), std::string::npos);
}

// -o puts every output into DIR and none beside the inputs; DIR must exist.
TEST(CommandLine, OutputDirectory) {
  ScopedTempDir dir;
  mkdir((dir / "art").c_str(), 0755);
  mkdir((dir / "out").c_str(), 0755);
  WriteFile(dir / "art/one.ans", "1");
  WriteFile(dir / "art/Two.ans", "2");
  WriteFile(dir / "top.ans", "t");
  WriteFile(dir / "out/one.asc", "earlier");  // replaced, ignoring case
  RunResult run = RunAnsipage({"-o", "out", "art/*.ans", "top.ans"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(StatusRows(run.err), (std::vector<std::string>{kConverted + "ART/ONE.ANS", kConverted + "ART/TWO.ANS",
                                                           kConverted + "TOP.ANS"}));
  EXPECT_EQ(ListDirectory(dir / "out"), (std::vector<std::string>{"TOP.ASC", "TWO.ASC", "one.asc"}));
  EXPECT_EQ(ReadFile(dir / "out/one.asc"), "1\r\n");
  EXPECT_EQ(ReadFile(dir / "out/TWO.ASC"), "2\r\n");
  EXPECT_EQ(ListDirectory(dir / "art"), (std::vector<std::string>{"Two.ans", "one.ans"}));
  EXPECT_FALSE(FileExists(dir / "TOP.ASC"));

  for (const std::string& missing : {std::string("nowhere"), std::string("top.ans")}) {
    SCOPED_TRACE(missing);
    RunResult bad = RunAnsipage({"--output-dir=" + missing, "*.ans"}, {.directory = dir.path});
    EXPECT_EQ(bad.exitCode, 64);
    EXPECT_EQ(Rows(bad.err).size(), 1u);
    EXPECT_NE(bad.err.find(missing), std::string::npos);
    EXPECT_FALSE(FileExists(dir / "TOP.ASC"));
    EXPECT_FALSE(FileExists(dir / "nowhere"));
  }
  // The name as typed, but none of its control bytes, reaches the terminal.
  RunResult control = RunAnsipage({"--output-dir=no\x1b[2J\nwhere", "*.ans"}, {.directory = dir.path});
  EXPECT_EQ(control.exitCode, 64);
  EXPECT_EQ(control.err, "ansipage: no directory 'no?[2J?where' for --output-dir\n");
}

// --strict: exit 1 when a file could not be read or written, a directory
// was not found or a pattern matched no file; without it, 0 whatever the
// status words.
TEST(CommandLine, StrictExitCodes) {
  ScopedTempDir dir;
  WriteFile(dir / "good.ans", "g");
  WriteFile(dir / "notes.txt", "n");
  symlink("gone.ans", (dir / "dangling.ans").c_str());
  WriteFile(dir / "blocked.ans", "b");
  mkdir((dir / "BLOCKED.ASC").c_str(), 0755);  // the output cannot be created
  struct StrictCase {
    std::vector<std::string> patterns;
    int strictExit;
  };
  const StrictCase cases[] = {
      {{"good.ans"}, 0},
      {{"*.txt"}, 0},  // Extens. Error! only
      {{"good.ans", "notes.txt"}, 0},
      {{"dangling.ans"}, 1},  // Reading Error!
      {{"blocked.ans"}, 1},   // Writing Error!
      {{"nodir/*.ans"}, 1},   // Directory not found!
      {{"*.xyz"}, 1},         // matches nothing
      {{"good.ans", "*.xyz"}, 1},
      {{"*.xyz", "good.ans"}, 1},
  };
  for (const StrictCase& c : cases) {
    SCOPED_TRACE(c.patterns[0] + " ... " + std::to_string(c.patterns.size()));
    std::vector<std::string> strict = {"--strict"};
    strict.insert(strict.end(), c.patterns.begin(), c.patterns.end());
    EXPECT_EQ(RunAnsipage(strict, {.directory = dir.path}).exitCode, c.strictExit);
    EXPECT_EQ(RunAnsipage(c.patterns, {.directory = dir.path}).exitCode, 0);
  }
}

TEST(CommandLine, HelpAndVersion) {
  ScopedTempDir dir;
  WriteFile(dir / "a.ans", "a");
  // Help ends the parse where it stands: what follows it is not looked at.
  for (const char* option : {"-h", "--help", "--he", "-uh"}) {
    SCOPED_TRACE(option);
    RunResult help = RunAnsipage({"a.ans", option, "--bogus"}, {.directory = dir.path});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: ansipage [OPTION]... [PATTERN]...\n", 0), 0u);
    for (const char* name : {"-h, --help", "-V, --version", "-u, --utf8", "--lf", "-s, --strip-sauce",
                             "--unix-lines", "--rows=N", "-c, --stdout", "-o, --output-dir=DIR", "--strict",
                             "ansipage --unix-lines ", "ansipage --rows 200 ", "ansipage --strip-sauce "}) {
      EXPECT_NE(help.out.find(name), std::string::npos) << name;
    }
  }
  // Every long option the help shows is in the manual page and in the
  // README's table, and so is every format -m reads.
  RunResult help = RunAnsipage({"--help"}, {.directory = dir.path});
  const std::string manual = ReadFile(std::string(ANSIPAGE_SOURCE_DIR) + "/ansipage.1");
  const std::string readme = ReadFile(std::string(ANSIPAGE_SOURCE_DIR) + "/README.md");
  std::vector<std::string> options;
  for (const std::string& row : Rows(help.out)) {
    if (row.rfind("  -", 0) != 0 && row.rfind("      --", 0) != 0) continue;
    for (size_t at = row.find("--"); at != std::string::npos && at < 24; at = row.find("--", at + 2)) {
      size_t end = at + 2;
      while (end < row.size() && (std::islower(static_cast<unsigned char>(row[end])) || row[end] == '-')) end++;
      options.push_back(row.substr(at + 2, end - at - 2));
    }
  }
  EXPECT_GE(options.size(), 25u);
  for (const std::string& name : options) {
    SCOPED_TRACE(name);
    std::string roff = "\\-\\-";
    for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find(roff), std::string::npos);
    EXPECT_NE(readme.find("`--" + name), std::string::npos);
  }
  for (const char* format : {".ICE", ".BIN", ".XB", ".ADF", ".IDF", ".TND", ".PCB", ".AVT"}) {
    SCOPED_TRACE(format);
    EXPECT_NE(help.out.find(std::string(format) + " "), std::string::npos);
    EXPECT_NE(manual.find(std::string(".B ") + format + "\n"), std::string::npos);
    EXPECT_NE(readme.find(std::string("`") + format + "`"), std::string::npos);
  }
  for (const char* option : {"-V", "--version"}) {
    RunResult version = RunAnsipage({option, "a.ans"}, {.directory = dir.path});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(Rows(version.out).at(0), "ansipage 1.0");
  }
  EXPECT_FALSE(FileExists(dir / "A.ASC"));
}

// Every wrong command line: one line on standard error that names the
// option and points to --help, exit 64, nothing converted and no console.
TEST(CommandLine, UsageErrors) {
  ScopedTempDir dir;
  WriteFile(dir / "a.ans", "a");
  struct UsageCase {
    std::vector<std::string> args;
    std::string message;
  };
  const UsageCase cases[] = {
      {{"--bogus", "a.ans"}, "unknown option '--bogus'"},
      {{"a.ans", "--bogus=3"}, "unknown option '--bogus'"},
      {{"-x", "a.ans"}, "unknown option '-x'"},
      {{"-ux", "a.ans"}, "unknown option '-x'"},
      {{"--rows=5", "-z", "a.ans"}, "unknown option '-z'"},
      {{"a.ans", "--rows"}, "option '--rows' needs a value"},
      {{"a.ans", "-o"}, "option '-o' needs a value"},
      {{"a.ans", "--output-dir"}, "option '--output-dir' needs a value"},
      {{"--rows", "a.ans"}, "--rows takes a number from 1 to 10000, not 'a.ans'"},
      {{"--rows=0", "a.ans"}, "--rows takes a number from 1 to 10000, not '0'"},
      {{"--rows=10001", "a.ans"}, "--rows takes a number from 1 to 10000, not '10001'"},
      {{"--rows=99999999999999999999", "a.ans"}, "--rows takes a number from 1 to 10000, not '99999999999999999999'"},
      {{"--rows= 5", "a.ans"}, "--rows takes a number from 1 to 10000, not ' 5'"},
      {{"--rows=-5", "a.ans"}, "--rows takes a number from 1 to 10000, not '-5'"},
      {{"--rows=", "a.ans"}, "--rows takes a number from 1 to 10000, not ''"},
      {{"--utf8=yes", "a.ans"}, "option '--utf8' takes no value"},
      {{"--st", "a.ans"}, "option '--st' is ambiguous: --strip-sauce, --stdout, --strict"},
      {{"-c", "-o", ".", "a.ans"}, "--stdout and --output-dir cannot be used together"},
      {{"--bad\x1b[2J\n", "a.ans"}, "unknown option '--bad?[2J?'"},
      {{"--bad\x9d" "2;TITLE\x9c", "a.ans"}, "unknown option '--bad?2;TITLE?'"},
      {{"--bad\xc2\x9b" "31m", "a.ans"}, "unknown option '--bad?31m'"},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult run = RunAnsipage(c.args, {.directory = dir.path});
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ansipage: " + c.message + " (see 'ansipage --help')\n");
    EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"a.ans"});
  }
}

// What a message of the command line may show of the user's text: printable
// UTF-8 as it is, every control (C0, DEL, C1 raw or as U+0080 to U+009F) and
// every byte of no well-formed character as "?".
TEST(PrintableLine, ControlsAndStrayBytesBecomeQuestionMarks) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"ASCII", "art/*.ans -x", "art/*.ans -x"},
      {"C0 and DEL", "a\x1b[2J\n\t\x7f", "a?[2J???"},
      {"raw C1: an OSC that sets a title", "\x9d" "2;TITLE\x9c", "?2;TITLE?"},
      {"C1 in UTF-8: CSI and NEL", "\xc2\x9b" "31m\xc2\x85", "?31m?"},
      {"the first printable after C1", "\xc2\xa0", "\xc2\xa0"},
      {"printable UTF-8, continuation bytes 0x80 to 0x9F included", "\u00dcber \u015b \u263b \U0001d11e",
       "\u00dcber \u015b \u263b \U0001d11e"},
      {"a continuation byte alone", "\x80x", "?x"},
      {"never a lead byte", "\xff\xc0\x9b", "???"},
      {"cut sequences", "\xe2\x98 \xe2", "?? ?"},
      {"overlong ESC", "\xe0\x80\x9b", "???"},
      {"a surrogate", "\xed\xa0\x80", "???"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "????"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PrintableLine(c.text), c.shown);
  }
}

// No byte of a name, a pattern or a typed key reaches the terminal as a
// control: every row of the console (here its plain-mode log) is printable
// UTF-8 from end to end.
TEST(CommandLine, NoControlReachesTheConsole) {
  ScopedTempDir dir;
  std::string hostile = "\x1b]2;T\x07";
  for (int byte = 0x80; byte <= 0x9F; byte++) hostile += static_cast<char>(byte);
  hostile += "\xc2\x9b\xc2\x85";
  WriteFile(dir / (hostile + ".ans"), "x");
  WriteFile(dir / (hostile + ".txt"), "x");
  RunResult listed = RunAnsipage({"*.*"}, {.directory = dir.path});
  EXPECT_EQ(StatusRows(listed.err).size(), 2u);  // converted, and the extension's error
  RunResult typed = RunAnsipage({}, {.directory = dir.path, .input = "\x07\x9d" "2;T\x9c\xc2\x9b*.*\n"});
  for (const RunResult& run : {listed, typed}) {
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GE(Rows(run.err).size(), 4u);
    for (const std::string& row : Rows(run.err)) EXPECT_EQ(PrintableLine(row), row);
  }
}

// Options anywhere before "--", short ones joined; after "--" a name that
// starts with "-" is a pattern.
TEST(CommandLine, OptionsAnywhereAndDoubleDash) {
  ScopedTempDir dir;
  WriteFile(dir / "-x.ans", "dash");
  WriteFile(dir / "b.ans", "b\r\n");
  RunResult run = RunAnsipage({"b.ans", "-ucv", "--lf", "--", "-x.ans"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "b\ndash\n");
  EXPECT_EQ(StatusRows(run.err), (std::vector<std::string>{kConverted + "B.ANS", kConverted + "-X.ANS"}));

  RunResult toFile = RunAnsipage({"--", "-x.ans"}, {.directory = dir.path});
  EXPECT_EQ(toFile.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "-X.ASC"), "dash\r\n");
}

namespace {

// The parse of the command line `ansipage ARGS...`.
CommandLine Parsed(std::vector<std::string> args) {
  args.insert(args.begin(), "ansipage");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

}  // namespace

// The operands after the "--" that ended the options are the shell's list of
// names. getopt_long moves the operands met before it to just after it, and
// a "--" that is an option's value ends nothing.
TEST(CommandLine, TheOperandsAfterTheDoubleDash) {
  constexpr size_t kNone = std::numeric_limits<size_t>::max();
  struct DashCase {
    std::vector<std::string> args;
    std::vector<std::string> patterns;
    size_t namesFrom;
  };
  const DashCase cases[] = {
      {{"a", "b"}, {"a", "b"}, kNone},
      {{"--", "a", "b"}, {"a", "b"}, 0},
      {{"a", "-u", "--", "b", "-c"}, {"a", "b", "-c"}, 1},
      {{"a", "b", "--lf", "--", "c"}, {"a", "b", "c"}, 2},
      {{"a", "-o", "--", "b"}, {"a", "b"}, kNone},           // the directory named "--"
      {{"a", "-uo", "--", "--", "-b"}, {"a", "-b"}, 1},      // a value, then the end of the options
      {{"--output-dir", "--", "a", "--", "--"}, {"a", "--"}, 1},
      {{"a", "--"}, {"a"}, kNone},                           // nothing after it: the prompt stays possible
  };
  for (const DashCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CommandLine line = Parsed(c.args);
    ASSERT_EQ(line.action, CommandAction::kConvert) << line.message;
    EXPECT_EQ(line.patterns, c.patterns);
    EXPECT_EQ(line.batch.namesFrom, c.namesFrom);
  }
}

// The shell form `ansipage -- *.ans` in a folder that strangers filled:
// names made to read as options (a value glued on, help, a short option
// with a value) are converted as the files they are.
TEST(CommandLine, TheShellFormConvertsOptionLikeNamesAsFiles) {
  ScopedTempDir dir;
  for (const char* name : {"--o=d.ans", "--strict.ans", "-h.ans", "a.ans"}) WriteFile(dir / name, name);
  mkdir((dir / "d.ans").c_str(), 0755);  // where -o d.ans would put the outputs
  // The list as the shell expands *.ans, in its order.
  RunResult run = RunAnsipage({"--", "--o=d.ans", "--strict.ans", "-h.ans", "a.ans", "d.ans"}, {.directory = dir.path});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(StatusRows(run.err), (std::vector<std::string>{kConverted + "--O=D.ANS", kConverted + "--STRICT.ANS",
                                                           kConverted + "-H.ANS", kConverted + "A.ANS"}));
  for (const char* output : {"--O=D.ASC", "--STRICT.ASC", "-H.ASC", "A.ASC"}) {
    EXPECT_TRUE(FileExists(dir / output)) << output;
  }
  EXPECT_TRUE(ListDirectory(dir / "d.ans").empty());
}

// --rows N: a page of N rows, every rule about the bottom row applying to
// row N.
TEST(CommandLine, PageRows) {
  std::string hundred, lines41to100;
  for (int line = 1; line <= 100; line++) {
    hundred += "line " + std::to_string(line) + "\r\n";
    if (line > 40) lines41to100 += "line " + std::to_string(line) + "\r\n";
  }
  struct RowsCase {
    const char* name;
    std::vector<std::string> options;
    std::string input, page;
  };
  const RowsCase cases[] = {
      // 100 lines and the empty row the last line end leads to: 61 rows keep
      // the last 60 lines.
      {"default", {}, hundred, lines41to100},
      {"200 keeps it whole", {"--rows", "200"}, hundred, hundred},
      {"101 keeps it whole", {"--rows=000000000101"}, hundred, hundred},
      {"100 loses the first line", {"--rows=100"}, hundred, hundred.substr(hundred.find('\n') + 1)},
      {"1 after a last line end is empty", {"--rows", "1"}, hundred, ""},
      {"1 keeps the last row", {"--rows", "1"}, "a\r\nb\x1b[5Cc", "b     c\r\n"},
      {"1 clamps moves", {"--rows", "1"}, "x\x1b[5By\x1b[9;3Hz", "xyz\r\n"},
      {"1 after an erase", {"--rows", "1"}, "\x1b[2Jq", "\fq\r\n"},
      {"3 clamps a position", {"--rows", "3"}, "\x1b[70;2Hx", "\r\n\r\n x\r\n"},
  };
  ScopedTempDir dir;
  for (const RowsCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "in.ans", c.input);
    std::vector<std::string> args = c.options;
    args.push_back("in.ans");
    RunResult run = RunAnsipage(args, {.directory = dir.path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "IN.ASC"), c.page);
  }
}

// --unix-lines: a line feed also returns to column 1. CR LF input comes out
// as without the option; LF alone as if it were CR LF.
TEST(CommandLine, UnixLines) {
  struct UnixCase {
    const char* name;
    std::string input, page, plain;
  };
  const UnixCase cases[] = {
      {"LF alone", "one\ntwo\n  three", "one\r\ntwo\r\n  three\r\n", "one\r\n   two\r\n        three\r\n"},
      {"CR LF", "one\r\ntwo\r\n  three", "one\r\ntwo\r\n  three\r\n", "one\r\ntwo\r\n  three\r\n"},
      {"a mix", "ab\r\ncd\nef\n\r\ngh", "ab\r\ncd\r\nef\r\n\r\ngh\r\n", "ab\r\ncd\r\n  ef\r\n\r\ngh\r\n"},
      {"LF in a sequence acts not", "ab\x1b[\n2Cc\nd", "abc\r\nd\r\n", "abc\r\n   d\r\n"},
      {"LF on the bottom row scrolls", "\x1b[61;5Hx\ny", Repeat("\r\n", 59) + "    x\r\ny\r\n", ""},
  };
  ScopedTempDir dir;
  for (const UnixCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "in.ans", c.input);
    EXPECT_EQ(RunAnsipage({"--unix-lines", "in.ans"}, {.directory = dir.path}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "IN.ASC"), c.page);
    if (c.plain.empty()) continue;
    RunAnsipage({"in.ans"}, {.directory = dir.path});
    EXPECT_EQ(ReadFile(dir / "IN.ASC"), c.plain);
  }
}

// The collection: --unix-lines on every real screen gives the default page
// of the same screen with each LF that has no CR before it made CR LF, so
// the files written with CR LF come out unchanged.
TEST(CommandLine, UnixLinesOnTheCollection) {
  std::string collection = ScreenCollection();
  if (collection.empty()) GTEST_SKIP() << kNoCollection;
  ScopedTempDir asGiven, crlf;
  std::vector<std::string> names = ListDirectory(collection);
  for (const std::string& name : names) {
    std::string bytes = ReadFile(collection + "/" + name), converted;
    for (size_t i = 0; i < bytes.size(); i++) {
      if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) converted += '\r';
      converted += bytes[i];
    }
    WriteFile(asGiven / name, bytes);
    WriteFile(crlf / name, converted);
  }
  EXPECT_EQ(RunAnsipage({"--unix-lines", "*.ans"}, {.directory = asGiven.path}).exitCode, 0);
  EXPECT_EQ(RunAnsipage({"*.ans"}, {.directory = crlf.path}).exitCode, 0);
  for (const std::string& name : names) {
    EXPECT_EQ(ReadFile(asGiven / OutputName(name)), ReadFile(crlf / OutputName(name))) << name;
  }
}

// The settings -m and its neighbours give, read straight from the parse:
// the page's size under -m (10,000 rows unless --rows, --columns as given),
// and --wrap, which only -m takes.
TEST(CommandLine, ModernSettings) {
  struct ParseCase {
    std::vector<std::string> args;
    CommandAction action;
    int rows;
    int columns;
    WrapChoice wrap;
  };
  const CommandAction convert = CommandAction::kConvert, usage = CommandAction::kUsageError;
  const ParseCase cases[] = {
      {{"-m"}, convert, kMaxPageRows, 0, WrapChoice::kPerFile},
      {{"-m", "--rows", "61"}, convert, 61, 0, WrapChoice::kPerFile},
      {{"--rows=200", "-m"}, convert, 200, 0, WrapChoice::kPerFile},
      {{"-m", "--columns", "132"}, convert, kMaxPageRows, 132, WrapChoice::kPerFile},
      {{"-m", "--columns=255", "--rows", "1"}, convert, 1, 255, WrapChoice::kPerFile},
      {{"-m", "--columns", "256"}, usage, 0, 0, WrapChoice::kPerFile},
      {{"-m", "--rows", "0"}, usage, 0, 0, WrapChoice::kPerFile},
      {{"-m", "--wrap", "pc"}, convert, kMaxPageRows, 0, WrapChoice::kPc},
      {{"--wrap=terminal", "-m"}, convert, kMaxPageRows, 0, WrapChoice::kTerminal},
      {{"-m", "--wrap", "pc", "--wrap", "terminal"}, convert, kMaxPageRows, 0, WrapChoice::kTerminal},
      {{"-m", "--wrap", "PC"}, usage, 0, 0, WrapChoice::kPerFile},
      {{"-m", "--wrap"}, usage, 0, 0, WrapChoice::kPerFile},
      {{"--wrap", "pc"}, usage, 0, 0, WrapChoice::kPerFile},
      {{"--rows", "61"}, convert, 61, 0, WrapChoice::kPerFile},
      {{}, convert, kDefaultPageRows, 0, WrapChoice::kPerFile},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CommandLine line = Parsed(c.args);
    ASSERT_EQ(line.action, c.action) << line.message;
    if (c.action != convert) continue;
    EXPECT_EQ(line.pageRows, c.rows);
    EXPECT_EQ(line.batch.columns, c.columns);
    EXPECT_EQ(line.wrap, c.wrap);
  }
}

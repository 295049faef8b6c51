// ansipage: converts ANSI screen files into plain text files.
//
// ansipage [OPTION]... [PATTERN]...: every file that a PATTERN matches is
// played onto a page of 61 rows (or --rows N; 10000 with -m), and the page is
// written beside it with the extension .ASC. Without PATTERN, the pattern is
// asked for in a 40-column input field. A wrong command line ends the run
// before anything else happens, with one line on standard error and exit code
// 64.

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/credit.h"
#include "console/line_editor.h"
#include "driver/batch.h"
#include "driver/options.h"
#include "driver/picture_fonts.h"
#include "engine/attribute_page.h"
#include "engine/interpreter.h"
#include "engine/page.h"
#include "platform/console.h"
#include "platform/file_startup.h"
#include "platform/file_status.h"
#include "platform/directories.h"
#include "picture/png_stream.h"
#include "platform/run.h"

namespace {

// The file services, signal handling and the console, in this order; the
// ways out run in the order they were registered.
void StartRun() {
  StartFileServices();
  InstallSignalHandlers();
  StartConsole();
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t wrote = write(fd, text.data(), text.size());
    if (wrote <= 0) return;
    text.remove_prefix(static_cast<size_t>(wrote));
  }
}

// Before the run starts: nothing to undo. `message` is one printable line
// (PrintableLine).
[[noreturn]] void EndBeforeRun(const std::string& message, int code) {
  WriteAll(STDERR_FILENO, message + "\n");
  _exit(code);
}

[[noreturn]] void EndWithUsageError(const std::string& message) { EndBeforeRun(message, kUsageExit); }

// What --png needs, named before anything is converted: this build's
// libraries, and the font every picture is drawn in (--font's, else the
// PC's VGA font, whatever a file's record asks for).
void CheckPictureNeeds(const BatchSettings& batch) {
  if (!batch.png) return;
  if (!PicturesBuilt()) EndBeforeRun(std::string("ansipage: --png: ") + MissingPictureLibraries(), kUnavailableExit);
  std::string failure;
  if (!batch.fontFile.empty()) {
    if (FontFileBitmap(batch.fontFile, failure) == nullptr) {
      EndWithUsageError(PrintableLine("ansipage: --font '" + batch.fontFile + "': " + failure));
    }
  } else if (PcFontBitmap(PcFont::kVga8, failure) == nullptr) {
    EndBeforeRun("ansipage: --png needs the font " + std::string(kDefaultFontFile) + " (Debian: fonts-pc), or --font FILE",
                 kUnavailableExit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line = ParseCommandLine(argc, argv);
  switch (line.action) {
    case CommandAction::kUsageError:
      EndWithUsageError(line.message);
    case CommandAction::kHelp:
      WriteAll(STDOUT_FILENO, UsageText());
      return 0;
    case CommandAction::kVersion:
      WriteAll(STDOUT_FILENO, VersionText());
      return 0;
    case CommandAction::kConvert:
      break;
  }
  if (!line.batch.outputDirectory.empty() && !IsDirectoryPath(line.batch.outputDirectory)) {
    EndWithUsageError(PrintableLine("ansipage: no directory '" + line.batch.outputDirectory + "' for --output-dir"));
  }
  CheckPictureNeeds(line.batch);
  StartRun();
  ResetLastKey();
  SetReading(line.modern ? Reading::kModern : Reading::kConsole);
  SetPageRows(line.pageRows);
  SetUnixLines(line.unixLines);
  SetWrapChoice(line.wrap);
  SetColourPage(line.batch.html || line.batch.colour || line.batch.png);
  ResetPageBuffer();
  StartBatch(line.batch);
  // As typed: the batch shows them upper-cased.
  std::vector<std::string> patterns = line.patterns;
  if (patterns.empty()) patterns.push_back(PatternPrompt());
  // While standard output carries pages, a stop reports on standard error.
  bool pagesToStandardOutput = line.batch.toStandardOutput;
  for (const std::string& pattern : patterns) pagesToStandardOutput |= pattern == "-";
  SetStopMessageToStandardError(pagesToStandardOutput);
  ConvertBatch(patterns);
  if (!line.batch.quiet) {
    ConsoleNewLine();
    WriteCreditLine();
  }
  EndRun(line.strict && BatchMetFailure() ? 1 : 0);
}

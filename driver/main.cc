// ansipage: converts ANSI screen files into plain text files.
//
// ansipage [PATTERN]: every file that PATTERN matches is played onto a
// 61-row page, and the page is written beside it with the extension .ASC.
// Without PATTERN, the pattern is asked for in a 40-column input field.

#include <string>

#include "console/credit.h"
#include "console/line_editor.h"
#include "driver/batch.h"
#include "engine/page.h"
#include "platform/console.h"
#include "platform/file_services.h"
#include "platform/run.h"

namespace {

// The command line, the file services, signal handling and the console, in
// this order; the ways out run in the order they were registered.
void StartRun(int argc, char** argv) {
  SetCommandLine(argc, argv);
  StartFileServices();
  InstallSignalHandlers();
  StartConsole();
}

}  // namespace

int main(int argc, char** argv) {
  StartRun(argc, argv);
  ResetLastKey();
  ResetPageBuffer();
  std::string pattern;
  if (CommandParamCount() >= 1) {
    pattern = CommandParam(1);
  } else {
    pattern = View(PatternPrompt());
  }
  ConvertBatch(UpperCase(pattern));
  ConsoleNewLine();
  WriteCreditLine();
  EndRun(0);
}

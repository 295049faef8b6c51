// ansipage: converts ANSI screen files into plain text files.
//
// ansipage [PATTERN]: every file that PATTERN matches is played onto a
// 61-row page, and the page is written beside it with the extension .ASC.

#include <string>

#include "console/credit.h"
#include "driver/batch.h"
#include "engine/page.h"
#include "platform/console.h"
#include "platform/file_services.h"
#include "platform/run.h"

int main(int argc, char** argv) {
  StartRun(argc, argv);
  ResetPageBuffer();
  std::string pattern;
  if (CommandParamCount() >= 1) pattern = CommandParam(1);
  ConvertBatch(UpperCase(pattern));
  ConsoleNewLine();
  WriteCreditLine();
  EndRun(0);
}

// Helpers shared by the tests: temporary directories, files, running the
// built program, and playing byte strings through the engine in memory.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

// A fresh directory under $TMPDIR, removed with everything in it at scope end.
struct ScopedTempDir {
  ScopedTempDir();
  ~ScopedTempDir();
  std::string path;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The names in `directory`, sorted, without "." and "..".
std::vector<std::string> ListDirectory(const std::string& directory);
// Whether an output under way (".ansipage-XXXXXX") was left in `directory`.
bool HasTemporaryFile(const std::string& directory);

// The start of a converted file's status line: the glyph of byte 2, the word.
inline const std::string kConverted = "\u263B  Converted  > ";

struct RunOptions {
  std::string directory = ".";       // working directory of the program
  std::string input;                 // bytes on standard input
  std::string inputPath;             // else, when set: standard input opened on this path
  rlim_t fileSizeLimit = RLIM_INFINITY;
  bool closeStderrPipe = false;      // standard error a pipe whose reader is gone
  unsigned timeLimit = 0;            // seconds until SIGALRM ends a stuck run; 0 none
};

struct RunResult {
  int exitCode = -1;   // or 128 + signal when killed
  std::string out;     // standard output
  std::string err;     // standard error: the console in plain mode
};

// Runs the built ansipage with `args` (without the program name).
RunResult RunAnsipage(const std::vector<std::string>& args, const RunOptions& options = {});

// The folder of real screens beside the checkout, or "" when it is absent.
std::string ScreenCollection();

// Splits console output into rows (without their line feeds).
std::vector<std::string> Rows(const std::string& text);

// Plays each of `files` in order in one run (saved position and erase-page
// flag carried over) and returns the text written for each.
// The input reaches the engine in blocks of at most `blockLimit` bytes.
std::vector<std::string> PlayFiles(const std::vector<std::string>& files, size_t blockLimit = 7);
std::string PlayFile(const std::string& bytes);

// Helpers shared by the tests: temporary directories, files, running the
// built program, and playing byte strings through the engine in memory.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

#include "engine/interpreter.h"
#include "engine/page.h"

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
// The permission bits of `path` itself (a link is not followed), set-id and
// sticky bits included.
mode_t ModeOf(const std::string& path);
// Whether an output under way (".ansipage-PID-XXXXXX") was left in `directory`.
bool HasTemporaryFile(const std::string& directory);
// Gives `path` an access list that lets nobody read it, as `setfacl -m
// u:nobody:r` does; with `inherited`, the default list of a directory, which
// every file made in it gets (`setfacl -d -m u:nobody:r`). False where the
// file system has no access lists.
bool LetNobodyRead(const std::string& path, bool inherited);

// The start of a converted file's status line: the glyph of byte 2, the word.
inline const std::string kConverted = "\u263B  Converted  > ";
// The credit line, and its row in an 80-column console: right-aligned, the
// last character in column 79.
inline const std::string kCredit = "ansipage 1.0 - ANSI screens turned into plain text, page by page";
inline const std::string kCreditRow = std::string(79 - kCredit.size(), ' ') + kCredit;

struct RunOptions {
  std::string directory = ".";       // working directory of the program
  std::string input;                 // bytes on standard input
  std::string inputPath;             // else, when set: standard input opened on this path
  rlim_t fileSizeLimit = RLIM_INFINITY;
  rlim_t descriptorLimit = RLIM_INFINITY;  // else the most descriptors the program may hold
  bool closeStderrPipe = false;      // standard error a pipe whose reader is gone
  unsigned timeLimit = 0;            // seconds until SIGALRM ends a stuck run; 0 none
  bool asNobody = false;             // run as nobody:nogroup, no other groups (the test runs as root),
                                     // from a copy of the program that nobody can reach
  std::vector<int> closedDescriptors;  // standard descriptors the program starts without
  std::vector<std::string> under;    // a command to run the program under (strace ...), from PATH
};

struct RunResult {
  int exitCode = -1;   // or 128 + signal when killed
  std::string out;     // standard output
  std::string err;     // standard error: the console in plain mode
};

// Runs the built ansipage with `args` (without the program name); the
// umask is 022.
RunResult RunAnsipage(const std::vector<std::string>& args, const RunOptions& options = {});

// The same, started and left running: the test reads its console as it
// comes, acts, and collects the rest.
struct RunningAnsipage {
  pid_t pid = -1;
  int outFd = -1;
  int errFd = -1;
  std::string err;  // the console read so far
};
RunningAnsipage StartAnsipage(const std::vector<std::string>& args, const RunOptions& options = {});
// Reads the console until `text` has appeared `count` times; false at its end.
bool WaitForConsole(RunningAnsipage& run, const std::string& text, size_t count = 1);
RunResult FinishAnsipage(RunningAnsipage& run);

// Whether the test runs as root, as CI does; the tests that give files to
// other owners need it.
bool IsRoot();
// The user and group ids of nobody and nogroup.
uid_t NobodyUid();
gid_t NogroupGid();

// The folder of real screens the build names (ANSIPAGE_SCREEN_COLLECTION,
// beside the checkout unless set), or "" when it is absent.
std::string ScreenCollection();
// Why a test that needs the collection is skipped without it.
inline constexpr const char* kNoCollection = ANSIPAGE_NO_COLLECTION;

// `text` with a to z made A to Z, as the console shows names and patterns.
std::string Upper(std::string text);

// Splits console output into rows (without their line feeds).
std::vector<std::string> Rows(const std::string& text);
// The status lines of a plain-mode log: from the row after the header's
// empty row up to the next empty row.
std::vector<std::string> StatusRows(const std::string& log);

// Bytes held in memory, given out as an input from the start on.
struct MemoryInput {
  const std::string* bytes;
  size_t at;
  size_t blockLimit;  // at most this many bytes per read, to split sequences
};

// A ByteSource's read over a MemoryInput: the next bytes, at most
// `capacity` and `blockLimit` of them; 0 at the end.
int64_t ReadMemory(void* context, unsigned char* buffer, int64_t capacity);

// The engine's run settings for a run of PlayFiles.
struct PlaySettings {
  int rows = 61;           // SetPageRows
  bool unixLines = false;  // SetUnixLines
  Reading reading = Reading::kConsole;  // SetReading
  int columns = 80;        // SetPageColumns
  WrapChoice wrap = WrapChoice::kPerFile;  // SetWrapChoice
};

// Plays each of `files` in order in one run (saved position and erase-page
// flag carried over) and returns the text written for each.
// The input reaches the engine in blocks of at most `blockLimit` bytes. The
// settings are put back to their defaults afterwards.
std::vector<std::string> PlayFiles(const std::vector<std::string>& files, size_t blockLimit = 7,
                                   PlaySettings settings = {});
std::string PlayFile(const std::string& bytes);

// What one file of a run left: the text written for it and, after it, the
// cursor, the saved position and the erase-page flag.
struct PlayOutcome {
  std::string text;
  CursorPlace cursor;
  CursorPlace saved;
  bool clearSeen;
};

// Plays the run of `files` every way the engine can take it and checks, as
// a test failure naming the way, that all of them agree with the reference
// player: the interpreter in reads of 7 bytes (sequences and runs cut
// everywhere), and the interpreter with each file in one block followed by a
// tail of colours that changes nothing, so that the 64-byte windows of its
// fast path reach every byte of the file; both with every build of the fast
// core the processor runs, and both once on an input that cannot seek and
// once on one that can, so that play starts after the last clear. Returns the
// reference's outcomes.
std::vector<PlayOutcome> PlayEveryWay(const std::vector<std::string>& files, PlaySettings settings = {});

// The texts of `outcomes`, in order.
std::vector<std::string> Texts(const std::vector<PlayOutcome>& outcomes);

// --- Colours ---
// A plain model of the colour rules, written from their description field by
// field, for the rule tables to answer to: the attribute after the sequence
// ending in `final` with parameters `parameters` (the collected bytes after
// the first), from `current`.
struct CellColours;
enum class Reading;
CellColours ReferenceColours(const CellColours& current, unsigned char final, const std::string& parameters,
                             Reading reading);

// A page of `rows` rows of `columns` cells under the modern reading, each
// cell `#` in a 24-bit foreground of its own (0x000000, 0x000001, ... in
// order), each row ended by CR LF: the most classes an HTML page can need.
std::string DistinctColourPage(int rows, int columns = 80);

// Plays `bytes` as one file through AnsiInterpreter, in reads of at most
// `blockLimit` bytes from an input that cannot seek (or, with `seekable`, one
// that can), under the run settings as they stand.
void PlayBytes(const std::string& bytes, size_t blockLimit = SIZE_MAX, bool seekable = false);

// The command line: `ansipage [OPTION]... [PATTERN]...`, options parsed as
// GNU tools parse them (getopt_long: anywhere before "--", short ones
// joinable, long ones abbreviated to any unique prefix). "--" ends the
// options; a lone "-" is a pattern (standard input).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/batch.h"
#include "engine/page.h"
#include "engine/reading.h"

// The exit code of a command line that cannot be carried out.
inline constexpr int kUsageExit = 64;
// The exit code of a run that lacks a piece it needs (--png: its font, or
// this build's FreeType and libpng).
inline constexpr int kUnavailableExit = 69;

inline constexpr int kMinPageRows = 1;  // to kMaxPageRows, 61 unless set

enum class CommandAction {
  kConvert,     // run the batch (or the prompt when there is no pattern)
  kHelp,        // -h, --help: the usage text on standard output, exit 0
  kVersion,     // -V, --version: the version on standard output, exit 0
  kUsageError,  // exit 64 with `message`, nothing converted
};

struct CommandLine {
  CommandAction action = CommandAction::kConvert;
  std::string message;            // kUsageError: one line, without a line end
  BatchSettings batch;            // -s, -S, --columns, -u, --lf, -c, -o, -q, -v, -r
  int pageRows = kDefaultPageRows;  // --rows; under --modern kMaxPageRows unless given
  bool modern = false;            // -m: the modern reading (and -S, -u, --lf, names kept)
  WrapChoice wrap = WrapChoice::kPerFile;  // --wrap pc, --wrap terminal (only with -m)
  bool unixLines = false;         // --unix-lines
  bool strict = false;            // --strict
  std::vector<std::string> patterns;  // the operands, in order, as given
};

// Parses argv[1..argc-1]. Reorders argv as getopt_long does (options first).
// Prints nothing. -h and -V win over a usage error found after them, as they
// end the parse where they stand; a usage error found first wins over them.
CommandLine ParseCommandLine(int argc, char** argv);

// `text` with every control made "?": C0 bytes, DEL, and C1 controls both as
// raw bytes (0x80 to 0x9F) and as U+0080 to U+009F in UTF-8; every byte that
// is not part of a well-formed UTF-8 character goes the same way. One line,
// and no byte of the user's text acts on the terminal; printable UTF-8 stays.
std::string PrintableLine(std::string_view text);

// What -h prints: the synopsis, every option and an example of each of the
// four things real collections need.
std::string_view UsageText();

// What -V prints.
std::string_view VersionText();

// The option parser on arbitrary argument vectors (the input is the
// arguments, separated by byte 0): it never crashes, gives the same answer
// when asked twice, and keeps its promises: a usage error is one line, a
// run's settings are in range, and the patterns are the operands as given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/options.h"

namespace {

CommandLine Parse(const std::vector<std::string>& args) {
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  static char program[] = "ansipage";
  argv.push_back(program);
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data());
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (size_t at = 0; at <= input.size() && args.size() < 64;) {
    size_t end = std::min(input.find('\0', at), input.size());
    args.emplace_back(input.substr(at, end - at));
    at = end + 1;
  }
  CommandLine first = Parse(args);
  CommandLine again = Parse(args);
  Check(first.action == again.action && first.message == again.message && first.patterns == again.patterns &&
        first.pageRows == again.pageRows && first.batch.columns == again.batch.columns && first.modern == again.modern);

  bool doubleDash = false;
  for (const std::string& arg : args) doubleDash |= arg == "--";
  switch (first.action) {
    case CommandAction::kUsageError:
      Check(first.message.starts_with("ansipage: ") && first.message.ends_with(" (see 'ansipage --help')"));
      for (char c : first.message) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
      Check(PrintableLine(first.message) == first.message);  // no C1 control, raw or in UTF-8
      Check(first.patterns.empty());
      break;
    case CommandAction::kConvert:
      Check(first.pageRows >= kMinPageRows && first.pageRows <= kMaxPageRows);
      Check(first.batch.columns >= 0 && first.batch.columns <= kMaxPageColumns);
      // The modern reading brings the record's width, UTF-8 and LF with it.
      Check(!first.modern || (first.batch.sauce && first.batch.utf8 && first.batch.lfLineEnds));
      Check(!(first.batch.toStandardOutput && !first.batch.outputDirectory.empty()));
      // Pages on standard output come with a quiet console unless -v asks.
      Check(!first.batch.toStandardOutput || first.batch.quiet || first.batch.verbose);
      Check(first.patterns.size() <= args.size());
      for (const std::string& pattern : first.patterns) {
        bool given = false;
        for (const std::string& arg : args) given |= arg == pattern;
        Check(given);
        // An operand that looks like an option can only come after "--".
        Check(pattern.size() < 2 || pattern[0] != '-' || doubleDash);
      }
      break;
    case CommandAction::kHelp:
    case CommandAction::kVersion:
      Check(first.message.empty());
      break;
  }
  return 0;
}

#include "driver/batch.h"

#include <algorithm>
#include <limits>

#include "driver/sauce.h"
#include "engine/interpreter.h"
#include "engine/page.h"
#include "platform/console.h"
#include "platform/file_status.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "platform/glyphs.h"
#include "platform/names.h"
#include "platform/run.h"

namespace {

// How a file's conversion ended.
enum class Outcome { kConverted, kExtensionError, kReadingError, kWritingError };

// Its status word: 14 columns, written over the start of the begun line.
std::string_view StatusWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::kConverted: return "\x02  Converted  ";
    case Outcome::kExtensionError: return "Extens. Error!";
    case Outcome::kReadingError: return "Reading Error!";
    case Outcome::kWritingError: return "Writing Error!";
  }
  return "";
}

constexpr uint8_t kEveryKind = 0x3F;

// The pattern that stands for standard input, and the name it shows.
constexpr std::string_view kStandardInput = "-";

// --- The output's bytes ---
// A page row never holds LF, CR or FF, and WritePage writes a form feed only
// as a page's first byte, so mapping each byte on its own is exact: with
// --utf8 every byte but those three becomes its glyph, with --lf every CR is
// dropped.
struct OutputMap {
  bool identity;                           // no option: bytes go out as they are
  uint8_t length[256];                     // how many bytes each byte becomes
  char bytes[256][kMaxGlyphBytes];         // and which
};

// --- The batch's state, set by StartBatch ---
struct BatchState {
  BatchSettings settings;  // for the whole run
  OutputMap map;           // from settings.utf8 and settings.lfLineEnds
  bool metFailure;         // a reading or writing error, a missing directory, a pattern that matched no file
  int statusLines;         // status lines of the pattern under way
  std::string shown;       // the path of the status line under way, as shown
  Directory outputs;       // settings.outputDirectory, open while a batch runs
};
BatchState State;

// Streams are large; one of each serves the whole run, and so does the
// hold that keeps a SAUCE record of standard input back.
InputFile Input;
OutputFile Output;
SauceHold Hold;
unsigned char Tail[kSauceReach];  // a file's last bytes, looked at for a record

void MakeOutputMap(OutputMap& map, const BatchSettings& settings) {
  map.identity = !settings.utf8 && !settings.lfLineEnds;
  for (int byte = 0; byte < 256; byte++) {
    bool kept = byte == '\n' || byte == '\r' || byte == '\f' || !settings.utf8;
    if (kept) {
      map.length[byte] = 1;
      map.bytes[byte][0] = static_cast<char>(byte);
    } else {
      map.length[byte] = static_cast<uint8_t>(AppendGlyph(static_cast<unsigned char>(byte), map.bytes[byte]));
    }
  }
  if (settings.lfLineEnds) map.length[static_cast<unsigned char>('\r')] = 0;
}

// The engine reads and writes through the file layer; a failure there stops
// the run before the engine sees another byte.
int64_t ReadInput(void* stream, unsigned char* buffer, int64_t capacity) {
  int64_t got = ReadBytes(*static_cast<InputFile*>(stream), buffer, capacity);
  CheckIoStatus();
  return got;
}

// A file opened by name can also be read at any offset, so the engine may
// skip what comes before its last clear.
int64_t ReadInputAt(void* stream, int64_t offset, unsigned char* buffer, int64_t capacity) {
  int64_t got = ReadBytesAt(*static_cast<InputFile*>(stream), offset, buffer, capacity);
  CheckIoStatus();
  return got;
}

void WriteOutput(void* stream, const unsigned char* bytes, int64_t count) {
  OutputFile& output = *static_cast<OutputFile*>(stream);
  if (State.map.identity) {
    WriteBytes(output, bytes, count);
    CheckIoStatus();
    return;
  }
  unsigned char mapped[kStreamBufferSize];
  int filled = 0;
  for (int64_t i = 0; i < count; i++) {
    if (filled > kStreamBufferSize - kMaxGlyphBytes) {
      WriteBytes(output, mapped, filled);
      CheckIoStatus();
      filled = 0;
    }
    const unsigned char byte = bytes[i];
    for (int k = 0; k < State.map.length[byte]; k++) mapped[filled++] = static_cast<unsigned char>(State.map.bytes[byte][k]);
  }
  WriteBytes(output, mapped, filled);
  CheckIoStatus();
}

// --- The console's side of the batch ---
// A status line is begun with the path before the file is opened and its
// first 14 columns are overwritten with the outcome. A quiet run writes the
// line of a failed file only, whole, once its outcome is known: the same
// rows, and nothing for the files that converted.

void BeginStatusLine(std::string_view shown) {
  State.shown = shown;
  if (!State.settings.quiet) ConsoleWrite("  Converting  > ", shown);
}

// Ends the status line begun last with the outcome's word.
void WriteStatusWord(Outcome outcome) {
  const bool failed = outcome == Outcome::kReadingError || outcome == Outcome::kWritingError;
  if (failed) State.metFailure = true;
  State.statusLines++;
  if (State.settings.quiet && !failed) {
    // No console write follows: Ctrl-Break and the ending signals are acted
    // on here instead, once a file is done, as they would be after its line.
    ActOnBreak();
    ActOnSignals();
    return;
  }
  HoldConsoleOutput();
  if (State.settings.quiet) ConsoleWrite("  Converting  > ", State.shown);
  std::string line = "\r";
  line += StatusWord(outcome);
  ConsoleWrite(line);
  ConsoleNewLine();
  ShowConsoleOutput();
}

// How many of a file's `size` bytes to play: all of them, or with
// --strip-sauce those before its SAUCE record.
int64_t PlayedSize(int64_t size) {
  if (!State.settings.stripSauce) return size;
  int64_t length = std::min(size, kSauceReach);
  int64_t got = ReadBytesAt(Input, size - length, Tail, length);
  CheckIoStatus();
  // A file shorter than its entry said has no tail to look at: it is played
  // up to its physical end.
  return got == length ? size - length + SauceStart(Tail, length) : size;
}

// Writes the played page, closes the output and shows the outcome.
void WriteOutputPage() {
  WritePage({WriteOutput, &Output});
  CloseStream(Output);
  // A close that fails leaves the earlier file in place: not converted.
  WriteStatusWord(TakeIoStatus() == FileStatus::kOk ? Outcome::kConverted : Outcome::kWritingError);
}

// Standard input, played to its end; its page goes to standard output.
void ConvertStandardInput() {
  BeginStatusLine(kStandardInput);
  OpenStandardInput(Input);
  ByteSource source{ReadInput, &Input};
  if (State.settings.stripSauce) {
    StartSauceHold(Hold, source);
    source = {ReadHeld, &Hold};
  }
  AnsiInterpreter(source, std::numeric_limits<int64_t>::max());
  CloseStream(Input);
  TakeIoStatus();
  OpenStandardOutput(Output);
  WriteOutputPage();
}

// `pattern`, or DIR/*.ANS when it names a directory DIR.
std::string ExpandPattern(const std::string& pattern) {
  // A last part with wildcards is a mask, not a directory's name: looking it
  // up would read the directory once more than the search does.
  if (HasWildcards(NamePart(pattern))) return pattern;
  if (pattern == kStandardInput || !IsDirectoryPath(pattern)) return pattern;
  const size_t separator = LastSeparator(pattern);
  if (separator == pattern.size() - 1) return pattern + "*.ANS";
  return pattern + (separator != std::string::npos && pattern[separator] == '\\' ? "\\" : "/") + "*.ANS";
}

// "Files to convert", the first pattern and how many follow, and an empty row.
void WriteHeader(const std::vector<std::string>& patterns) {
  ConsoleWrite("Files to convert ", UpperCaseName(patterns.front()));
  if (patterns.size() > 1) ConsoleWrite(" and " + std::to_string(patterns.size() - 1) + " more");
  ConsoleNewLine();
  ConsoleNewLine();
}

// The directory the outputs of `entry` go to.
Directory& OutputsOf(DirEntry& entry) {
  return State.settings.outputDirectory.empty() ? entry.directory : State.outputs;
}

// A quiet run shows the message alone, without the empty rows around it.
void ReportMissingDirectory() {
  if (!State.settings.quiet) ConsoleNewLine();
  ConsoleWrite("Directory not found!");
  ConsoleNewLine();
  if (!State.settings.quiet) ConsoleNewLine();
}

void ConvertPattern(std::string_view pattern) {
  State.statusLines = 0;
  if (pattern == kStandardInput) {
    ConvertStandardInput();
    return;
  }
  const std::string shown = UpperCaseName(pattern);
  std::string_view directory = DirectoryPart(shown);
  DirEntry entry;
  // The directories are looked up as typed first, so the search gets the
  // pattern before upper-casing.
  FindFirstEntry(pattern, kEveryKind, entry);
  while (SearchStatus() == FileStatus::kOk) {
    if ((entry.attribute & (kDirectory | kVolumeLabel)) == 0) ConvertFile(directory, entry, OutputsOf(entry));
    FindNextEntry(entry);
  }
  if (State.statusLines == 0) State.metFailure = true;
  if (SearchStatus() == FileStatus::kPathNotFound) ReportMissingDirectory();
}

// --- Lists of files, as the shell expands a wildcard ---
// A pattern without wildcards in its last component names one file (and
// its twins that differ in case only). Searched one by one, a list of n such
// names in one directory would read the directory n times. So consecutive
// ones with the same directory part share one search of the whole directory,
// and each name is looked up in its snapshot: the same entries, in the same
// order, as its own search would deliver.

bool NamesOneFile(std::string_view pattern) {
  if (pattern == kStandardInput) return false;
  std::string_view name = NamePart(pattern);
  return !name.empty() && !HasWildcards(name);
}

// How many of the patterns from `first` on share the first one's search.
size_t NamedFilesFrom(const std::vector<std::string>& patterns, size_t first) {
  if (!NamesOneFile(patterns[first])) return 1;
  std::string_view directory = DirectoryPart(patterns[first]);
  size_t end = first + 1;
  while (end < patterns.size() && NamesOneFile(patterns[end]) && DirectoryPart(patterns[end]) == directory) end++;
  return end - first;
}

// Converts `count` named files of one directory from one search. False,
// having converted nothing, when the directory cannot be listed (missing,
// or one that may only be searched): then each pattern has its own search.
bool ConvertNamedFiles(const std::string* patterns, size_t count) {
  std::string_view typed = DirectoryPart(patterns[0]);
  const std::string shownDirectory = UpperCaseName(typed);
  DirEntry entry;
  FindFirstEntry(std::string(typed) + "*", kEveryKind, entry);
  if (SearchStatus() != FileStatus::kOk) {
    EndSearch(entry);
    return false;
  }
  // The snapshot is in byte order of the upper-cased names: the entries a
  // name matches (equal to it ignoring case) stand together.
  const std::vector<FoundName>& found = entry.found;
  for (size_t p = 0; p < count; p++) {
    State.statusLines = 0;
    std::string name = UpperCaseName(patterns[p].substr(typed.size()));
    auto at = std::lower_bound(found.begin(), found.end(), name,
                               [](const FoundName& f, const std::string& n) { return f.name < n; });
    for (; at != found.end() && at->name == name; ++at) {
      entry.next = static_cast<size_t>(at - found.begin());
      FindNextEntry(entry);  // delivers found[next]: never past the end, so the search stays open
      if ((entry.attribute & (kDirectory | kVolumeLabel)) == 0) ConvertFile(shownDirectory, entry, OutputsOf(entry));
    }
    if (State.statusLines == 0) State.metFailure = true;
  }
  EndSearch(entry);
  return true;
}

}  // namespace

void StartBatch(const BatchSettings& settings) {
  State.settings = settings;
  MakeOutputMap(State.map, settings);
  State.metFailure = false;
  State.statusLines = 0;
}

bool BatchMetFailure() { return State.metFailure; }

void ConvertBatch(const std::vector<std::string>& patterns) {
  std::vector<std::string> expanded;
  expanded.reserve(patterns.size());
  for (const std::string& pattern : patterns) expanded.push_back(ExpandPattern(pattern));
  if (expanded.empty()) expanded.emplace_back();
  if (!State.settings.quiet) WriteHeader(expanded);
  // Should the directory have gone since the command line was checked, every
  // output fails to be created there.
  if (!State.settings.outputDirectory.empty()) OpenDirectory(State.outputs, State.settings.outputDirectory);
  for (size_t first = 0; first < expanded.size();) {
    size_t count = NamedFilesFrom(expanded, first);
    if (count < 2 || !ConvertNamedFiles(&expanded[first], count)) {
      for (size_t p = first; p < first + count; p++) ConvertPattern(expanded[p]);
    }
    first += count;
  }
  CloseDirectory(State.outputs);
}

void ConvertFile(std::string_view directory, DirEntry& entry, Directory& outputs) {
  std::string shown(directory);
  shown += entry.name;
  BeginStatusLine(shown);

  std::string base, extension;
  SplitName(entry.name, base, extension);
  if (extension != "ANS") {
    WriteStatusWord(Outcome::kExtensionError);
    return;
  }
  // Opened and created by name in the directories themselves: a name found
  // on disk is never made into a path.
  OpenForReading(Input, entry.directory, entry.realName, true);
  if (TakeIoStatus() != FileStatus::kOk) {
    WriteStatusWord(Outcome::kReadingError);
    return;
  }
  AnsiInterpreter({ReadInput, &Input, ReadInputAt}, PlayedSize(entry.size));
  CloseStream(Input);
  TakeIoStatus();

  if (State.settings.toStandardOutput) {
    OpenStandardOutput(Output);
  } else {
    CreateForWriting(Output, outputs, base + ".ASC", Input.readers);
  }
  if (TakeIoStatus() != FileStatus::kOk) {
    WriteStatusWord(Outcome::kWritingError);
    return;
  }
  WriteOutputPage();
}

void SplitName(std::string_view name, std::string& base, std::string& extension) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    base = name;
    extension.clear();
    return;
  }
  base = name.substr(0, dot);
  extension = name.substr(dot + 1);
}

std::string_view DirectoryPart(std::string_view path) {
  size_t separator = LastSeparator(path);
  return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1);
}


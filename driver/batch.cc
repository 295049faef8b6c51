#include "driver/batch.h"

#include <sys/stat.h>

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

void WriteStatusWord(Outcome outcome) {
  if (outcome == Outcome::kReadingError || outcome == Outcome::kWritingError) State.metFailure = true;
  State.statusLines++;
  std::string line = "\r";
  line += StatusWord(outcome);
  ConsoleWrite(line);
  ConsoleNewLine();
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
  ConsoleWrite("  Converting  > ", kStandardInput);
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

// --- Arguments: a name before a pattern ---
// An argument that names an existing entry when read literally ("/" the
// only separator, every other byte part of a name, as the shell hands over
// the names it found) is that entry and nothing else; a directory among
// them stands for its .ANS files, unless it is reached through a link in
// its last component that is not written with a "/" after it. Only an
// argument that names nothing literally is a pattern.

enum class ArgumentKind {
  kStandardInput,  // "-"
  kNamedEntry,     // an existing entry, by its name
  kNamedDirectory, // an existing directory: its .ANS files
  kPattern,        // read as a pattern (separators, wildcards, case)
};

struct Argument {
  ArgumentKind kind;
  std::string text;  // as given; for a pattern naming a directory, DIR/*.ANS
};

// Everything up to and including the last "/", or the empty text.
std::string_view FolderPart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// `pattern`, or DIR/*.ANS when it names a directory DIR (not through a link
// in its last component, unless a separator follows it).
std::string ExpandPattern(const std::string& pattern) {
  // A last part with wildcards is a mask, not a directory's name: looking it
  // up would read the directory once more than the search does.
  if (HasWildcards(NamePart(pattern))) return pattern;
  if (!IsDirectoryPath(pattern, LastLink::kNotFollowed)) return pattern;
  const size_t separator = LastSeparator(pattern);
  if (separator == pattern.size() - 1) return pattern + "*.ANS";
  return pattern + (separator != std::string::npos && pattern[separator] == '\\' ? "\\" : "/") + "*.ANS";
}

Argument ReadArgument(const std::string& text) {
  if (text == kStandardInput) return {ArgumentKind::kStandardInput, text};
  struct stat entry, target;
  if (text.empty() || lstat(text.c_str(), &entry) != 0) return {ArgumentKind::kPattern, ExpandPattern(text)};
  const bool followed = !S_ISLNK(entry.st_mode) || text.back() == '/';
  if (followed && stat(text.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
    return {ArgumentKind::kNamedDirectory, text};
  }
  return {ArgumentKind::kNamedEntry, text};
}

// A typed path or a name as the console shows it: upper-cased, or as typed
// and found when names keep their case.
std::string Shown(std::string_view path) {
  return State.settings.keepCase ? std::string(path) : UpperCaseName(path);
}

// How an argument shows in the header.
std::string Shown(const Argument& argument) {
  if (argument.kind != ArgumentKind::kNamedDirectory) return Shown(argument.text);
  return Shown(argument.text) + (argument.text.back() == '/' ? "" : "/") + "*.ANS";
}

// The directory the outputs of `entry` go to.
Directory& OutputsOf(DirEntry& entry) {
  return State.settings.outputDirectory.empty() ? entry.directory : State.outputs;
}

void ReportMissingDirectory() {
  ConsoleNewLine();
  ConsoleWrite("Directory not found!");
  ConsoleNewLine();
  ConsoleNewLine();
}

// Converts every entry a started search delivers, shown as `directory` and
// its name, then reports a directory that was not found.
void ConvertFound(std::string_view directory, DirEntry& entry) {
  while (SearchStatus() == FileStatus::kOk) {
    if ((entry.attribute & (kDirectory | kVolumeLabel)) == 0) ConvertFile(directory, entry, OutputsOf(entry));
    FindNextEntry(entry);
  }
  if (State.statusLines == 0) State.metFailure = true;
  if (SearchStatus() == FileStatus::kPathNotFound) ReportMissingDirectory();
}

void ConvertPattern(std::string_view pattern) {
  const std::string shown = Shown(pattern);
  DirEntry entry;
  // The directories are looked up as typed first, so the search gets the
  // pattern before upper-casing.
  FindFirstEntry(pattern, kEveryKind, entry);
  ConvertFound(DirectoryPart(shown), entry);
}

void ConvertNamedDirectory(const std::string& path) {
  std::string shown = Shown(path);
  if (shown.back() != '/') shown += '/';
  DirEntry entry;
  FindFirstEntryInNamedDirectory(path, "*.ANS", kEveryKind, entry);
  ConvertFound(shown, entry);
}

// Converts the named entries `arguments[first]` on that share its folder,
// from one open directory; returns how many they were. A list the shell
// expanded thus costs one directory and one look per name.
size_t ConvertNamedEntries(const std::vector<Argument>& arguments, size_t first) {
  const std::string_view folder = FolderPart(arguments[first].text);
  size_t end = first + 1;
  while (end < arguments.size() && arguments[end].kind == ArgumentKind::kNamedEntry &&
         FolderPart(arguments[end].text) == folder) {
    end++;
  }
  DirEntry entry;
  const bool opened = StartNamedSearch(folder.empty() ? std::string_view("./") : folder, entry) == FileStatus::kOk;
  const std::string shownFolder = Shown(folder);
  for (size_t a = first; a < end; a++) {
    State.statusLines = 0;
    if (opened) {
      FindNamedEntry(std::string_view(arguments[a].text).substr(folder.size()), kEveryKind, entry);
      if (SearchStatus() == FileStatus::kOk && (entry.attribute & (kDirectory | kVolumeLabel)) == 0) {
        ConvertFile(shownFolder, entry, OutputsOf(entry));
      }
    }
    if (State.statusLines == 0) State.metFailure = true;
  }
  EndSearch(entry);
  if (!opened) ReportMissingDirectory();  // gone since the command line was read
  return end - first;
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
  std::vector<Argument> arguments;
  arguments.reserve(patterns.size());
  for (const std::string& pattern : patterns) arguments.push_back(ReadArgument(pattern));
  if (arguments.empty()) arguments.push_back(ReadArgument(""));
  ConsoleWrite("Files to convert ", Shown(arguments.front()));
  if (arguments.size() > 1) ConsoleWrite(" and " + std::to_string(arguments.size() - 1) + " more");
  ConsoleNewLine();
  ConsoleNewLine();
  // Should the directory have gone since the command line was checked, every
  // output fails to be created there.
  if (!State.settings.outputDirectory.empty()) OpenDirectory(State.outputs, State.settings.outputDirectory);
  for (size_t a = 0; a < arguments.size();) {
    const Argument& argument = arguments[a];
    State.statusLines = 0;
    switch (argument.kind) {
      case ArgumentKind::kStandardInput: ConvertStandardInput(); break;
      case ArgumentKind::kNamedEntry: a += ConvertNamedEntries(arguments, a); continue;
      case ArgumentKind::kNamedDirectory: ConvertNamedDirectory(argument.text); break;
      case ArgumentKind::kPattern: ConvertPattern(argument.text); break;
    }
    a++;
  }
  CloseDirectory(State.outputs);
}

void ConvertFile(std::string_view directory, DirEntry& entry, Directory& outputs) {
  const bool keepCase = State.settings.keepCase;
  std::string shown(directory);
  shown += keepCase ? entry.realName : entry.name;
  ConsoleWrite("  Converting  > ", shown);

  std::string base, extension;
  SplitName(entry.name, base, extension);
  if (extension != "ANS") {
    WriteStatusWord(Outcome::kExtensionError);
    return;
  }
  // Opened and created by name in the directories themselves: a name found
  // on disk is never made into a path.
  OpenForReading(Input, entry.directory, entry.realName, &outputs == &entry.directory);
  if (TakeIoStatus() != FileStatus::kOk) {
    WriteStatusWord(Outcome::kReadingError);
    return;
  }
  AnsiInterpreter({ReadInput, &Input, ReadInputAt}, PlayedSize(entry.size));
  CloseStream(Input);
  TakeIoStatus();

  if (State.settings.toStandardOutput) {
    OpenStandardOutput(Output);
  } else if (keepCase) {
    // One.ans gives One.asc, ONE.ANS gives ONE.ASC; no case twin is replaced.
    SplitName(entry.realName, base, extension);
    CreateForWriting(Output, outputs, base + (extension == "ANS" ? ".ASC" : ".asc"), Input.readers, NameMatch::kExact);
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


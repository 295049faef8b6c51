#include "driver/batch.h"

#include <algorithm>
#include <limits>

#include "driver/sauce.h"
#include "engine/interpreter.h"
#include "engine/page.h"
#include "platform/console.h"
#include "platform/file_services.h"
#include "platform/glyphs.h"
#include "platform/names.h"

namespace {

// Status words: 14 columns each, written over the start of the begun line.
constexpr std::string_view kExtensionError = "Extens. Error!";
constexpr std::string_view kReadingError = "Reading Error!";
constexpr std::string_view kWritingError = "Writing Error!";
constexpr std::string_view kConverted = "\x02  Converted  ";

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
TextStream Input;
TextStream Output;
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
  int64_t got = ReadBytes(*static_cast<TextStream*>(stream), buffer, capacity);
  CheckIoStatus();
  return got;
}

// A file opened by name can also be read at any offset, so the engine may
// skip what comes before its last clear.
int64_t ReadInputAt(void* stream, int64_t offset, unsigned char* buffer, int64_t capacity) {
  int64_t got = ReadBytesAt(*static_cast<TextStream*>(stream), offset, buffer, capacity);
  CheckIoStatus();
  return got;
}

void WriteOutput(void* stream, const unsigned char* bytes, int64_t count) {
  TextStream& output = *static_cast<TextStream*>(stream);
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

void WriteStatusWord(std::string_view word) {
  if (word == kReadingError || word == kWritingError) State.metFailure = true;
  State.statusLines++;
  std::string line = "\r";
  line += word;
  ConsoleWrite(line);
  ConsoleNewLine();
}

// Whether a SAUCE record is left unplayed: with --strip-sauce or --sauce.
bool StripsSauce() { return State.settings.stripSauce || State.settings.sauce; }

// The width of a page: --columns, else under --sauce the record's width
// (`recordColumns`, 0 when none), else 80.
int PageWidth(int recordColumns) {
  if (State.settings.columns > 0) return State.settings.columns;
  if (State.settings.sauce && recordColumns > 0) return recordColumns;
  return kPageColumns;
}

// How many of a file's `size` bytes to play: all of them, or with
// --strip-sauce or --sauce those before its SAUCE record. Sets the width of
// the file's page.
int64_t PlayedSize(int64_t size) {
  SetPageColumns(PageWidth(0));
  if (!StripsSauce()) return size;
  int64_t length = std::min(size, kSauceReach);
  int64_t got = ReadBytesAt(Input, size - length, Tail, length);
  CheckIoStatus();
  // A file shorter than its entry said has no tail to look at: it is played
  // up to its physical end.
  if (got != length) return size;
  SetPageColumns(PageWidth(ReadSauceFacts(Tail, length).columns));
  return size - length + SauceStart(Tail, length);
}

// Writes the played page, closes the output and shows the outcome.
void WriteOutputPage() {
  WritePage({WriteOutput, &Output});
  CloseStream(Output);
  // A close that fails leaves the earlier file in place: not converted.
  WriteStatusWord(TakeIoStatus() == 0 ? kConverted : kWritingError);
}

// Standard input, played to its end; its page goes to standard output. It
// is read once, so its record is known only after its page is played: the
// record is stripped but its width is not used.
void ConvertStandardInput() {
  ConsoleWrite("  Converting  > ", kStandardInput);
  OpenStandardInput(Input);
  SetPageColumns(PageWidth(0));
  ByteSource source{ReadInput, &Input};
  if (StripsSauce()) {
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
  while (SearchStatus() == kSearchFound) {
    if ((entry.attribute & (kDirectory | kVolumeLabel)) == 0) ConvertFile(directory, entry, OutputsOf(entry));
    FindNextEntry(entry);
  }
  if (State.statusLines == 0) State.metFailure = true;
  if (SearchStatus() == kSearchPathNotFound) ReportMissingDirectory();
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
  if (SearchStatus() != kSearchFound) {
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
  ConsoleWrite("Files to convert ", UpperCaseName(expanded.front()));
  if (expanded.size() > 1) ConsoleWrite(" and " + std::to_string(expanded.size() - 1) + " more");
  ConsoleNewLine();
  ConsoleNewLine();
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
  ConsoleWrite("  Converting  > ", shown);

  std::string base, extension;
  SplitName(entry.name, base, extension);
  if (extension != "ANS") {
    WriteStatusWord(kExtensionError);
    return;
  }
  // Opened and created by name in the directories themselves: a name found
  // on disk is never made into a path.
  OpenForReading(Input, entry.directory, entry.realName);
  if (TakeIoStatus() != 0) {
    WriteStatusWord(kReadingError);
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
  if (TakeIoStatus() != 0) {
    WriteStatusWord(kWritingError);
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


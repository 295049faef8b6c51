#include "driver/batch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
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
#include "platform/search.h"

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

// The system's reason for a failure, as one line of text.
std::string ReasonText(int reason) {
  if (reason == kNotRegularFile) return "not a regular file";
  if (reason == 0) return "no reason given";
  return std::strerror(reason);
}

// With -v, the indented line under a failure's status line: the reason, and
// for a page refused in its input's own folder, the way round it.
void WriteReason(const std::string& text) {
  if (!State.settings.verbose) return;
  ConsoleWrite(std::string(16, ' '), text);
  ConsoleNewLine();
}

// Ends the status line begun last with the outcome's word; a failure's
// `reason` (an errno, or kNotRegularFile) follows with -v. `besideInput`:
// the page was to be written in the input's own folder.
void WriteStatusWord(Outcome outcome, int reason = 0, bool besideInput = false) {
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
  if (failed) {
    const bool refused = reason == EACCES || reason == EPERM || reason == EROFS;
    WriteReason(ReasonText(reason) + (outcome == Outcome::kWritingError && refused && besideInput
                                          ? "; write the pages elsewhere with -o DIR"
                                          : ""));
  }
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

// Writes the played page, closes the output and shows the outcome;
// `besideInput`: the output stands in its input's folder.
void WriteOutputPage(bool besideInput) {
  WritePage({WriteOutput, &Output});
  CloseStream(Output);
  // A close that fails leaves the earlier file in place: not converted.
  const bool written = TakeIoStatus() == FileStatus::kOk;
  WriteStatusWord(written ? Outcome::kConverted : Outcome::kWritingError, TakenIoReason(), besideInput);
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
  WriteOutputPage(false);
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

// A quiet run shows the message alone, without the empty rows around it;
// with -v the folder `shown` and the search's reason follow.
void ReportMissingDirectory(std::string_view shown) {
  if (!State.settings.quiet) ConsoleNewLine();
  ConsoleWrite("Directory not found!");
  ConsoleNewLine();
  WriteReason(std::string(shown) + ": " + ReasonText(SearchReason()));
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
  if (SearchStatus() == FileStatus::kPathNotFound) ReportMissingDirectory(directory);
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

// --- Whole archives (-r) ---
// A folder argument's tree, depth first and without recursion (a tree may be
// deeper than any stack): each folder's files, in the search's order, then
// each of its folders in the same order. Every folder is opened in the one
// above it, never through a link, and read once: one search of all its
// entries serves its files and its folders. With -o the tree is mirrored
// under the output folder, a folder made only where a page goes.

// A folder of the tree under way.
struct TreeFolder {
  DirEntry search;           // its search: the open folder and its entries
  std::string shown;         // its path from the argument down, upper-cased, ending in "/"
  std::string realName;      // its name in the folder above, as found
  size_t nextFolder = 0;     // the entry of `search.found` to look at next for a folder
  Directory mirror;          // with -o: the folder of its pages, once made
  int mirrorFailure = 0;     // the errno that kept the mirror from being made
};

bool IsSubfolder(const FoundName& found) {
  return (found.attribute & kDirectory) != 0 && found.realName != "." && found.realName != "..";
}

bool IsFileFor(const FoundName& found, std::string_view mask) {
  return (found.attribute & (kDirectory | kVolumeLabel)) == 0 && MatchesPattern(mask, found.realName);
}

// The mirror of `tree[depth]` under the output folder, made with those above
// it that are not made yet: 0, or the errno that keeps it from being made (a
// name in the way that is not a folder, for this one or one above).
int MakeMirror(std::deque<TreeFolder>& tree, size_t depth) {
  auto mirrorOf = [&tree](size_t d) -> Directory& { return d == 0 ? State.outputs : tree[d].mirror; };
  size_t made = depth;
  while (made > 0 && tree[made].mirror.fd < 0 && tree[made].mirrorFailure == 0) made--;
  for (size_t d = made + 1; d <= depth; d++) {
    if (tree[d - 1].mirrorFailure != 0) {
      tree[d].mirrorFailure = tree[d - 1].mirrorFailure;
    } else if (OpenOrMakeSubdirectory(tree[d].mirror, mirrorOf(d - 1), tree[d].realName) != FileStatus::kOk) {
      tree[d].mirrorFailure = errno != 0 ? errno : EACCES;
    }
  }
  return tree[depth].mirrorFailure;
}

// Converts the files of `tree[depth]` that `mask` matches.
void ConvertFolderFiles(std::deque<TreeFolder>& tree, size_t depth, std::string_view mask) {
  TreeFolder& folder = tree[depth];
  DirEntry& entry = folder.search;
  const std::vector<FoundName>& found = entry.found;
  if (std::none_of(found.begin(), found.end(), [mask](const FoundName& f) { return IsFileFor(f, mask); })) return;
  Directory* outputs = &entry.directory;
  int outputsFailure = 0;
  if (!State.settings.outputDirectory.empty() && !State.settings.toStandardOutput) {
    outputsFailure = MakeMirror(tree, depth);
    outputs = depth == 0 ? &State.outputs : &folder.mirror;
  }
  for (size_t i = 0; i < found.size(); i++) {
    if (!IsFileFor(found[i], mask)) continue;
    entry.next = i;
    FindNextEntry(entry);  // delivers found[i]: never past the end, so the search stays open
    ConvertFile(folder.shown, entry, *outputs, outputsFailure);
  }
}

// A folder of the tree that could not be listed: a status line of its own.
void ReportUnreadableFolder(const std::string& shown, int reason) {
  BeginStatusLine(shown);
  WriteStatusWord(Outcome::kReadingError, reason);
}

// The tree of the folder that `pattern` (FOLDER/*.ANS, as ExpandPattern
// makes it) names: its files as the pattern alone would convert them, then
// every folder below it.
void ConvertTree(std::string_view pattern) {
  State.statusLines = 0;
  const std::string shown = UpperCaseName(pattern);
  const std::string_view mask = NamePart(pattern);
  std::deque<TreeFolder> tree(1);  // stays where it is as folders are added at its end
  tree[0].shown = DirectoryPart(shown);
  FindFirstEntry(std::string(DirectoryPart(pattern)) + "*", kEveryKind, tree[0].search);
  if (SearchStatus() != FileStatus::kOk) {
    State.metFailure = true;  // nothing matched
    if (SearchStatus() == FileStatus::kPathNotFound) ReportMissingDirectory(tree[0].shown);
    return;
  }
  ConvertFolderFiles(tree, 0, mask);
  while (!tree.empty()) {
    TreeFolder& folder = tree.back();
    const std::vector<FoundName>& found = folder.search.found;
    while (folder.nextFolder < found.size() && !IsSubfolder(found[folder.nextFolder])) folder.nextFolder++;
    if (folder.nextFolder == found.size()) {
      EndSearch(folder.search);
      CloseDirectory(folder.mirror);
      tree.pop_back();
      continue;
    }
    const FoundName& next = found[folder.nextFolder++];
    TreeFolder& child = tree.emplace_back();
    child.shown = folder.shown + next.name + "/";
    child.realName = next.realName;
    if (OpenSubdirectory(child.search.directory, folder.search.directory, next.realName) != FileStatus::kOk) {
      // A link (never followed), or a folder no longer: not part of the
      // tree. Any other failure is the folder's own.
      if (errno != ENOTDIR && errno != ELOOP && errno != ENOENT) ReportUnreadableFolder(child.shown, errno);
      tree.pop_back();
      continue;
    }
    FindFirstEntryInOpenDirectory("*", kEveryKind, child.search);
    if (SearchStatus() != FileStatus::kOk) {
      // No entry at all is an empty folder; anything else, one not listed.
      if (SearchStatus() != FileStatus::kNoMoreEntries) ReportUnreadableFolder(child.shown, SearchReason());
      EndSearch(child.search);
      tree.pop_back();
      continue;
    }
    ConvertFolderFiles(tree, tree.size() - 1, mask);
  }
  if (State.statusLines == 0) State.metFailure = true;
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
      for (size_t p = first; p < first + count; p++) {
        // A pattern that ExpandPattern changed named a folder.
        if (State.settings.recursive && p < patterns.size() && expanded[p] != patterns[p]) {
          ConvertTree(expanded[p]);
        } else {
          ConvertPattern(expanded[p]);
        }
      }
    }
    first += count;
  }
  CloseDirectory(State.outputs);
}

void ConvertFile(std::string_view directory, DirEntry& entry, Directory& outputs, int outputsFailure) {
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
  const bool beside = &outputs == &entry.directory;
  OpenForReading(Input, entry.directory, entry.realName, beside);
  if (TakeIoStatus() != FileStatus::kOk) {
    WriteStatusWord(Outcome::kReadingError, TakenIoReason());
    return;
  }
  AnsiInterpreter({ReadInput, &Input, ReadInputAt}, PlayedSize(entry.size));
  CloseStream(Input);
  TakeIoStatus();

  if (State.settings.toStandardOutput) {
    OpenStandardOutput(Output);
  } else if (outputsFailure != 0) {
    WriteStatusWord(Outcome::kWritingError, outputsFailure);
    return;
  } else {
    CreateForWriting(Output, outputs, base + ".ASC", Input.readers);
  }
  if (TakeIoStatus() != FileStatus::kOk) {
    WriteStatusWord(Outcome::kWritingError, TakenIoReason(), beside);
    return;
  }
  WriteOutputPage(beside && !State.settings.toStandardOutput);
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


#include "driver/batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <utility>

#include "driver/colour_writers.h"
#include "driver/picture_fonts.h"
#include "driver/picture_writer.h"
#include "driver/sauce.h"
#include "engine/attribute_page.h"
#include "engine/file_look.h"
#include "engine/interpreter.h"
#include "engine/pack_formats.h"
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

// The start of a status line while its file is converted; its first 14
// columns are where the status word goes.
constexpr std::string_view kConverting = "  Converting  > ";
constexpr size_t kStatusWordColumns = 14;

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
  OutputMap map;           // pages into files: from settings.utf8 and settings.lfLineEnds
  OutputMap standardMap;   // pages to standard output: the same, in UTF-8 on a terminal
  const OutputMap* pageMap;  // which of the two the page under way takes
  bool metFailure;         // a reading or writing error, a missing directory, a pattern that matched no file
  int statusLines;         // status lines of the pattern under way
  bool directoryMissing;   // "Directory not found!" was shown for the pattern under way
  std::string shown;       // the path of the status line under way, as shown
  bool lineBegun;          // its line shows on the console while its file is converted
  Directory outputs;       // settings.outputDirectory, open while a batch runs
  bool sauceIce;           // under --sauce, the file's record sets iCE colours
  bool kindIce;            // the file's kind (.ICE) sets iCE colours
  SauceFacts sauceFacts;   // under --sauce, what the file's record says (its font, for a picture)
  std::string note;        // with -v, a line after the file's status line (a font drawn in another)
};
BatchState State;

// Streams are large; one of each serves the whole run, and so does the
// hold that keeps a SAUCE record of standard input back.
InputFile Input;
OutputFile Output;
SauceHold Hold;
unsigned char Tail[kSauceReach];  // a file's last bytes, looked at for a record

// What each byte of a page becomes in the output, as the settings say.
void MakeOutputMap(OutputMap& map, const BatchSettings& settings) {
  map.identity = !settings.utf8 && !settings.lfLineEnds;
  for (int byte = 0; byte < 256; byte++) {
    // The form feed kept is the console reading's mark of an erased screen
    // (no cell holds one there); under the modern reading a form feed is a
    // cell's byte, shown as its glyph.
    bool kept = byte == '\n' || byte == '\r' || (byte == '\f' && FileReading == Reading::kConsole) || !settings.utf8;
    if (kept) {
      map.length[byte] = 1;
      map.bytes[byte][0] = static_cast<char>(byte);
    } else {
      map.length[byte] = static_cast<uint8_t>(AppendGlyph(static_cast<unsigned char>(byte), map.bytes[byte]));
    }
  }
  if (settings.lfLineEnds) map.length[static_cast<unsigned char>('\r')] = 0;
}

// Ctrl-Break and the ending signals, acted on at every block the engine
// reads and at every piece of a page it writes (a row at most), so that a
// run asked to end in the middle of a long page stops there, before the
// page's output takes the place of an earlier one.
void ActOnStops() {
  ActOnBreak();
  ActOnSignals();
}

// The sinks' pause between rows of a page not yet written.
void PauseOutput(void*) { ActOnStops(); }

// The engine reads and writes through the file layer; a failure there stops
// the run before the engine sees another byte.
int64_t ReadInput(void* stream, unsigned char* buffer, int64_t capacity) {
  int64_t got = ReadBytes(*static_cast<InputFile*>(stream), buffer, capacity);
  CheckIoStatus();
  ActOnStops();
  return got;
}

// A file opened by name can also be read at any offset, so the engine may
// skip what comes before its last clear.
int64_t ReadInputAt(void* stream, int64_t offset, unsigned char* buffer, int64_t capacity) {
  int64_t got = ReadBytesAt(*static_cast<InputFile*>(stream), offset, buffer, capacity);
  CheckIoStatus();
  ActOnStops();
  return got;
}

// The page's bytes, mapped, to the output; a failure stops the run.
void WriteOutput(void* stream, const unsigned char* bytes, int64_t count) {
  ActOnStops();
  OutputFile& output = *static_cast<OutputFile*>(stream);
  const OutputMap& map = *State.pageMap;
  if (map.identity) {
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
    for (int k = 0; k < map.length[byte]; k++) mapped[filled++] = static_cast<unsigned char>(map.bytes[byte][k]);
  }
  WriteBytes(output, mapped, filled);
  CheckIoStatus();
}

// --- The console's side of the batch ---
// A status line is begun with the path before the file is opened and its
// first 14 columns, at the start of its first row however many rows the
// path takes, are overwritten with the outcome. A quiet run writes the line
// of a failed file only, whole, once its outcome is known: the same rows,
// and nothing for the files that converted. So is a line so long that its
// first row would scroll out of the window before the outcome is known.

// Begins the status line of the file shown as `shown`.
void BeginStatusLine(std::string_view shown) {
  State.shown = shown;
  const size_t cells = kConverting.size() + shown.size();
  State.lineBegun = !State.settings.quiet &&
                    CanOverwriteLine(static_cast<int>(std::min<size_t>(cells, std::numeric_limits<int>::max())));
  if (State.lineBegun) ConsoleWrite(kConverting, shown);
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
// `reason` (an errno, or kNotRegularFile; or `reasonText` when given)
// follows with -v. `besideInput`: the page was to be written in the input's
// own folder.
void WriteStatusWord(Outcome outcome, int reason = 0, bool besideInput = false, std::string_view reasonText = {}) {
  const bool failed = outcome == Outcome::kReadingError || outcome == Outcome::kWritingError;
  std::string note;
  note.swap(State.note);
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
  if (State.lineBegun) {
    OverwriteLineStart(StatusWord(outcome));
  } else {
    ConsoleWrite(StatusWord(outcome), std::string(kConverting.substr(kStatusWordColumns)) + State.shown);
  }
  EndConsoleLine();
  if (!failed && !note.empty()) WriteReason(note);
  if (failed) {
    const bool refused = reason == EACCES || reason == EPERM || reason == EROFS;
    WriteReason((reasonText.empty() ? ReasonText(reason) : std::string(reasonText)) +
                (outcome == Outcome::kWritingError && refused && besideInput ? "; write the pages elsewhere with -o DIR"
                                                                             : ""));
  }
  ShowConsoleOutput();
}

// Whether a SAUCE record is left unplayed: with --strip-sauce or --sauce.
bool StripsSauce() { return State.settings.stripSauce || State.settings.sauce; }

// The width of a page: --columns, else under --sauce the record's width
// (`recordColumns`, 0 when none), else 80.
int PageWidth(int recordColumns) {
  if (State.settings.columns > 0) return State.settings.columns;
  if (State.settings.sauce && recordColumns > 0) return recordColumns;
  return kDefaultPageColumns;
}

// How many of a file's `size` bytes to play: all of them, or with
// --strip-sauce or --sauce those before its SAUCE record. Sets the width of
// the file's page.
int64_t PlayedSize(int64_t size) {
  SetPageColumns(PageWidth(0));
  State.sauceIce = false;
  State.sauceFacts = {};
  if (!StripsSauce()) return size;
  int64_t length = std::min(size, kSauceReach);
  int64_t got = ReadBytesAt(Input, size - length, Tail, length);
  CheckIoStatus();
  // A file shorter than its entry said has no tail to look at: it is played
  // up to its physical end.
  if (got != length) return size;
  SauceFacts facts = ReadSauceFacts(Tail, length);
  SetPageColumns(PageWidth(facts.columns));
  State.sauceIce = State.settings.sauce && facts.ice;
  if (State.settings.sauce) State.sauceFacts = facts;
  return size - length + SauceStart(Tail, length);
}

// The page's bytes that are not text (SGR sequences, HTML), unmapped.
void WriteRawOutput(void* stream, const unsigned char* bytes, int64_t count) {
  ActOnStops();
  WriteBytes(*static_cast<OutputFile*>(stream), bytes, count);
  CheckIoStatus();
}

// --- The outputs of a page ---
// A page is written as text (plain or with its colours), or as its HTML
// page, its picture or both, one output after the other, each through the
// same output rules.

enum class PageKind { kText, kHtml, kPicture };

// The kinds of a played page's outputs, in the order they are written.
std::vector<PageKind> OutputKinds() {
  std::vector<PageKind> kinds;
  if (State.settings.html) kinds.push_back(PageKind::kHtml);
  if (State.settings.png) kinds.push_back(PageKind::kPicture);
  if (kinds.empty()) kinds.push_back(PageKind::kText);
  return kinds;
}

// The extension of an output of `kind`, upper-case.
std::string_view ExtensionOf(PageKind kind) {
  switch (kind) {
    case PageKind::kHtml: return ".HTM";
    case PageKind::kPicture: return ".PNG";
    case PageKind::kText: break;
  }
  return ".ASC";
}

// The font of the file's picture: --font's, else the one the file carries
// (an XBin's, an Artworx or iCE Draw file's), else under --sauce the one its
// record names (the default, with a line for -v, when no package has it),
// else the default; nullptr when it cannot be read.
const BitmapFont* PictureFont() {
  std::string failure;
  if (!State.settings.fontFile.empty()) return FontFileBitmap(State.settings.fontFile, failure);
  if (const BitmapFont* own = FileLookBitmap()) return own;  // the font the file carries
  FontChoice choice{PcFont::kVga8, true};
  if (State.settings.sauce) choice = FontForRecord(State.sauceFacts.fontName, State.sauceFacts.letterSpacing);
  const BitmapFont* font = PcFontBitmap(choice.font, failure);
  if (!choice.found || font == nullptr) {
    State.note = FontNotFoundLine(State.sauceFacts.fontName);
    font = PcFontBitmap(PcFont::kVga8, failure);
  }
  return font;
}

// --aspect, --scale and --thumbnail, and under --sauce the record's aspect.
PictureSettings PictureSettingsOfFile() {
  PictureSettings picture = State.settings.picture;
  picture.aspect |= State.settings.sauce && State.sauceFacts.aspect == 1;
  return picture;
}

// Writes the played page of the input named `name` as `kind` to Output and
// closes it; false, with the reason (an errno) in `reason`, when it was not
// written (an earlier file stays as it was).
bool WriteOutputPage(PageKind kind, std::string_view name, int& reason) {
  State.pageMap = Output.phase == OutputPhase::kStandard ? &State.standardMap : &State.map;
  bool ice = State.settings.ice || State.sauceIce || State.kindIce || CurrentLook.ice || AttributeBuffer.iceSwitch;
  bool drawn = true;
  switch (kind) {
    case PageKind::kHtml:
      WriteHtmlPage({WriteRawOutput, &Output, PauseOutput}, name, ice);
      break;
    case PageKind::kPicture: {
      const BitmapFont* font = PictureFont();
      reason = font == nullptr ? ENOENT : ENOMEM;
      drawn = font != nullptr && WritePicture({WriteRawOutput, &Output, PauseOutput}, *font, PictureSettingsOfFile(), ice);
      break;
    }
    case PageKind::kText:
      if (State.settings.colour) {
        WriteColourText({WriteOutput, &Output}, {WriteRawOutput, &Output}, ice);
      } else {
        WritePage({WriteOutput, &Output});
      }
      break;
  }
  if (!drawn) {
    // Nothing of it is put in place.
    if (Output.phase == OutputPhase::kStandard) {
      CloseStream(Output);
    } else {
      DiscardPendingOutput();
    }
    TakeIoStatus();
    return false;
  }
  CloseStream(Output);
  // A close that fails leaves the earlier file in place: not converted.
  if (TakeIoStatus() == FileStatus::kOk) return true;
  reason = TakenIoReason();
  return false;
}

// Writes every output of the played page of the input named `name` to
// standard output and shows the outcome.
void WriteStandardOutputs(std::string_view name) {
  for (PageKind kind : OutputKinds()) {
    OpenStandardOutput(Output);
    int reason = 0;
    if (!WriteOutputPage(kind, name, reason)) {
      WriteStatusWord(Outcome::kWritingError, reason);
      return;
    }
  }
  WriteStatusWord(Outcome::kConverted);
}

// Standard input, played to its end; its page goes to standard output. It
// is read once, so its record is known only after its page is played: the
// record is stripped but its width is not used.
void ConvertStandardInput() {
  BeginStatusLine(kStandardInput);
  OpenStandardInput(Input);
  SetPageColumns(PageWidth(0));
  State.sauceIce = false;
  State.kindIce = false;
  ResetFileLook();
  ByteSource source{ReadInput, &Input};
  if (StripsSauce()) {
    StartSauceHold(Hold, source);
    source = {ReadHeld, &Hold};
  }
  AnsiInterpreter(source, std::numeric_limits<int64_t>::max());
  CloseStream(Input);
  TakeIoStatus();
  State.sauceFacts = {};
  WriteStandardOutputs(kStandardInput);
}

// Plays the open input, `size` bytes of it, as a file of `kind`.
PackOutcome PlayFileOfKind(FileKind kind, int64_t size) {
  State.kindIce = kind == FileKind::kIceAnsi;
  ByteSource source{ReadInput, &Input, ReadInputAt};
  PackSettings settings{State.settings.columns, State.sauceFacts.binaryColumns};
  switch (kind) {
    case FileKind::kBinaryText: return PlayPackFile(PackFormat::kBinaryText, source, size, settings);
    case FileKind::kXBin: return PlayPackFile(PackFormat::kXBin, source, size, settings);
    case FileKind::kIceDraw: return PlayPackFile(PackFormat::kIceDraw, source, size, settings);
    case FileKind::kArtworx: return PlayPackFile(PackFormat::kArtworx, source, size, settings);
    case FileKind::kTundra: return PlayPackFile(PackFormat::kTundra, source, size, settings);
    case FileKind::kPcBoard: return PlayPackFile(PackFormat::kPcBoard, source, size, settings);
    case FileKind::kAvatar: return PlayPackFile(PackFormat::kAvatar, source, size, settings);
    case FileKind::kNone:
    case FileKind::kAnsi:
    case FileKind::kIceAnsi: break;
  }
  ResetFileLook();
  AnsiInterpreter(source, size);
  return {true, nullptr};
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
  kPatternFolder,  // a pattern that names a folder: its .ANS files
};

struct Argument {
  ArgumentKind kind;
  std::string text;    // as given; for a pattern naming a folder, FOLDER/*.ANS
  std::string folder;  // kPatternFolder: the folder as given
};

// What a folder stands for: its .ANS files, or under -m the files of every
// kind it reads (FolderFile), shown as this mask.
std::string_view FolderMask() { return State.settings.everyFormat ? "*.*" : "*.ANS"; }

// Whether a folder stands for its entry called `name` (upper-cased): a file
// of a kind the run converts.
bool FolderFile(std::string_view name) {
  std::string base, extension;
  SplitName(name, base, extension);
  return ExtensionKind(extension, State.settings.everyFormat) != FileKind::kNone;
}

// Everything up to and including the last "/", or the empty text.
std::string_view FolderPart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// `pattern` as a pattern, or as the folder it names when it names one (not
// through a link in its last component, unless a separator follows it):
// FOLDER/*.ANS. The folder is opened again by the same rule when it is
// converted, so a link put in its place meanwhile is not followed either.
Argument PatternArgument(const std::string& pattern) {
  // A last part with wildcards is a mask, not a directory's name: looking it
  // up would read the directory once more than the search does.
  if (HasWildcards(NamePart(pattern)) || !IsDirectoryPath(pattern, LastLink::kNotFollowed)) {
    return {ArgumentKind::kPattern, pattern, {}};
  }
  std::string text = pattern;
  const size_t separator = LastSeparator(pattern);
  if (separator != pattern.size() - 1) text += separator != std::string::npos && pattern[separator] == '\\' ? '\\' : '/';
  return {ArgumentKind::kPatternFolder, text + std::string(FolderMask()), pattern};
}

// What the argument `text` stands for: standard input, the entry it names
// literally, or a pattern. A `name` (from the shell's list after "--") is
// never a pattern: one that names nothing is a name that is gone, for a
// name the shell found may be removed before the run reads it.
Argument ReadArgument(const std::string& text, bool name) {
  if (text == kStandardInput) return {ArgumentKind::kStandardInput, text, {}};
  struct stat entry;
  if (text.empty() || lstat(text.c_str(), &entry) != 0) {
    return name ? Argument{ArgumentKind::kNamedEntry, text, {}} : PatternArgument(text);
  }
  // A directory, or a link that may name one: as the search will open it.
  if ((S_ISDIR(entry.st_mode) || S_ISLNK(entry.st_mode)) && IsNamedDirectoryPath(text)) {
    return {ArgumentKind::kNamedDirectory, text, {}};
  }
  return {ArgumentKind::kNamedEntry, text, {}};
}

// A typed path or a name as the console shows it: upper-cased, or as typed
// and found when names keep their case.
std::string Shown(std::string_view path) {
  return State.settings.keepCase ? std::string(path) : UpperCaseName(path);
}

// How an argument shows in a list: a directory as its .ANS files.
std::string Shown(const Argument& argument) {
  if (argument.kind != ArgumentKind::kNamedDirectory) return Shown(argument.text);
  return Shown(argument.text) + (argument.text.back() == '/' ? "" : "/") + std::string(FolderMask());
}

// Whether the argument is the top of a tree that the run goes down (-r): a
// folder it names.
bool IsTree(const Argument& argument) {
  return State.settings.recursive &&
         (argument.kind == ArgumentKind::kNamedDirectory || argument.kind == ArgumentKind::kPatternFolder);
}

// The top folder of a tree, as its status lines show it, ending in "/".
std::string TreeTop(const Argument& argument) {
  if (argument.kind == ArgumentKind::kPatternFolder) return std::string(DirectoryPart(Shown(argument.text)));
  std::string shown = Shown(argument.text);
  if (shown.back() != '/') shown += '/';
  return shown;
}

// How an argument shows on its own, in the header of a run of one argument
// and when it matches no file: a tree as its top folder and the folders
// below it.
std::string Described(const Argument& argument) {
  return IsTree(argument) ? TreeTop(argument) + " and the folders below it" : Shown(argument);
}

// The directory the outputs of `entry` go to.
Directory& OutputsOf(DirEntry& entry) {
  return State.settings.outputDirectory.empty() ? entry.directory : State.outputs;
}

// A quiet run shows the message alone, without the empty rows around it;
// with -v the folder `shown` and the reason (an errno) follow.
void ReportMissingDirectory(std::string_view shown, int reason) {
  State.directoryMissing = true;
  if (!State.settings.quiet) ConsoleNewLine();
  ConsoleWrite("Directory not found!");
  ConsoleNewLine();
  WriteReason(std::string(shown) + ": " + ReasonText(reason));
  if (!State.settings.quiet) ConsoleNewLine();
}

// Converts every entry a started search delivers, shown as `directory` and
// its name, then reports a directory that was not found. A `folder`'s
// search converts only the files it stands for (FolderFile).
void ConvertFound(std::string_view directory, DirEntry& entry, bool folder = false) {
  while (SearchStatus() == FileStatus::kOk) {
    if ((entry.attribute & (kDirectory | kVolumeLabel)) == 0 && (!folder || FolderFile(entry.name))) {
      ConvertFile(directory, entry, OutputsOf(entry));
    }
    FindNextEntry(entry);
  }
  if (SearchStatus() == FileStatus::kPathNotFound) ReportMissingDirectory(directory, SearchReason());
}

// Every match of `pattern`, searched as typed.
void ConvertPattern(std::string_view pattern) {
  const std::string shown = Shown(pattern);
  DirEntry entry;
  // The directories are looked up as typed first, so the search gets the
  // pattern before upper-casing.
  FindFirstEntry(pattern, kEveryKind, entry);
  ConvertFound(DirectoryPart(shown), entry);
}

// The .ANS files of the folder a pattern names, opened as it was checked.
void ConvertPatternFolder(const Argument& argument) {
  DirEntry entry;
  FindFirstEntryInTypedDirectory(argument.folder, LastLink::kNotFollowed, FolderMask(), kEveryKind, entry);
  ConvertFound(DirectoryPart(Shown(argument.text)), entry, true);
}

// The .ANS files of the directory `path` that the shell named.
void ConvertNamedDirectory(const std::string& path) {
  std::string shown = Shown(path);
  if (shown.back() != '/') shown += '/';
  DirEntry entry;
  FindFirstEntryInNamedDirectory(path, FolderMask(), kEveryKind, entry);
  ConvertFound(shown, entry, true);
}

// After the conversion of `argument`: when it matched no file, the run met
// a failure, and a quiet run, whose console would else show nothing of it,
// says so, unless its directory was not found (which the console showed).
void EndArgument(const Argument& argument) {
  if (State.statusLines != 0) return;
  State.metFailure = true;
  if (!State.settings.quiet || State.directoryMissing) return;
  ConsoleWrite("No file matches ", Described(argument));
  ConsoleNewLine();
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
  const int reason = errno;
  const std::string shownFolder = Shown(folder);
  for (size_t a = first; a < end; a++) {
    State.statusLines = 0;
    State.directoryMissing = !opened;  // shown once, after them all
    if (opened) {
      FindNamedEntry(std::string_view(arguments[a].text).substr(folder.size()), kEveryKind, entry);
      if (SearchStatus() == FileStatus::kOk && (entry.attribute & (kDirectory | kVolumeLabel)) == 0) {
        ConvertFile(shownFolder, entry, OutputsOf(entry));
      }
    }
    EndArgument(arguments[a]);
  }
  EndSearch(entry);
  if (!opened) ReportMissingDirectory(shownFolder, reason);  // gone since the command line was read
  return end - first;
}

// --- Whole archives (-r) ---
// A folder argument's tree, depth first and without recursion (a tree may be
// deeper than any stack): each folder's files, in the search's order, then
// each of its folders in the same order. Every folder is opened in the one
// above it, never through a link, and read once: one search of all its
// entries serves its files and its folders. With -o the tree is mirrored
// under the output folder, a folder made only where a page goes.

// A folder of the tree under way. Each keeps its own name only: a path as
// shown is built when a line is written, so the tree's memory grows with
// its depth, not with the depth squared.
struct TreeFolder {
  DirEntry search;           // its search: the open folder and its entries
  std::string realName;      // its name in the folder above, as found ("" for the argument's)
  size_t nextFolder = 0;     // the entry of `search.found` to look at next for a folder
  Directory mirror;          // with -o: the folder of its pages, once made
  int mirrorFailure = 0;     // the errno that kept the mirror from being made
};

constexpr size_t kNoFolder = std::numeric_limits<size_t>::max();

// The tree of a folder argument: the open folders from it down to the one
// under way.
struct Tree {
  std::string shown;               // the argument's folder as shown, ending in "/"
  std::deque<TreeFolder> folders;  // stays where it is as folders are added at its end
  ReaderFacts readers;             // of the input folder a mirror is made for, its room kept
  // With -o, the folder whose way to "/" (gathered for its pages' readers)
  // is kept after its files for a folder below it to extend: one at most.
  size_t wayHeld = kNoFolder;
};

// The path of `tree.folders[depth]` from the argument down, as shown,
// ending in "/".
std::string ShownPath(const Tree& tree, size_t depth) {
  std::string shown = tree.shown;
  for (size_t d = 1; d <= depth; d++) {
    shown += Shown(tree.folders[d].realName);
    shown += '/';
  }
  return shown;
}

// Whether the entry is a folder below its own (neither "." nor "..").
bool IsSubfolder(const FoundName& found) {
  return (found.attribute & kDirectory) != 0 && found.realName != "." && found.realName != "..";
}

// A file that a folder of the tree stands for (FolderFile).
bool IsTreeFile(const FoundName& found) {
  return (found.attribute & (kDirectory | kVolumeLabel)) == 0 && FolderFile(found.name);
}

// The mirror of `tree.folders[depth]` under the output folder, made with
// those above it that are not made yet, each never more listable than its
// input folder: 0, or the errno that keeps it from being made (a name in
// the way that is not a folder, for this one or one above).
int MakeMirror(Tree& tree, size_t depth) {
  std::deque<TreeFolder>& folders = tree.folders;
  auto mirrorOf = [&folders](size_t d) -> Directory& { return d == 0 ? State.outputs : folders[d].mirror; };
  size_t made = depth;
  while (made > 0 && folders[made].mirror.fd < 0 && folders[made].mirrorFailure == 0) made--;
  for (size_t d = made + 1; d <= depth; d++) {
    Directory& input = folders[d].search.directory;
    Directory& above = folders[d - 1].search.directory;
    if (folders[d - 1].mirrorFailure != 0) {
      folders[d].mirrorFailure = folders[d - 1].mirrorFailure;
    } else {
      // The way to the folder above, gathered for its mirror, gives this
      // one's (this folder's own then serves its files too).
      ExtendWay(input, above, folders[d].realName);
      FolderReaders(input, tree.readers);
      if (OpenOrMakeSubdirectory(folders[d].mirror, mirrorOf(d - 1), folders[d].realName, tree.readers) !=
          FileStatus::kOk) {
        folders[d].mirrorFailure = errno != 0 ? errno : EACCES;
      }
    }
    ForgetWay(above);  // not needed again
  }
  return folders[depth].mirrorFailure;
}

// Converts the .ANS files of `tree.folders[depth]`.
void ConvertFolderFiles(Tree& tree, size_t depth) {
  TreeFolder& folder = tree.folders[depth];
  DirEntry& entry = folder.search;
  const std::vector<FoundName>& found = entry.found;
  if (std::none_of(found.begin(), found.end(), IsTreeFile)) return;
  Directory* outputs = &entry.directory;
  int outputsFailure = 0;
  if (!State.settings.outputDirectory.empty() && !State.settings.toStandardOutput) {
    outputsFailure = MakeMirror(tree, depth);
    outputs = depth == 0 ? &State.outputs : &folder.mirror;
  }
  const std::string shown = ShownPath(tree, depth);
  for (size_t i = 0; i < found.size(); i++) {
    if (!IsTreeFile(found[i])) continue;
    entry.next = i;
    FindNextEntry(entry);  // delivers found[i]: never past the end, so the search stays open
    ConvertFile(shown, entry, *outputs, outputsFailure);
  }
  // Its way, if its pages' readers needed it, is kept for a folder below
  // it; the one kept before is let go.
  if (tree.wayHeld != kNoFolder && tree.wayHeld != depth) ForgetWay(tree.folders[tree.wayHeld].search.directory);
  tree.wayHeld = depth;
}

// A folder of the tree that could not be listed: a status line of its own.
void ReportUnreadableFolder(const std::string& shown, int reason) {
  BeginStatusLine(shown);
  WriteStatusWord(Outcome::kReadingError, reason);
}

// The tree of the folder that `argument` names (a named directory, or a
// pattern that names a folder): its files as the argument alone would
// convert them, then every folder below it.
void ConvertTree(const Argument& argument) {
  Tree tree;
  std::deque<TreeFolder>& folders = tree.folders;
  folders.resize(1);
  DirEntry& top = folders[0].search;
  tree.shown = TreeTop(argument);
  if (argument.kind == ArgumentKind::kNamedDirectory) {
    FindFirstEntryInNamedDirectory(argument.text, "*", kEveryKind, top);
  } else {
    FindFirstEntryInTypedDirectory(argument.folder, LastLink::kNotFollowed, "*", kEveryKind, top);
  }
  if (SearchStatus() != FileStatus::kOk) {
    if (SearchStatus() == FileStatus::kPathNotFound) ReportMissingDirectory(tree.shown, SearchReason());
    return;
  }
  ConvertFolderFiles(tree, 0);
  while (!folders.empty()) {
    TreeFolder& folder = folders.back();
    const std::vector<FoundName>& found = folder.search.found;
    while (folder.nextFolder < found.size() && !IsSubfolder(found[folder.nextFolder])) folder.nextFolder++;
    if (folder.nextFolder == found.size()) {
      EndSearch(folder.search);
      CloseDirectory(folder.mirror);
      if (tree.wayHeld == folders.size() - 1) tree.wayHeld = kNoFolder;
      folders.pop_back();
      continue;
    }
    // A tree of folders without files writes nothing to the console, where
    // Ctrl-Break and the ending signals are acted on: here they are too.
    ActOnBreak();
    ActOnSignals();
    const FoundName& next = found[folder.nextFolder++];
    TreeFolder& child = folders.emplace_back();
    child.realName = next.realName;
    if (OpenSubdirectory(child.search.directory, folder.search.directory, next.realName) != FileStatus::kOk) {
      // A link (never followed), or a folder no longer: not part of the
      // tree. Any other failure is the folder's own.
      const int error = errno;
      if (error != ENOTDIR && error != ELOOP && error != ENOENT) {
        ReportUnreadableFolder(ShownPath(tree, folders.size() - 1), error);
      }
      folders.pop_back();
      continue;
    }
    FindFirstEntryInOpenDirectory("*", kEveryKind, child.search);
    if (SearchStatus() != FileStatus::kOk) {
      // No entry at all is an empty folder; anything else, one not listed.
      if (SearchStatus() != FileStatus::kNoMoreEntries) {
        ReportUnreadableFolder(ShownPath(tree, folders.size() - 1), SearchReason());
      }
      EndSearch(child.search);
      folders.pop_back();
      continue;
    }
    ConvertFolderFiles(tree, folders.size() - 1);
  }
}

}  // namespace

void StartBatch(const BatchSettings& settings) {
  State.settings = settings;
  MakeOutputMap(State.map, settings);
  // On a terminal a page is read, not kept: code page 437 bytes are no text
  // there, and bytes 0x80 to 0x9F may act as controls (an 8-bit CSI, a
  // window title). A pipe or a file gets the bytes as the settings say.
  BatchSettings standard = settings;
  standard.utf8 = settings.utf8 || StandardOutputIsTerminal();
  MakeOutputMap(State.standardMap, standard);
  State.pageMap = &State.map;
  State.metFailure = false;
  State.statusLines = 0;
}

bool BatchMetFailure() { return State.metFailure; }

void ConvertBatch(const std::vector<std::string>& patterns) {
  std::vector<Argument> arguments;
  arguments.reserve(patterns.size());
  for (const std::string& pattern : patterns) {
    arguments.push_back(ReadArgument(pattern, arguments.size() >= State.settings.namesFrom));
  }
  if (arguments.empty()) arguments.push_back(ReadArgument("", false));
  if (!State.settings.quiet) {
    if (arguments.size() == 1) {
      ConsoleWrite("Files to convert ", Described(arguments.front()));
    } else {
      ConsoleWrite("Files to convert ", Shown(arguments.front()));
      ConsoleWrite(" and " + std::to_string(arguments.size() - 1) + " more");
    }
    ConsoleNewLine();
    ConsoleNewLine();
  }
  // Should the directory have gone since the command line was checked, every
  // output fails to be created there.
  if (!State.settings.outputDirectory.empty()) OpenDirectory(State.outputs, State.settings.outputDirectory);
  for (size_t a = 0; a < arguments.size();) {
    const Argument& argument = arguments[a];
    State.statusLines = 0;
    State.directoryMissing = false;
    if (IsTree(argument)) {
      ConvertTree(argument);
    } else {
      switch (argument.kind) {
        case ArgumentKind::kStandardInput: ConvertStandardInput(); break;
        case ArgumentKind::kNamedEntry: a += ConvertNamedEntries(arguments, a); continue;
        case ArgumentKind::kNamedDirectory: ConvertNamedDirectory(argument.text); break;
        case ArgumentKind::kPatternFolder: ConvertPatternFolder(argument); break;
        case ArgumentKind::kPattern: ConvertPattern(argument.text); break;
      }
    }
    EndArgument(argument);
    a++;
  }
  CloseDirectory(State.outputs);
}

void ConvertFile(std::string_view directory, DirEntry& entry, Directory& outputs, int outputsFailure) {
  const bool keepCase = State.settings.keepCase;
  std::string shown(directory);
  shown += keepCase ? entry.realName : entry.name;
  BeginStatusLine(shown);

  std::string base, extension;
  SplitName(entry.name, base, extension);
  const FileKind kind = ExtensionKind(extension, State.settings.everyFormat);
  if (kind == FileKind::kNone) {
    WriteStatusWord(Outcome::kExtensionError);
    return;
  }
  // Opened and created by name in the directories themselves: a name found
  // on disk is never made into a path.
  const bool beside = &outputs == &entry.directory;
  OpenForReading(Input, entry.directory, entry.realName, beside, &entry.look);
  if (TakeIoStatus() != FileStatus::kOk) {
    WriteStatusWord(Outcome::kReadingError, TakenIoReason());
    return;
  }
  const PackOutcome played = PlayFileOfKind(kind, PlayedSize(entry.size));
  CloseStream(Input);
  TakeIoStatus();
  if (!played.read) {
    WriteStatusWord(Outcome::kReadingError, 0, false, played.problem);
    return;
  }

  if (State.settings.toStandardOutput) {
    WriteStandardOutputs(entry.realName);
    return;
  }
  if (outputsFailure != 0) {
    WriteStatusWord(Outcome::kWritingError, outputsFailure);
    return;
  }
  for (PageKind kind : OutputKinds()) {
    if (keepCase) {
      // One.ans gives One.asc (One.htm, One.png), ONE.ANS gives ONE.ASC
      // (ONE.HTM, ONE.PNG), logo.xb gives logo.xb.asc; no case twin is
      // replaced.
      CreateForWriting(Output, outputs, KeptCaseOutputName(entry.realName, ExtensionOf(kind).substr(1)), Input.readers,
                       NameMatch::kExact);
    } else {
      CreateForWriting(Output, outputs, base + std::string(ExtensionOf(kind)), Input.readers);
    }
    if (TakeIoStatus() != FileStatus::kOk) {
      WriteStatusWord(Outcome::kWritingError, TakenIoReason(), beside);
      return;
    }
    int reason = 0;
    if (!WriteOutputPage(kind, entry.realName, reason)) {
      WriteStatusWord(Outcome::kWritingError, reason, beside);
      return;
    }
  }
  WriteStatusWord(Outcome::kConverted);
}

FileKind ExtensionKind(std::string_view extension, bool everyFormat) {
  if (extension == "ANS") return FileKind::kAnsi;
  if (!everyFormat) return FileKind::kNone;
  static constexpr std::pair<std::string_view, FileKind> kKinds[] = {
      {"ICE", FileKind::kIceAnsi}, {"BIN", FileKind::kBinaryText}, {"XB", FileKind::kXBin},
      {"IDF", FileKind::kIceDraw}, {"ADF", FileKind::kArtworx},    {"TND", FileKind::kTundra},
      {"PCB", FileKind::kPcBoard}, {"AVT", FileKind::kAvatar},
  };
  for (const auto& [name, kind] : kKinds) {
    if (extension == name) return kind;
  }
  return FileKind::kNone;
}

std::string KeptCaseOutputName(std::string_view name, std::string_view pageExtension) {
  std::string base, extension;
  SplitName(name, base, extension);
  std::string page(pageExtension);
  bool upper = std::none_of(extension.begin(), extension.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (!upper) std::transform(page.begin(), page.end(), page.begin(), ::tolower);
  const bool ansi = ExtensionKind(UpperCaseName(extension), false) == FileKind::kAnsi;
  return (ansi ? base : std::string(name)) + "." + page;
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


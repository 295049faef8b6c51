// The file batch: every regular file that the patterns match, one status
// line each, converted to a text file beside it when its extension is ANS.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "driver/picture_writer.h"
#include "platform/directories.h"
#include "platform/search.h"

// How the batch reads its inputs and writes its pages; the defaults are the
// plain conversion: every byte played, pages in code page 437 with CR LF,
// each beside its input.
struct BatchSettings {
  bool utf8 = false;              // every row byte as its code page 437 glyph in UTF-8
  bool lfLineEnds = false;        // lines end in LF instead of CR LF
  bool stripSauce = false;        // a SAUCE record at the end is not played
  bool sauce = false;             // --sauce: stripped, and its width makes the file's page
  int columns = 0;                // --columns N: every page N wide; 0: 80, or the record's width
  bool toStandardOutput = false;  // pages to standard output, not into files
  std::string outputDirectory;    // outputs go there; empty: beside the inputs
  bool quiet = false;             // the console shows only failed files and missing directories
  bool verbose = false;           // each failure is followed by the system's reason
  bool recursive = false;         // a directory argument also stands for every folder below it
  bool keepCase = false;          // names shown as found; One.ans gives One.asc, replacing only that name
  bool html = false;              // each page in colour as an HTML document, NAME.HTM
  bool colour = false;            // the text carries the page's colours as SGR sequences
  bool ice = false;               // the blink bit gives a bright background in every file
  bool everyFormat = false;       // -m: the other screen formats of a pack are read too (ExtensionFormat)
  bool png = false;               // each page in colour as a PNG picture, NAME.PNG
  std::string fontFile;           // --font FILE: every picture in that font; empty: the PC's, as SAUCE says
  PictureSettings picture;        // --aspect, --scale, --thumbnail
  // The arguments from this one on came after "--", the shell's list: each
  // is a name, and one that names nothing is never read as a pattern.
  size_t namesFrom = std::numeric_limits<size_t>::max();
};

// Takes the run's settings and forgets what an earlier batch met.
void StartBatch(const BatchSettings& settings);

// Writes the header (the first pattern, and how many follow; a tree that a
// recursive run goes down, when it is the only argument, as that tree),
// then converts every match of each pattern in turn and reports each
// pattern's directory that does not exist. A quiet run shows only the failed
// files' status lines, the directories not found and, for each pattern that
// matched no file, "No file matches PATTERN". A status line's outcome
// stands at the start of its first row. A recursive run goes down from a directory
// argument into every folder below it, depth first, each folder's files
// before its folders, never through a link. An argument that names an existing entry literally
// ("/" the only separator) is that entry alone; only one that names nothing,
// and comes before "--", is read as a pattern, taken as typed (directories
// are looked up in that spelling first). Both are shown upper-cased unless names keep their case.
// One that names a directory stands for the .ANS files in it (through a
// link in its last component only when written with a "/" after it); "-"
// is standard input.
void ConvertBatch(const std::vector<std::string>& patterns);

// Whether, since StartBatch, a file got "Reading Error!" or "Writing
// Error!", a directory was not found or a pattern matched no file.
bool BatchMetFailure();

// One status line for the search's `entry`, shown as `directory` (the
// pattern's directory part, as shown) + its name, and its conversion: the
// input is read from the search's directory, the output created in
// `outputs` (the same directory, or another one). An `outputsFailure` other
// than 0 is the errno that kept `outputs` from being opened or made: the
// page cannot be written.
void ConvertFile(std::string_view directory, DirEntry& entry, Directory& outputs, int outputsFailure = 0);

// What a file's extension (upper-cased) makes of it.
enum class FileKind {
  kNone,        // not converted: "Extens. Error!"
  kAnsi,        // ANS
  kIceAnsi,     // ICE: ANSI whose blink bit gives a bright background
  kBinaryText,  // BIN
  kXBin,        // XB
  kIceDraw,     // IDF
  kArtworx,     // ADF
  kTundra,      // TND
  kPcBoard,     // PCB
  kAvatar,      // AVT
};

// The kind of a file with the upper-cased `extension`: ANS alone, unless
// `everyFormat` (-m) takes the other formats of a pack too.
FileKind ExtensionKind(std::string_view extension, bool everyFormat);

// The name of the page of the input called `name` (as found) under -m:
// NAME.ans gives NAME.asc, any other format keeps its extension (logo.xb
// gives logo.xb.asc), so two formats of one picture never share a page; the
// new extension (`asc`, `htm`) is upper-case when the input's extension is.
std::string KeptCaseOutputName(std::string_view name, std::string_view pageExtension);

// The base name and extension: "ONE.ANS" gives "ONE" and "ANS"; the last dot
// splits, and a name without a dot gives itself and an empty extension.
void SplitName(std::string_view name, std::string& base, std::string& extension);

// Everything up to and including the last "\" or "/", or the empty text.
std::string_view DirectoryPart(std::string_view path);

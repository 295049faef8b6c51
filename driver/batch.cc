#include "driver/batch.h"

#include "engine/interpreter.h"
#include "engine/page.h"
#include "platform/console.h"
#include "platform/file_services.h"
#include "platform/names.h"

namespace {

// Status words: 14 columns each, written over the start of the begun line.
constexpr std::string_view kExtensionError = "Extens. Error!";
constexpr std::string_view kReadingError = "Reading Error!";
constexpr std::string_view kWritingError = "Writing Error!";
constexpr std::string_view kConverted = "\x02  Converted  ";

constexpr uint8_t kEveryKind = 0x3F;

// The engine reads and writes through the file layer; a failure there stops
// the run before the engine sees another byte.
int64_t ReadInput(void* stream, unsigned char* buffer, int64_t capacity) {
  int64_t got = ReadBytes(*static_cast<TextStream*>(stream), buffer, capacity);
  CheckIoStatus();
  return got;
}

void WriteOutput(void* stream, const unsigned char* bytes, int64_t count) {
  WriteBytes(*static_cast<TextStream*>(stream), bytes, count);
  CheckIoStatus();
}

void WriteStatusWord(std::string_view word) {
  std::string line = "\r";
  line += word;
  ConsoleWrite(line);
  ConsoleNewLine();
}

// Streams are large; one of each serves the whole run.
TextStream Input;
TextStream Output;

}  // namespace

void ConvertBatch(std::string_view pattern) {
  const std::string shown = UpperCase(pattern);
  ConsoleWrite("Files to convert ", shown);
  ConsoleNewLine();
  ConsoleNewLine();
  std::string_view directory = DirectoryPart(shown);
  DirEntry entry;
  // The directories are looked up as typed first, so the search gets the
  // pattern before upper-casing.
  FindFirstEntry(pattern, kEveryKind, entry);
  while (SearchStatus() == kSearchFound) {
    if ((entry.attribute & (kDirectory | kVolumeLabel)) == 0) ConvertFile(directory, entry, entry.directory);
    FindNextEntry(entry);
  }
  if (SearchStatus() == kSearchPathNotFound) {
    ConsoleNewLine();
    ConsoleWrite("Directory not found!");
    ConsoleNewLine();
    ConsoleNewLine();
  }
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
  AnsiInterpreter({ReadInput, &Input}, entry.size);
  CloseStream(Input);
  TakeIoStatus();

  CreateForWriting(Output, outputs, base + ".ASC", Input.readers);
  if (TakeIoStatus() != 0) {
    WriteStatusWord(kWritingError);
    return;
  }
  WritePage({WriteOutput, &Output});
  CloseStream(Output);
  // A close that fails leaves the earlier file in place: not converted.
  WriteStatusWord(TakeIoStatus() == 0 ? kConverted : kWritingError);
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

std::string UpperCase(std::string_view text) { return UpperCaseName(text); }

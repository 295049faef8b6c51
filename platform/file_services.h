// File services: the command line, directory search and file streams.
//
// Failures are statuses, never exceptions. Each stream operation sets the
// run-wide IoStatus; the caller either takes it at once (TakeIoStatus, after
// opening, creating and closing) or leaves it to CheckIoStatus, which stops
// the run with a message on standard output and the status as exit code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// --- Start-up ---

// Reads the file creation mask once, for the outputs' permissions, and
// registers DiscardPendingOutput as a way out of the run (EndRun).
void StartFileServices();

// --- Command line ---

void SetCommandLine(int argc, char** argv);
int CommandParamCount();
// Argument n (from 1) exactly as the shell passed it; empty when missing.
std::string_view CommandParam(int n);

// --- Statuses ---

// The status for a failed system call's errno.
int IoStatusFromErrno(int error);

// The status of the last failed stream operation; resets it to 0.
int TakeIoStatus();

// Stops the run when a stream operation failed: "Runtime error NNN at
// SSSS:OOOO." and CR LF on standard output, the status as exit code.
void CheckIoStatus();

// --- Directory search ---

inline constexpr uint8_t kReadOnly = 0x01;
inline constexpr uint8_t kHidden = 0x02;
inline constexpr uint8_t kSystem = 0x04;
inline constexpr uint8_t kVolumeLabel = 0x08;
inline constexpr uint8_t kDirectory = 0x10;
inline constexpr uint8_t kArchive = 0x20;

inline constexpr int kSearchFound = 0;
inline constexpr int kSearchPathNotFound = 3;
inline constexpr int kSearchNoMoreEntries = 18;

struct FoundName {
  std::string name;      // upper-cased, as delivered
  std::string realName;  // as stored in the directory
  uint8_t attribute;
  int64_t size;
};

struct DirEntry {
  std::string name;    // upper-cased
  uint8_t attribute;   // kDirectory, kHidden, kReadOnly
  int64_t size;        // bytes
  std::vector<FoundName> found;  // the search's snapshot, in delivery order
  size_t next = 0;               // the snapshot entry to deliver next
};

// 0 after a search step found an entry, else 3 or 18 (or a failure status).
int SearchStatus();

// Reads the pattern's directory once and delivers its first entry that the
// pattern's last component matches, in byte order of the upper-cased names.
void FindFirstEntry(std::string_view pattern, uint8_t mask, DirEntry& entry);
void FindNextEntry(DirEntry& entry);

// --- Streams ---

inline constexpr int kStreamBufferSize = 4096;

struct TextStream {
  int fd = -1;
  bool writing = false;
  bool failed = false;    // a write failed; later writes are dropped
  std::string target;     // the output's name once complete
  std::string temporary;  // where the output is written until then
  int buffered = 0;
  unsigned char buffer[kStreamBufferSize];
};

void OpenForReading(TextStream& stream, std::string_view name);

// Reads up to `capacity` bytes; 0 at the physical end (or on a failure,
// which sets IoStatus).
int64_t ReadBytes(TextStream& stream, unsigned char* buffer, int64_t capacity);

// Opens a new temporary file beside `name`; CloseStream renames it over
// `name` (an existing file whose name equals it ignoring case) when complete.
void CreateForWriting(TextStream& stream, std::string_view name);

// Buffers the bytes; each full buffer goes to the file.
void WriteBytes(TextStream& stream, const unsigned char* bytes, int64_t count);

// Writes out the buffer and releases the file. An output is renamed into
// place only if every byte was written; otherwise it is removed.
void CloseStream(TextStream& stream);

// Removes the output under way, if any, leaving any earlier file as it was.
// Used on every way out of the run.
void DiscardPendingOutput();

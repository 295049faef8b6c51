// An output file: written to a temporary file in its directory and put in
// place over the target only when every byte was written, or left as it was
// when its bytes and mode would not change. Nothing outside its directory is
// created, replaced or removed, and no output gets a set-id, sticky or
// execute bit or more readers than its input.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/directories.h"
#include "platform/permissions.h"

inline constexpr int kStreamBufferSize = 4096;

// Where an output stands.
enum class OutputPhase {
  kClosed,     // nothing open
  kStandard,   // standard output: written through, never closed or renamed
  kComparing,  // an existing output that may stay: `fd` reads it, the bytes are compared
  kUnnamed,    // an unnamed temporary file (O_TMPFILE) is written; its name comes at the close
  kNamed,      // a named temporary file is written; it is renamed over the target at the close
  kFailed,     // a write or the temporary file failed: the close removes it and reports
};

// Which existing name an output replaces.
enum class NameMatch {
  kIgnoringCase,  // the name itself, else the first equal to it ignoring case
  kExact,         // only the name itself: a case twin is never replaced
};

struct OutputFile {
  OutputPhase phase = OutputPhase::kClosed;
  int fd = -1;                     // the temporary file, or the existing output while comparing
  Directory* directory = nullptr;  // where the output is made
  std::string target;              // the output's name there once complete
  bool targetExists = false;       // the name was taken when the output was created
  mode_t mode = 0;                 // the output's mode, as of the input's group
  mode_t otherGroupReaders = 0;    // the read bits it may have as of another group
  gid_t inputGroup = 0;
  std::string temporary;           // the named temporary file's name
  int64_t compared = 0;            // while comparing: bytes found equal so far
  int64_t existingSize = 0;
  FileStatus deferredStatus = FileStatus::kOk;  // the temporary file could not be made: the close's status
  int deferredReason = 0;                       // and its reason
  int buffered = 0;
  unsigned char buffer[kStreamBufferSize];
};

// Starts the output `name` (a name, not a path) in `directory`, from an
// input whose readers `input` describes. The existing name it replaces is
// chosen by `match`. An existing output the running user may not write
// fails with kAccessDenied (for root: one with no write bit at all), so does
// a directory, and so does, in a directory with the sticky bit, an entry
// that belongs neither to the running user nor to the input's owner. The
// output's mode: an own file with no other hard link keeps its read and
// write bits, else 0666 less the umask; never a set-id, sticky or execute
// bit, never a mode read through a link, and only the read bits that
// OutputReadBits grants for the group the file got. An existing own output
// whose mode is already the one it would get, with no other hard link, and
// whose bytes are those written, is left as it is. The run's first output
// in `directory` first removes the temporary files that killed runs left
// there (a regular file of the running user with one link, named by
// TemporaryName for a process that no longer runs; nothing else).
void CreateForWriting(OutputFile& output, Directory& directory, std::string_view name, const ReaderFacts& input,
                      NameMatch match = NameMatch::kIgnoringCase);

// Standard output; CloseStream writes out the buffer and leaves it open.
void OpenStandardOutput(OutputFile& output);

// Whether standard output is a terminal, where a page is read as text.
bool StandardOutputIsTerminal();

// Buffers the bytes; each full buffer goes to the file.
void WriteBytes(OutputFile& output, const unsigned char* bytes, int64_t count);

// Writes out the buffer and releases the file. An output is put in place
// only if every byte was written; otherwise it is removed. On one not open
// it only sets IoStatus to kFileNotOpen.
void CloseStream(OutputFile& output);

// Removes the output under way, if any, leaving any earlier file as it was.
// Used on every way out of the run.
void DiscardPendingOutput();

// File services: directories, directory search and file streams.
//
// Failures are statuses, never exceptions. Each stream operation sets the
// run-wide IoStatus; the caller either takes it at once (TakeIoStatus, after
// opening, creating and closing) or leaves it to CheckIoStatus, which stops
// the run with a message on standard output and the status as exit code.
//
// A name found on disk is a name, never a path: files are opened and created
// relative to an open Directory, by the name as found, and a "\" or ".." in
// it is part of that name. Nothing outside the directories a batch resolved
// (its search's, and the one named for outputs) is created, replaced or
// removed, and no output gets a set-id or sticky bit.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// --- Start-up ---

// Opens a closed standard input, output or error on /dev/null (so that no
// file of the batch takes its place), reads the file creation mask and who
// the running user is, and registers DiscardPendingOutput as a way out of
// the run (EndRun).
void StartFileServices();

// --- Statuses ---

// The status for a failed system call's errno.
int IoStatusFromErrno(int error);

// The status of the last failed stream operation; resets it to 0.
int TakeIoStatus();

// Stops the run when a stream operation failed: "Runtime error NNN at
// SSSS:OOOO." and CR LF on standard output, the status as exit code.
void CheckIoStatus();

// Sends the stop message to standard error instead, for a run whose
// standard output carries pages.
void SetStopMessageToStandardError(bool on);

// --- Directories ---

// An open directory: the one a search resolved, or one named for outputs.
// Its files are opened and created relative to it, so a directory renamed or
// swapped for a link after it was opened changes nothing. It must stay open
// while a stream opened or created in it is open.
struct Directory {
  int fd = -1;                     // open for reading, or O_PATH when it may not be listed
  bool listable = false;           // its names can be read
  bool unnamedTemporaries = true;  // O_TMPFILE has not been refused here
  // The names in it, for creating ONE.ASC over an existing one.asc: each
  // upper-cased name with the first name in byte order equal to it ignoring
  // case. Read once; read again when someone else changed the directory.
  bool listed = false;
  std::unordered_map<std::string, std::string> names;
  timespec changed{};              // the directory's change time when `names` was current
  timespec modified{};             // and its modification time
};

// Opens the directory `path` ("" for the current one). Each component is
// resolved in the one before it: the name as given when it exists, else the
// name upper-cased, else the first name in byte order equal to it ignoring
// case. "\" and "/" both separate. Returns 0, or the status of the failure
// (2 or 3 when it does not exist or is not a directory).
int OpenDirectory(Directory& directory, std::string_view path);
void CloseDirectory(Directory& directory);

// Whether `path`, resolved as OpenDirectory resolves it, is a directory (or
// a link to one).
bool IsDirectoryPath(std::string_view path);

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

// An entry of a search's directory.
struct FoundName {
  std::string name;       // upper-cased, for display and matching
  std::string realName;   // as found: the name to open it by in the search's directory
  uint8_t attribute = 0;  // kDirectory, kHidden, kReadOnly
  int64_t size = 0;       // bytes
};

// A search: the entry it delivered last, and what it delivers from.
struct DirEntry : FoundName {
  Directory directory;   // the directory the search resolved, open until the search ends
  std::vector<FoundName> found;  // the search's snapshot, in delivery order
  size_t next = 0;               // the snapshot entry to deliver next
};

// 0 after a search step found an entry, else 3 or 18 (or a failure status).
int SearchStatus();

// Opens the pattern's directory (as OpenDirectory does), reads it once and
// delivers its first entry that the pattern's last component matches, in
// byte order of the upper-cased names (equal ones in byte order of their
// names as found). A last component without wildcards is also found in a
// directory that may be searched but not listed. The pattern is taken as
// typed, before upper-casing.
void FindFirstEntry(std::string_view pattern, uint8_t mask, DirEntry& entry);
// The next entry; at the end (18) the search's directory is closed.
void FindNextEntry(DirEntry& entry);
// Ends a search before its last entry, closing its directory.
void EndSearch(DirEntry& entry);

// --- Streams ---

inline constexpr int kStreamBufferSize = 4096;

// Who may read a file, as far as it bounds the readers of an output made
// from it: its group and other read bits, and its group.
struct Readers {
  mode_t mode = 0;
  gid_t group = 0;
};

struct TextStream {
  int fd = -1;
  bool writing = false;
  bool failed = false;        // a write failed; later writes are dropped
  bool standard = false;      // standard input or output: never closed or renamed
  Readers readers;            // of the input once opened for reading; for an output, those it may have at most
  Directory* directory = nullptr;  // an output's directory
  std::string target;         // the output's name there once complete
  bool targetExists = false;  // the name was taken when the output was created
  mode_t mode = 0;            // the output's mode
  std::string temporary;      // the named temporary file, when O_TMPFILE is not available
  // An existing output that may stay: `fd` reads it, and the bytes written
  // are compared with it until one differs; only then is the temporary file
  // made (its first `compared` bytes copied from the existing one).
  bool comparing = false;
  int64_t compared = 0;       // bytes found equal so far
  int64_t existingSize = 0;
  int deferredStatus = 0;     // the temporary file could not be made: CloseStream's status
  int buffered = 0;
  unsigned char buffer[kStreamBufferSize];
};

// Opens the file `name` (a name, not a path) of `directory` for reading;
// anything but a regular file (a FIFO, a device, a dangling link) fails at
// once with 5 (2). A link is followed without opening what it names until
// it is known to be a regular file. The stream's readers are the file's;
// through a link, less the classes that some folder between the link's
// directory and the file does not let through.
void OpenForReading(TextStream& stream, const Directory& directory, std::string_view name);

// Reads up to `capacity` bytes; 0 at the physical end (or on a failure,
// which sets IoStatus).
int64_t ReadBytes(TextStream& stream, unsigned char* buffer, int64_t capacity);

// Up to `capacity` bytes from `offset`, without moving the stream's place
// (fewer at the physical end; 0 on a failure, which sets IoStatus).
int64_t ReadBytesAt(TextStream& stream, int64_t offset, unsigned char* buffer, int64_t capacity);

// A stream on standard input (for reading) or standard output (for writing).
// CloseStream writes out the buffer and leaves the descriptor open.
void OpenStandardInput(TextStream& stream);
void OpenStandardOutput(TextStream& stream);

// Starts the output `name` (a name, not a path) in `directory`, written to a
// temporary file that CloseStream puts in place over the existing file whose
// name equals `name` ignoring case (that exact name first), else under `name`.
// An existing output the running user may not write fails with 5 (for root: one
// with no write bit at all, the PC's read-only file), and so does a directory.
// The output's mode: a file of the running user keeps its read and write bits,
// else 0666 less the umask; never a set-id, sticky or execute bit, never a mode
// read through a link, and no group or other read bit that `limit` (the input's
// readers) does not grant, as of the group the file got: for another group than
// the input's, each read bit needs both of the input's; and where that group
// decides, group read comes without an access list. An existing output of the
// running user whose mode is already the one it would get, and whose bytes are
// those written, is left as it is: nothing written, nothing renamed.
void CreateForWriting(TextStream& stream, Directory& directory, std::string_view name, const Readers& limit);

// Buffers the bytes; each full buffer goes to the file.
void WriteBytes(TextStream& stream, const unsigned char* bytes, int64_t count);

// Writes out the buffer and releases the file. An output is put in place
// only if every byte was written; otherwise it is removed.
void CloseStream(TextStream& stream);

// Removes the output under way, if any, leaving any earlier file as it was.
// Used on every way out of the run.
void DiscardPendingOutput();

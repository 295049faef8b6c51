// Open directories: resolved once, then every entry in them is opened and
// created relative to them, by the name as found. A name found on disk is a
// name, never a path: a "\" or ".." in it is part of that name.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_status.h"
#include "platform/permissions.h"

// An open directory: the one a search resolved, or one named for outputs.
// Its files are opened and created relative to it, so a directory renamed or
// swapped for a link after it was opened changes nothing. It must stay open
// while a file opened or created in it is open.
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
  // Names a run of this program may have left in it, as of its last
  // reading (".ansipage-PID-XXXXXX"), and whether this run looked at them.
  std::vector<std::string> temporaryNames;
  bool leftoversRemoved = false;
  // The folders from "/" down to it, itself included, for the readers of
  // outputs made elsewhere from its files; gathered at the first such file.
  bool wayGathered = false;
  bool wayKnown = false;           // they could be told
  std::vector<FolderFacts> way;
};

// Whether a symbolic link in a path's last component is followed (one
// written with a separator after it always is).
enum class LastLink { kFollowed, kNotFollowed };

// Opens the directory `path` as the user typed it ("" for the current one).
// Each component is resolved in the one before it: the name as given when it
// exists, else the name upper-cased, else the first name in byte order equal
// to it ignoring case. "\" and "/" both separate. kFileNotFound or
// kPathNotFound when it does not exist or is not a directory.
FileStatus OpenDirectory(Directory& directory, std::string_view path, LastLink lastLink = LastLink::kFollowed);

// Opens the directory `path` as a name the shell handed over: "/" the only
// separator, every component byte for byte. A link in the last component is
// followed only when the path ends in "/".
FileStatus OpenNamedDirectory(Directory& directory, std::string_view path);

// Opens the entry `name` of `parent` as a directory, never through a link
// (kPathNotFound for a link or anything else but a directory). On failure
// errno says why.
FileStatus OpenSubdirectory(Directory& child, const Directory& parent, std::string_view name);

// The same, made first when `parent` holds no entry `name`, to mirror the
// input folder that `input` describes (FolderReaders): with the mode
// MirrorFolderMode gives for the group it got, so never more listable than
// that folder. A link or a file in the way is never followed or replaced,
// and an existing folder is used as it is.
FileStatus OpenOrMakeSubdirectory(Directory& child, Directory& parent, std::string_view name,
                                  const ReaderFacts& input);

// Lets go of the folders on the way to `directory` that were gathered for
// its files' readers (they are gathered again should another file need
// them), so that a tree of open folders holds only each one's own.
void ForgetWay(Directory& directory);

void CloseDirectory(Directory& directory);

// Whether `name` is an entry's name and not a path: not empty, and no "/" in
// it (a "\" is a byte of the name like any other).
bool IsEntryName(std::string_view name);

// Whether `path`, resolved as OpenDirectory resolves it, is a directory (or,
// as `lastLink` says, a link to one).
bool IsDirectoryPath(std::string_view path, LastLink lastLink = LastLink::kFollowed);

// Whether `path`, read as OpenNamedDirectory reads it, is a directory that
// it opens (through a link in its last component only when it ends in "/").
bool IsNamedDirectoryPath(std::string_view path);

// Reads the names of `directory` (which must be listable), "." and ".."
// included, calling `visit` with each; the names kept for creating are
// those read. False, with errno, when it could not be read to its end.
bool ListNames(Directory& directory, const std::function<void(std::string_view)>& visit);

// The existing name in `directory` that a new file `name` replaces when
// `name` itself is not taken: the first in byte order equal to it ignoring
// case, if any. Reads the names again if someone else changed the directory.
std::optional<std::string> NameIgnoringCase(Directory& directory, std::string_view name);

// The names in `directory` that a run of this program may have left
// (".ansipage-PID-XXXXXX"), as of its last reading; read now if it was
// never read (nothing when it may not be listed).
const std::vector<std::string>& TemporaryNamesIn(Directory& directory);

// Whether `directory` holds no name equal to `name` ignoring case, as its
// names brought up to date tell (false when they cannot be read). The look
// at the directory that tells whether they are current is left in
// `folder` (st_mode 0 when none was taken), for the caller to use too.
bool NameFree(Directory& directory, std::string_view name, struct stat& folder);

// This program put `name` into `directory`: the names know it without
// reading the directory again.
void NoteOwnChange(Directory& directory, std::string_view name);

// Opens the entry `name` of the open directory `directory` for reading when
// it is a regular file, looking at it first: a FIFO or a device is never
// opened (a device may act on being opened, a FIFO would release a writer).
// With `followLink` a symbolic link is followed to a regular file; without,
// a link is refused. -1 with errno on failure (EACCES for the wrong kind of
// file); `info` describes the file opened. With `lookedAt`, the descriptor
// the entry was looked at through is left open there (-1 when there is
// none), for the caller to close with the file (CloseBoth), which saves a
// system call a file.
int OpenRegularEntry(int directory, const std::string& name, bool followLink, struct stat& info,
                     int* lookedAt = nullptr);

// Closes `first` and `second` (-1 for none), descriptors only read from or
// looked at, in one system call where they are neighbours. Returns close's
// result for `first` when it is closed alone; close_range reports no failure
// of either, and a descriptor only read from has none that matters.
int CloseBoth(int first, int second);

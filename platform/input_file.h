// An input file: opened by its name in an open directory, only once known
// to be a regular file, and read in blocks or at any offset. Opening it
// also gathers what bounds the readers of an output made from it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/directories.h"
#include "platform/permissions.h"

struct InputFile {
  int fd = -1;
  int lookedAt = -1;      // the descriptor it was looked at through (O_PATH), closed with it
  bool standard = false;  // standard input: never closed
  ReaderFacts readers;    // once opened by name
};

// Opens the file `name` (a name, not a path) of `directory` for reading;
// anything but a regular file (a FIFO, a device, a dangling link) fails at
// once with kAccessDenied (kFileNotFound) and is never opened. A link is
// followed without opening what it names until it is known to be a regular
// file. `beside` says whether the output will be made in `directory`: when
// not, or through a link, the folders on the way to the real file are
// gathered for its readers (those of `directory` once, for all its files).
void OpenForReading(InputFile& input, Directory& directory, std::string_view name, bool beside);

// Sets `facts` to what bounds the readers of a folder made elsewhere to
// mirror the input folder `folder` (for MirrorFolderMode): its own mode,
// owner, group and access list, and the folders from "/" down to it, itself
// included, gathered as for its files (once, until ForgetWay). An input
// folder that cannot be looked at counts as private. `facts` keeps its
// room from one folder to the next.
void FolderReaders(Directory& folder, ReaderFacts& facts);

// Gathers the folders on the way to `child`, a folder opened in `parent` by
// the name `name`, from those gathered for `parent`, which it takes over
// (the parent's are then gathered again should they be needed): the
// parent's way and the child's own facts, while `child` is still that entry
// of `parent` (else they cannot be told). Nothing when the parent's are not
// gathered, so that the child's are gathered from "/" at need. A chain of
// folders thus costs one look each, not one per folder above it.
void ExtendWay(Directory& child, Directory& parent, std::string_view name);

// Standard input; CloseStream leaves it open.
void OpenStandardInput(InputFile& input);

// Reads up to `capacity` bytes; 0 at the physical end (or on a failure,
// which sets IoStatus).
int64_t ReadBytes(InputFile& input, unsigned char* buffer, int64_t capacity);

// Up to `capacity` bytes from `offset`, without moving the file's place
// (fewer at the physical end; 0 on a failure, which sets IoStatus).
int64_t ReadBytesAt(InputFile& input, int64_t offset, unsigned char* buffer, int64_t capacity);

// Releases the file; on one not open only sets IoStatus to kFileNotOpen.
void CloseStream(InputFile& input);

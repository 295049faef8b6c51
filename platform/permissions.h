// Who may read an output and which existing files it may replace: pure
// functions of plain facts, which the file layer gathers and applies.
//
// An output is never readable by a user who could not read its input. Its
// readers are bounded by the input's mode; by its access list (an input
// with any extended entry counts as readable by its owner alone); and, when
// the input is reached through a link or the output does not stand beside
// it, by every folder on the way to the input's real file (a folder with an
// extended access list counts as private). A folder made to mirror an input
// folder elsewhere is bounded by the same rule, the input folder standing
// for the input.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

#include "platform/running_user.h"

// A folder on the way to an input's real file.
struct FolderFacts {
  mode_t mode = 0;          // permission bits
  gid_t group = 0;
  bool accessList = false;  // an extended access list
};

// What bounds the readers of an output made from one input.
struct ReaderFacts {
  mode_t inputMode = 0;              // permission bits of the input's real file
  uid_t inputOwner = 0;              // of the real file
  gid_t inputGroup = 0;
  bool inputAccessList = false;      // an extended access list
  uid_t entryOwner = 0;              // of the entry as found (the link, through a link)
  bool throughLink = false;          // the entry is a symbolic link to the real file
  bool beside = true;                // the output is made in the entry's own directory
  bool foldersKnown = false;         // `folders` could be gathered
  std::vector<FolderFacts> folders;  // from "/" down to the one holding the real file
};

// Whether an input of `mode` may have readers that its access list takes
// away: only when its group or others may read it. Where not, the list can
// change no output's readers and need not be read.
bool AccessListMayMatter(mode_t mode);

// The same for a folder on the way to the input: only when its group or
// others may search it.
bool FolderAccessListMayMatter(mode_t mode);

// A group that is not the input's: the output's group before it is known.
inline constexpr gid_t kAnotherGroup = static_cast<gid_t>(-1);

// Of the read bits S_IRGRP and S_IROTH, those an output of the group
// `outputGroup` may have. Of another group than the input's, the output's
// others include the input's group, and its group may hold users of either
// class of the input: then each read bit needs both of the input's. A folder
// lets the other class through when every search bit is set, and the
// input's group when the owner and group search bits are and the folder is
// of that group or lets others through; who owns a folder is not looked at,
// which can only take readers away.
mode_t OutputReadBits(const ReaderFacts& facts, gid_t outputGroup);

// Whether the output's group decides its read bits (unless the input's
// group and others may both read it, the answer depends on it).
bool OutputGroupMatters(const ReaderFacts& facts);

// The mode of a folder made to mirror the input folder `folder` under
// another folder, when its group is `mirrorGroup`: 0777 less `umask`, less
// the read and search bits of each class whose read bit OutputReadBits takes
// from an output of that folder. `folder` holds the input folder's own
// mode, group and access list as the input's, and the folders from "/" down
// to it, itself included, as the way (not beside). So a folder that others
// may not list (0700, 0711) gives a mirror they may not list either.
mode_t MirrorFolderMode(const ReaderFacts& folder, gid_t mirrorGroup, mode_t umask);

// Whether `user` may write the existing file `file`. Root may write any file
// but one with no write bit at all: the PC's read-only file, which cannot be
// created over.
bool MayWrite(const struct stat& file, const RunningUser& user);

// Whether, in a directory with the sticky bit, the entry `existing` at an
// output's name may be replaced: only one of the running user's, or of the
// owner of the input (the entry found and, through a link, its real file),
// so that one user's file never lets the program replace another's.
bool StickyAllowsReplacing(const struct stat& existing, const RunningUser& user, const ReaderFacts& input);

// The permission bits of a new output before its readers are bounded: an
// existing regular file of the running user with no other hard link keeps
// its read and write bits, anything else (nothing, a link, a file of
// another or with more names) gives 0666 less the umask.
mode_t OutputModeOver(const struct stat* existing, const RunningUser& user);

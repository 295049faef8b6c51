#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/access_lists.h"
#include "platform/run.h"
#include "platform/running_user.h"
#include "platform/temporary_names.h"

namespace {

// --- Module state ---
struct OutputState {
  OutputFile* pending = nullptr;  // output being written, if any
};
OutputState State;

// `mode` without the read bits of group and others that `readers` lacks.
mode_t Bounded(mode_t mode, mode_t readers) { return mode & ~((S_IRGRP | S_IROTH) & ~readers); }

// Records a create's or close's failure with errno `error`.
void Fail(int error) { SetIoStatus(IoStatusFromErrno(error), FailedOperation::kOther, error); }

// A new file with a free temporary name in `directory`, for writing.
int CreateNamedTemporary(int directory, mode_t mode, std::string& name) {
  for (int attempt = 0; attempt < 100; attempt++) {
    name = TemporaryName();
    int fd = openat(directory, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the unnamed output its name: the target when that was free, else a
// temporary name renamed over the target. False with errno on failure.
bool LinkUnnamed(const OutputFile& output) {
  const int directory = output.directory->fd;
  char proc[32];
  ProcPathOf(output.fd, proc);
  if (!output.targetExists) {
    // A name that appeared while the page was written is not replaced.
    return linkat(AT_FDCWD, proc, directory, output.target.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
  std::string name;
  for (int attempt = 0;; attempt++) {
    name = TemporaryName();
    if (linkat(AT_FDCWD, proc, directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno != EEXIST || attempt == 100) return false;
  }
  if (renameat(directory, name.c_str(), directory, output.target.c_str()) == 0) return true;
  int error = errno;
  unlinkat(directory, name.c_str(), 0);
  errno = error;
  return false;
}

// Puts the named temporary file in place: over its target when that was
// taken when the output was created, else only while the name is still free
// (as LinkUnnamed does; a file system that cannot tell replaces). False
// with errno on failure.
bool PlaceNamed(const OutputFile& output) {
  const int directory = output.directory->fd;
  const char* from = output.temporary.c_str();
  const char* to = output.target.c_str();
  if (!output.targetExists) {
    if (renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  }
  return renameat(directory, from, directory, to) == 0;
}

// Opens the output's temporary file as its `fd`, in the unnamed or named
// phase. False with errno on failure. Where the output's group decides its
// read bits, the file is made with those of another group: its group is
// known only once it exists (a set-group-id directory gives its own, and may
// have become one since it was opened). The bits of the input's group are
// then given when that is the file's, group read only after any access list
// the directory handed down is removed, as its users would read with the
// group.
bool OpenTemporary(OutputFile& output) {
  Directory& directory = *output.directory;
  const RunningUser& user = TheRunningUser();
  int fd = -1;
  output.temporary.clear();
  const mode_t made = Bounded(output.mode, output.otherGroupReaders);
  bool unnamed = directory.unnamedTemporaries && user.procFds;
  if (unnamed) {
    fd = openat(directory.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, made);
    // File systems without it say so in one of these ways.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      directory.unnamedTemporaries = false;
      unnamed = false;
    }
  }
  if (!unnamed) fd = CreateNamedTemporary(directory.fd, made, output.temporary);
  if (fd < 0) return false;
  mode_t mode = made;
  struct stat info;
  if (made != output.mode && fstat(fd, &info) == 0 && info.st_gid == output.inputGroup &&
      (!(output.mode & S_IRGRP) || RemoveAccessList(fd))) {
    mode = output.mode;
  }
  // The umask took bits away, or read bits are added: give them. Should
  // that fail, the file has fewer bits than it should: safe, and no reason
  // to fail the write.
  if (mode != made || (made & user.umask) != 0) (void)fchmod(fd, mode);
  output.fd = fd;
  output.phase = unnamed ? OutputPhase::kUnnamed : OutputPhase::kNamed;
  return true;
}

// Writes `count` bytes to the output's file. A failure fails the output and
// sets IoStatus (a write that takes nothing: the disk is full); later bytes
// are dropped.
void WriteOut(OutputFile& output, const unsigned char* bytes, int64_t count) {
  for (int64_t done = 0; done < count && output.phase != OutputPhase::kFailed;) {
    ssize_t wrote = write(output.fd, bytes + done, static_cast<size_t>(count - done));
    if (wrote > 0) {
      done += wrote;
    } else if (wrote < 0 && errno == EINTR) {
      ActOnSignals();
    } else {
      output.phase = OutputPhase::kFailed;
      const int error = wrote == 0 ? ENOSPC : errno;
      SetIoStatus(IoStatusFromErrno(error), FailedOperation::kWrite, error);
    }
  }
}

// Whether the buffered bytes are those of the existing output at the place
// the comparison has reached.
bool SameAsExisting(const OutputFile& output) {
  unsigned char existing[kStreamBufferSize];
  int64_t got = 0;
  while (got < output.buffered) {
    ssize_t n = pread(output.fd, existing + got, static_cast<size_t>(output.buffered - got), output.compared + got);
    if (n > 0) {
      got += n;
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return std::memcmp(existing, output.buffer, static_cast<size_t>(output.buffered)) == 0;
}

// The new bytes differ from the existing output's: the temporary file is
// made after all, beginning with the bytes found equal. Should it not be
// made, or should the existing file have ended before those bytes (it
// changed since it was compared), the output fails at its close ("Writing
// Error!", the existing file as it was) rather than stopping the run: it is
// a failed create. A failed read or write stops the run, as in Flush.
void Diverge(OutputFile& output) {
  const int existing = output.fd;
  if (!OpenTemporary(output)) {
    output.phase = OutputPhase::kFailed;
    output.deferredStatus = IoStatusFromErrno(errno);
    output.deferredReason = errno;
    return;  // `fd` stays the existing output, for CloseStream to close
  }
  unsigned char copy[kStreamBufferSize];
  for (int64_t at = 0; at < output.compared && output.phase != OutputPhase::kFailed;) {
    ssize_t got = pread(existing, copy, static_cast<size_t>(std::min<int64_t>(sizeof copy, output.compared - at)), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      output.phase = OutputPhase::kFailed;
      if (got < 0) {
        SetIoStatus(IoStatusFromErrno(errno), FailedOperation::kWrite, errno);
      } else {
        output.deferredStatus = FileStatus::kAccessDenied;
        output.deferredReason = EACCES;
      }
      break;
    }
    WriteOut(output, copy, got);
    at += got;
  }
  close(existing);
}

// Writes out the output's buffer (or compares it with the existing output).
void Flush(OutputFile& output) {
  if (output.phase == OutputPhase::kComparing && output.buffered > 0) {
    if (SameAsExisting(output)) {
      output.compared += output.buffered;
      output.buffered = 0;
      return;
    }
    Diverge(output);
  }
  WriteOut(output, output.buffer, output.buffered);
  output.buffered = 0;
}

// Leaves `output` closed and no longer the output under way.
void Forget(OutputFile& output) {
  output.phase = OutputPhase::kClosed;
  output.fd = -1;
  output.buffered = 0;
  output.deferredStatus = FileStatus::kOk;
  output.temporary.clear();
  if (State.pending == &output) State.pending = nullptr;
}

// Removes, once per directory and run, the temporary files that runs killed
// while replacing an output left in `directory`: each name of the form
// TemporaryName gives whose process no longer runs, when it is a regular
// file of the running user with no other name. Anything else of such a name
// (another's file, a second name of a file, a link, a folder, a name of a
// run still going) is left as it is.
void RemoveLeftovers(Directory& directory) {
  directory.leftoversRemoved = true;
  const uid_t user = TheRunningUser().user;
  for (const std::string& name : TemporaryNamesIn(directory)) {
    const pid_t process = TemporaryNameProcess(name);
    struct stat info;
    if (fstatat(directory.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != user || info.st_nlink != 1) {
      continue;
    }
    // A process that runs, as far as this run can tell (one of another user
    // refuses the signal), keeps its names.
    if (kill(process, 0) == 0 || errno != ESRCH) continue;
    unlinkat(directory.fd, name.c_str(), 0);
  }
}

// Starts comparing with the existing output `target` when it may stay: the
// running user's own, with no other hard link, already of the mode it would
// get. One its group may read, where its group decides that, has no access
// list: its users would read with the group.
bool StartComparing(OutputFile& output, const struct stat& existing, const ReaderFacts& input) {
  if (!S_ISREG(existing.st_mode) || existing.st_uid != TheRunningUser().user || existing.st_nlink != 1) return false;
  const mode_t readers = OutputReadBits(input, existing.st_gid);
  if ((existing.st_mode & 07777) != Bounded(existing.st_mode & 0666, readers)) return false;
  struct stat opened;
  int fd = OpenRegularEntry(output.directory->fd, output.target, false, opened);
  const bool listMatters = (existing.st_mode & S_IRGRP) && OutputGroupMatters(input);
  if (fd >= 0 && opened.st_ino == existing.st_ino && opened.st_dev == existing.st_dev && opened.st_nlink == 1 &&
      !(listMatters && HasExtendedAccessList(fd))) {
    output.fd = fd;
    output.phase = OutputPhase::kComparing;
    output.compared = 0;
    output.existingSize = opened.st_size;
    return true;
  }
  if (fd >= 0) close(fd);
  return false;
}

}  // namespace

void CreateForWriting(OutputFile& output, Directory& directory, std::string_view name, const ReaderFacts& input,
                      NameMatch match) {
  const RunningUser& user = TheRunningUser();
  if (!IsEntryName(name)) {
    Fail(ENOENT);
    return;
  }
  if (!directory.leftoversRemoved) RemoveLeftovers(directory);
  std::string target(name);
  struct stat existing;
  // The folder's names, current, tell a free name without a look at it; the
  // look that tells they are current serves the sticky test below.
  struct stat folder{};
  bool exists = false;
  const bool free = match == NameMatch::kIgnoringCase && NameFree(directory, name, folder);
  if (!free) exists = fstatat(directory.fd, target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (!free && !exists && errno != ENOENT) {
    Fail(errno);
    return;
  }
  if (!free && !exists && match == NameMatch::kIgnoringCase) {
    std::optional<std::string> other = NameIgnoringCase(directory, name);
    if (other && fstatat(directory.fd, other->c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
      target = *other;
      exists = true;
    }
  }
  if (exists) {
    if (S_ISDIR(existing.st_mode)) {
      Fail(EISDIR);
      return;
    }
    // A link at the name is replaced; its target is never looked at.
    if (!S_ISLNK(existing.st_mode) && !MayWrite(existing, user)) {
      Fail(EACCES);
      return;
    }
    if ((folder.st_mode == 0 && fstat(directory.fd, &folder) != 0) || ((folder.st_mode & S_ISVTX) && !StickyAllowsReplacing(existing, user, input))) {
      Fail(EACCES);
      return;
    }
  }
  output.directory = &directory;
  output.target = target;
  output.targetExists = exists;
  output.inputGroup = input.inputGroup;
  // The read bits as the input's group would have them; whether the file
  // gets that group is known once it exists (OpenTemporary).
  output.mode = Bounded(OutputModeOver(exists ? &existing : nullptr, user), OutputReadBits(input, input.inputGroup));
  output.otherGroupReaders = OutputGroupMatters(input) ? OutputReadBits(input, kAnotherGroup) : S_IRGRP | S_IROTH;
  output.deferredStatus = FileStatus::kOk;
  output.buffered = 0;
  if (!(exists && StartComparing(output, existing, input)) && !OpenTemporary(output)) {
    Fail(errno);
    return;
  }
  State.pending = &output;
}

void OpenStandardOutput(OutputFile& output) {
  output.phase = OutputPhase::kStandard;
  output.fd = STDOUT_FILENO;
  output.target.clear();
  output.temporary.clear();
  output.buffered = 0;
}

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void WriteBytes(OutputFile& output, const unsigned char* bytes, int64_t count) {
  while (count > 0 && output.phase != OutputPhase::kFailed) {
    int64_t room = kStreamBufferSize - output.buffered;
    int64_t take = std::min(room, count);
    std::memcpy(output.buffer + output.buffered, bytes, static_cast<size_t>(take));
    output.buffered += static_cast<int>(take);
    bytes += take;
    count -= take;
    if (output.buffered == kStreamBufferSize) Flush(output);
  }
}

void CloseStream(OutputFile& output) {
  switch (output.phase) {
    case OutputPhase::kClosed:
      SetIoStatus(FileStatus::kFileNotOpen, FailedOperation::kOther);
      return;
    case OutputPhase::kStandard:
      Flush(output);
      Forget(output);
      return;
    case OutputPhase::kComparing:
      Flush(output);
      if (output.phase == OutputPhase::kComparing && output.compared == output.existingSize) {
        // Unchanged: nothing written, nothing renamed.
        close(output.fd);
        Forget(output);
        return;
      }
      if (output.phase == OutputPhase::kComparing) Diverge(output);  // the new output is shorter
      break;
    default:
      Flush(output);
      break;
  }
  const int directory = output.directory->fd;
  bool placed = false;
  if (output.phase == OutputPhase::kUnnamed) {
    // Unnamed: it gets its name while still open.
    placed = LinkUnnamed(output);
    if (!placed) Fail(errno);
  }
  int closed = close(output.fd);
  int closeError = errno;
  if (output.phase == OutputPhase::kNamed) {
    if (closed != 0) {
      Fail(closeError);
    } else if (PlaceNamed(output)) {
      placed = true;
    } else {
      Fail(errno);
    }
  } else if (closed != 0 && placed) {
    Fail(closeError);  // in place, but not known to be complete
  }
  if (output.deferredStatus != FileStatus::kOk) {
    SetIoStatus(output.deferredStatus, FailedOperation::kOther, output.deferredReason);
  }
  if (!placed && !output.temporary.empty()) unlinkat(directory, output.temporary.c_str(), 0);
  if (placed) NoteOwnChange(*output.directory, output.target);
  Forget(output);
}

void DiscardPendingOutput() {
  OutputFile* output = State.pending;
  if (output == nullptr) return;
  close(output->fd);
  if (!output->temporary.empty()) unlinkat(output->directory->fd, output->temporary.c_str(), 0);
  Forget(*output);
}

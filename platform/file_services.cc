#include "platform/file_services.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/listing.h"
#include "platform/run.h"

namespace {

// --- Module state, set once per run ---
struct FileServicesState {
  int ioStatus = 0;              // status of the last failed stream operation
  const char* ioLocation = "";   // fixed code of the operation that failed
  TextStream* pendingOutput = nullptr;  // output being written, if any
  mode_t umask = 022;            // the file creation mask, read at start-up
  int stopMessageFd = STDOUT_FILENO;  // where CheckIoStatus reports
  bool userKnown = false;        // the fields below are set (StartFileServices, or at first use)
  uid_t user = 0;                // the effective user
  std::vector<gid_t> groups;     // the effective group and the supplementary ones
  bool procFds = false;          // /proc/self/fd reopens and links open files
  uint64_t nameSeed = 0;         // for temporary names
};
FileServicesState State;

// Fixed codes of the operations whose failure stops the run.
constexpr const char* kReadLocation = "0001:01A4";
constexpr const char* kWriteLocation = "0001:02C8";
constexpr const char* kOtherLocation = "0001:0000";

constexpr std::string_view kTemporaryPrefix = ".ansipage-";

void SetIoStatus(int status, const char* location) {
  State.ioStatus = status;
  State.ioLocation = location;
}

void KnowRunningUser() {
  if (State.userKnown) return;
  State.user = geteuid();
  State.groups.assign(1, getegid());
  int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> more(static_cast<size_t>(count));
    count = getgroups(count, more.data());
    if (count > 0) State.groups.insert(State.groups.end(), more.begin(), more.begin() + count);
  }
  State.procFds = faccessat(AT_FDCWD, "/proc/self/fd", X_OK, 0) == 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  State.nameSeed = (static_cast<uint64_t>(now.tv_nsec) << 20) ^ static_cast<uint64_t>(now.tv_sec) ^
                   (static_cast<uint64_t>(getpid()) << 40) ^ 0x9E3779B97F4A7C15u;
  State.userKnown = true;
}

// ".ansipage-" and six letters or digits, different at each call.
std::string TemporaryName() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name(kTemporaryPrefix);
  uint64_t x = State.nameSeed;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  State.nameSeed = x;
  for (int i = 0; i < 6; i++, x /= 62) name += kLetters[x % 62];
  return name;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether the running user may write the existing file `info` describes.
// Root may write any file but one with no write bit at all: the PC's
// read-only file, which cannot be created over.
bool MayWrite(const struct stat& info) {
  if (State.user == 0) return (info.st_mode & 0222) != 0;
  if (info.st_uid == State.user) return (info.st_mode & S_IWUSR) != 0;
  if (std::find(State.groups.begin(), State.groups.end(), info.st_gid) != State.groups.end()) {
    return (info.st_mode & S_IWGRP) != 0;
  }
  return (info.st_mode & S_IWOTH) != 0;
}

// `mode` less the read bits that would let more users read the output than
// `limit` lets read the input, the output's group being the input's or not
// (`sameGroup`). Of another group, the output's others include the input's
// group, and its group may hold users of either class of the input: then
// each read bit needs both of the input's.
mode_t LimitReaders(mode_t mode, const Readers& limit, bool sameGroup) {
  const bool groupReads = (limit.mode & S_IRGRP) != 0;
  const bool othersRead = (limit.mode & S_IROTH) != 0;
  if (!(othersRead && (sameGroup || groupReads))) mode &= ~S_IROTH;
  if (!(groupReads && (sameGroup || othersRead))) mode &= ~S_IRGRP;
  return mode;
}

// Whether the output's group decides its read bits: unless both the input's
// group and others may read the input.
bool GroupMatters(const Readers& limit) { return (limit.mode & (S_IRGRP | S_IROTH)) != (S_IRGRP | S_IROTH); }

// The path the open file `fd` has, as the system gives it; "" when it has
// none (a file removed since, or no /proc).
std::string PathOf(int fd) {
  char path[4096];
  ssize_t length = readlink(ProcPath(fd).c_str(), path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) == sizeof path || path[0] != '/') return {};
  return std::string(path, static_cast<size_t>(length));
}

// The names of the folders of an absolute `path`, its last name excluded.
std::vector<std::string> FoldersOf(const std::string& path) {
  std::vector<std::string> folders;
  for (size_t at = 1, end; (end = path.find('/', at)) != std::string::npos; at = end + 1) {
    folders.push_back(path.substr(at, end - at));
  }
  return folders;
}

// Of the read bits S_IRGRP and S_IROTH, those whose users may reach the file
// `file` (an open descriptor) the way a link in `directory` leads them: a user
// who may open the link passes every folder down to `directory`, but must also
// be let through each folder on the way to the file below the deepest one
// the two paths share. Group read is for the members of `group`. The file's
// folders are opened one by one and the last holds the very file, so a folder
// renamed meanwhile gives none of the two. Each class must be let through
// by the owner, group and other search bits alike: who owns a folder or is
// in its group is not looked at, which can only take readers away.
mode_t ReachedBy(int directory, int file, gid_t group) {
  const std::string from = PathOf(directory);
  const std::string to = PathOf(file);
  struct stat target;
  if (from.empty() || to.empty() || fstat(file, &target) != 0) return 0;
  const std::vector<std::string> shared = FoldersOf(from + "/");
  const std::vector<std::string> folders = FoldersOf(to);
  size_t common = 0;
  while (common < shared.size() && common < folders.size() && shared[common] == folders[common]) common++;
  mode_t reached = S_IRGRP | S_IROTH;
  int at = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (size_t i = 0; i < folders.size() && at >= 0 && reached != 0; i++) {
    int next = openat(at, folders[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(at);
    at = next;
    struct stat info;
    if (at < 0 || i < common) continue;
    if (fstat(at, &info) != 0) {
      reached = 0;
    } else {
      if ((info.st_mode & 0111) != 0111) reached &= ~S_IROTH;
      if ((info.st_mode & 0110) != 0110 || (info.st_gid != group && !(info.st_mode & S_IXOTH))) reached &= ~S_IRGRP;
    }
  }
  struct stat found;
  bool same = at >= 0 && fstatat(at, to.substr(to.rfind('/') + 1).c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
              found.st_dev == target.st_dev && found.st_ino == target.st_ino;
  if (at >= 0) close(at);
  return same ? reached : 0;
}

// Follows the link `name` in `directory` to a regular file and opens that
// for reading, never opening anything else (a device may act on being
// opened). -1 with errno on failure. `readers` are the file's, less those
// who could not reach it through the link (ReachedBy).
int OpenThroughLink(int directory, const char* name, Readers& readers) {
  int path = openat(directory, name, O_PATH | O_CLOEXEC);
  if (path < 0) return -1;
  struct stat info;
  int fd = -1;
  if (fstat(path, &info) != 0 || !S_ISREG(info.st_mode) || !State.procFds) {
    errno = EACCES;
  } else {
    fd = open(ProcPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  int error = errno;
  if (fd >= 0) {
    readers = {static_cast<mode_t>(info.st_mode & (S_IRGRP | S_IROTH) & ReachedBy(directory, path, info.st_gid)),
               info.st_gid};
  }
  close(path);
  errno = error;
  return fd;
}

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
bool LinkUnnamed(TextStream& stream) {
  const int directory = stream.directory->fd;
  const std::string proc = ProcPath(stream.fd);
  if (!stream.targetExists) {
    // A name that appeared while the page was written is not replaced.
    return linkat(AT_FDCWD, proc.c_str(), directory, stream.target.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
  std::string name;
  for (int attempt = 0;; attempt++) {
    name = TemporaryName();
    if (linkat(AT_FDCWD, proc.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno != EEXIST || attempt == 100) return false;
  }
  if (renameat(directory, name.c_str(), directory, stream.target.c_str()) == 0) return true;
  int error = errno;
  unlinkat(directory, name.c_str(), 0);
  errno = error;
  return false;
}

constexpr const char* kAccessList = "system.posix_acl_access";

// Whether the file `fd` has an access list beyond its mode (or may have:
// only a file system that holds none says there is none).
bool HasAccessList(int fd) {
  return fgetxattr(fd, kAccessList, nullptr, 0) >= 0 || (errno != ENODATA && errno != ENOTSUP);
}

// Removes the access list of the file `fd`; whether it has none now.
bool RemoveAccessList(int fd) {
  return fremovexattr(fd, kAccessList) == 0 || errno == ENODATA || errno == ENOTSUP;
}

// Puts the named temporary file of `stream` in place: over its target when
// that was taken when the output was created, else only while the name is
// still free (as LinkUnnamed does; a file system that cannot tell replaces).
// False with errno on failure.
bool PlaceNamed(const TextStream& stream) {
  const int directory = stream.directory->fd;
  const char* from = stream.temporary.c_str();
  const char* to = stream.target.c_str();
  if (!stream.targetExists) {
    if (renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  }
  return renameat(directory, from, directory, to) == 0;
}

// Opens the temporary file of the output `stream` describes (directory,
// mode as of the input's group, the input's readers) as its `fd`. False with
// errno on failure. Where the output's group decides its read bits, the
// file is made with those of another group: its group is known only once it
// exists (a set-group-id directory gives its own, and may have become one
// since it was opened). The bits of the input's group are then given when
// that is the file's, group read only after any access list the directory
// handed down is removed, as its users would read with the group.
bool OpenTemporary(TextStream& stream) {
  Directory& directory = *stream.directory;
  int fd = -1;
  stream.temporary.clear();
  const mode_t made = GroupMatters(stream.readers) ? LimitReaders(stream.mode, stream.readers, false) : stream.mode;
  bool unnamed = directory.unnamedTemporaries && State.procFds;
  if (unnamed) {
    fd = openat(directory.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, made);
    // File systems without it say so in one of these ways.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      directory.unnamedTemporaries = false;
      unnamed = false;
    }
  }
  if (!unnamed) fd = CreateNamedTemporary(directory.fd, made, stream.temporary);
  if (fd < 0) return false;
  mode_t mode = made;
  struct stat info;
  if (made != stream.mode && fstat(fd, &info) == 0 && info.st_gid == stream.readers.group &&
      (!(stream.mode & S_IRGRP) || RemoveAccessList(fd))) {
    mode = stream.mode;
  }
  // The umask took bits away, or read bits are added: give them. Should
  // that fail, the file has fewer bits than it should: safe, and no reason
  // to fail the write.
  if (mode != made || (made & State.umask) != 0) (void)fchmod(fd, mode);
  stream.fd = fd;
  return true;
}

// Writes `count` bytes to the stream's file. A failure marks the stream
// failed and sets IoStatus (a write that takes nothing: the disk is full);
// later bytes are dropped.
void WriteOut(TextStream& stream, const unsigned char* bytes, int64_t count) {
  for (int64_t done = 0; done < count && !stream.failed;) {
    ssize_t wrote = write(stream.fd, bytes + done, static_cast<size_t>(count - done));
    if (wrote > 0) {
      done += wrote;
    } else if (wrote < 0 && errno == EINTR) {
      ActOnSignals();
    } else {
      stream.failed = true;
      SetIoStatus(wrote == 0 ? 101 : IoStatusFromErrno(errno), kWriteLocation);
    }
  }
}

// Whether the buffered bytes are those of the existing output at the place
// the comparison has reached.
bool SameAsExisting(TextStream& stream) {
  unsigned char existing[kStreamBufferSize];
  int64_t got = 0;
  while (got < stream.buffered) {
    ssize_t n = pread(stream.fd, existing + got, static_cast<size_t>(stream.buffered - got), stream.compared + got);
    if (n > 0) {
      got += n;
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return std::memcmp(existing, stream.buffer, static_cast<size_t>(stream.buffered)) == 0;
}

// The new bytes differ from the existing output's: the temporary file is
// made after all, beginning with the bytes found equal. Should it not be
// made, or should the existing file have ended before those bytes (it
// changed since it was compared), the output fails at its close ("Writing
// Error!", the existing file as it was) rather than stopping the run: it is
// a failed create. A failed read or write stops the run, as in Flush.
void Diverge(TextStream& stream) {
  const int existing = stream.fd;
  stream.comparing = false;
  if (!OpenTemporary(stream)) {
    stream.failed = true;
    stream.deferredStatus = IoStatusFromErrno(errno);
    return;  // `fd` stays the existing output, for CloseStream to close
  }
  unsigned char copy[kStreamBufferSize];
  for (int64_t at = 0; at < stream.compared && !stream.failed;) {
    ssize_t got = pread(existing, copy, static_cast<size_t>(std::min<int64_t>(sizeof copy, stream.compared - at)), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      stream.failed = true;
      if (got < 0) {
        SetIoStatus(IoStatusFromErrno(errno), kWriteLocation);
      } else {
        stream.deferredStatus = 5;
      }
      break;
    }
    WriteOut(stream, copy, got);
    at += got;
  }
  close(existing);
}

// Writes out the stream's buffer (or compares it with the existing output);
// a failure marks the stream failed.
void Flush(TextStream& stream) {
  if (stream.comparing && stream.buffered > 0) {
    if (SameAsExisting(stream)) {
      stream.compared += stream.buffered;
      stream.buffered = 0;
      return;
    }
    Diverge(stream);
  }
  WriteOut(stream, stream.buffer, stream.buffered);
  stream.buffered = 0;
}

void ForgetStream(TextStream& stream) {
  stream.fd = -1;
  stream.buffered = 0;
  stream.failed = false;
  stream.comparing = false;
  stream.deferredStatus = 0;
  stream.temporary.clear();
  if (State.pendingOutput == &stream) State.pendingOutput = nullptr;
}

void Fail(int error) { SetIoStatus(IoStatusFromErrno(error), kOtherLocation); }

// Whether `name` is an entry's name and not a path: it holds no "/" (a "\"
// is a byte of the name like any other).
bool IsName(std::string_view name) { return !name.empty() && name.find('/') == std::string_view::npos; }

}  // namespace

void StartFileServices() {
  // Each closed one takes the lowest free descriptor: its own.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
  State.umask = umask(0);
  umask(State.umask);
  State.userKnown = false;
  KnowRunningUser();
  AddExitHook(DiscardPendingOutput);
}

int IoStatusFromErrno(int error) {
  switch (error) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
    case EMFILE: case ENFILE: return 4;
    case EROFS: return 150;
    case ENOSPC: case EDQUOT: case EFBIG: return 101;
    case EIO: return 162;
    default: return 5;  // EACCES, EPERM, EISDIR, ETXTBSY and the rest
  }
}

int TakeIoStatus() {
  int status = State.ioStatus;
  State.ioStatus = 0;
  return status;
}

void CheckIoStatus() {
  if (State.ioStatus == 0) return;
  char message[64];
  int length = std::snprintf(message, sizeof message, "Runtime error %03d at %s.\r\n",
                             State.ioStatus, State.ioLocation);
  ssize_t ignored = write(State.stopMessageFd, message, length);
  (void)ignored;
  EndRun(State.ioStatus);
}

void SetStopMessageToStandardError(bool on) { State.stopMessageFd = on ? STDERR_FILENO : STDOUT_FILENO; }

void OpenForReading(TextStream& stream, const Directory& directory, std::string_view name) {
  KnowRunningUser();
  if (!IsName(name)) {
    Fail(ENOENT);
    return;
  }
  std::string copy(name);
  // Non-blocking, so that a FIFO matched by the pattern cannot hold the
  // batch; anything but a regular file is refused at once.
  int fd = openat(directory.fd, copy.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  bool throughLink = fd < 0 && errno == ELOOP;
  Readers readers;
  if (throughLink) fd = OpenThroughLink(directory.fd, copy.c_str(), readers);
  if (fd < 0) {
    Fail(errno);
    return;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    SetIoStatus(5, kOtherLocation);
    return;
  }
  stream.fd = fd;
  stream.writing = false;
  stream.failed = false;
  stream.standard = false;
  stream.readers = throughLink ? readers : Readers{static_cast<mode_t>(info.st_mode & (S_IRGRP | S_IROTH)), info.st_gid};
  stream.directory = nullptr;
  stream.target.clear();
}

void OpenStandardInput(TextStream& stream) {
  stream.fd = STDIN_FILENO;
  stream.writing = false;
  stream.failed = false;
  stream.standard = true;
  stream.target.clear();
}

void OpenStandardOutput(TextStream& stream) {
  stream.fd = STDOUT_FILENO;
  stream.writing = true;
  stream.failed = false;
  stream.standard = true;
  stream.target.clear();
  stream.temporary.clear();
  stream.buffered = 0;
}

int64_t ReadBytes(TextStream& stream, unsigned char* buffer, int64_t capacity) {
  for (;;) {
    ssize_t got = read(stream.fd, buffer, static_cast<size_t>(capacity));
    ActOnSignals();
    if (got >= 0) return got;
    if (errno == EAGAIN) {
      // Standard input may have been left non-blocking by whoever shares it.
      pollfd ready{stream.fd, POLLIN, 0};
      poll(&ready, 1, -1);
    } else if (errno != EINTR) {
      SetIoStatus(IoStatusFromErrno(errno), kReadLocation);
      return 0;
    }
  }
}

int64_t ReadBytesAt(TextStream& stream, int64_t offset, unsigned char* buffer, int64_t capacity) {
  int64_t total = 0;
  while (total < capacity) {
    ssize_t got = pread(stream.fd, buffer + total, static_cast<size_t>(capacity - total), offset + total);
    ActOnSignals();
    if (got == 0) break;
    if (got > 0) {
      total += got;
    } else if (errno != EINTR) {
      SetIoStatus(IoStatusFromErrno(errno), kReadLocation);
      return 0;
    }
  }
  return total;
}

void CreateForWriting(TextStream& stream, Directory& directory, std::string_view name, const Readers& limit) {
  KnowRunningUser();
  if (!IsName(name)) {
    Fail(ENOENT);
    return;
  }
  std::string target(name);
  struct stat existing;
  bool exists = fstatat(directory.fd, target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) {
    Fail(errno);
    return;
  }
  if (!exists) {
    std::optional<std::string> other = NameIgnoringCase(directory, name);
    if (other && fstatat(directory.fd, other->c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
      target = *other;
      exists = true;
    }
  }
  mode_t mode = 0666 & ~State.umask;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) {
      Fail(EISDIR);
      return;
    }
    // A link at the name is replaced; its target is never looked at.
    if (!S_ISLNK(existing.st_mode) && !MayWrite(existing)) {
      Fail(EACCES);
      return;
    }
    if (S_ISREG(existing.st_mode) && existing.st_uid == State.user) mode = existing.st_mode & 0666;
  }
  stream.writing = true;
  stream.failed = false;
  stream.standard = false;
  stream.directory = &directory;
  stream.target = target;
  stream.targetExists = exists;
  stream.readers = limit;
  // The read bits as the input's group would have them; whether the file
  // gets that group is known once it exists (OpenTemporary).
  stream.mode = LimitReaders(mode, limit, true);
  stream.comparing = false;
  stream.deferredStatus = 0;
  stream.buffered = 0;
  // The running user's own output whose mode already is what it would get
  // (its group may differ from a new file's) may stay, if its bytes do. One
  // its group may read, where its group decides that, has no access list:
  // its users would read with the group.
  if (exists && S_ISREG(existing.st_mode) && existing.st_uid == State.user &&
      (existing.st_mode & 07777) == LimitReaders(existing.st_mode & 0666, limit, existing.st_gid == limit.group)) {
    int fd = openat(directory.fd, target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    const bool listMatters = (existing.st_mode & S_IRGRP) && GroupMatters(limit);
    if (fd >= 0 && fstat(fd, &opened) == 0 && opened.st_ino == existing.st_ino && opened.st_dev == existing.st_dev &&
        !(listMatters && HasAccessList(fd))) {
      stream.fd = fd;
      stream.comparing = true;
      stream.compared = 0;
      stream.existingSize = opened.st_size;
      State.pendingOutput = &stream;
      return;
    }
    if (fd >= 0) close(fd);
  }
  if (!OpenTemporary(stream)) {
    Fail(errno);
    return;
  }
  State.pendingOutput = &stream;
}

void WriteBytes(TextStream& stream, const unsigned char* bytes, int64_t count) {
  while (count > 0 && !stream.failed) {
    int64_t room = kStreamBufferSize - stream.buffered;
    int64_t take = std::min(room, count);
    std::memcpy(stream.buffer + stream.buffered, bytes, static_cast<size_t>(take));
    stream.buffered += static_cast<int>(take);
    bytes += take;
    count -= take;
    if (stream.buffered == kStreamBufferSize) Flush(stream);
  }
}

void CloseStream(TextStream& stream) {
  if (stream.fd < 0) {
    SetIoStatus(103, kOtherLocation);
    return;
  }
  if (stream.standard) {
    if (stream.writing) Flush(stream);
    ForgetStream(stream);
    return;
  }
  if (!stream.writing) {
    if (close(stream.fd) != 0) Fail(errno);
    ForgetStream(stream);
    return;
  }
  Flush(stream);
  if (stream.comparing) {
    if (stream.compared == stream.existingSize) {
      // Unchanged: nothing written, nothing renamed.
      close(stream.fd);
      ForgetStream(stream);
      return;
    }
    Diverge(stream);  // the new output is shorter
  }
  const int directory = stream.directory->fd;
  bool placed = false;
  if (!stream.failed && stream.temporary.empty()) {
    // Unnamed: it gets its name while still open.
    placed = LinkUnnamed(stream);
    if (!placed) Fail(errno);
  }
  int closed = close(stream.fd);
  int closeError = errno;
  if (!stream.failed && !placed && !stream.temporary.empty()) {
    if (closed != 0) {
      Fail(closeError);
    } else if (PlaceNamed(stream)) {
      placed = true;
    } else {
      Fail(errno);
    }
  } else if (closed != 0 && placed) {
    Fail(closeError);  // in place, but not known to be complete
  }
  if (stream.deferredStatus != 0) SetIoStatus(stream.deferredStatus, kOtherLocation);
  if (!placed && !stream.temporary.empty()) unlinkat(directory, stream.temporary.c_str(), 0);
  if (placed) NoteOwnChange(*stream.directory, stream.target);
  ForgetStream(stream);
}

void DiscardPendingOutput() {
  TextStream* stream = State.pendingOutput;
  if (stream == nullptr) return;
  close(stream->fd);
  if (!stream->temporary.empty()) unlinkat(stream->directory->fd, stream->temporary.c_str(), 0);
  ForgetStream(*stream);
}

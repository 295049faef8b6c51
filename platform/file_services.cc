#include "platform/file_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/names.h"
#include "platform/run.h"

namespace {

// --- Module state, set once per run ---
struct FileServicesState {
  int argc = 0;                  // the command line as given to main
  char** argv = nullptr;
  int ioStatus = 0;              // status of the last failed stream operation
  const char* ioLocation = "";   // fixed code of the operation that failed
  int searchStatus = kSearchNoMoreEntries;  // of the last search step
  TextStream* pendingOutput = nullptr;      // output being written, if any
  mode_t umask = 022;                       // the file creation mask, read at start-up
};
FileServicesState State;

// Fixed codes of the operations whose failure stops the run.
constexpr const char* kReadLocation = "0001:01A4";
constexpr const char* kWriteLocation = "0001:02C8";
constexpr const char* kOtherLocation = "0001:0000";

void SetIoStatus(int status, const char* location) {
  State.ioStatus = status;
  State.ioLocation = location;
}

uint8_t AttributesOf(std::string_view name, const struct stat* info) {
  uint8_t attribute = kArchive;
  if (info != nullptr && S_ISDIR(info->st_mode)) attribute = kDirectory;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attribute |= kHidden;
  if (info != nullptr && (info->st_mode & 0222) == 0) attribute |= kReadOnly;
  return attribute;
}

void Deliver(DirEntry& entry) {
  if (entry.next >= entry.found.size()) {
    DropListing();  // the batch is done with this directory
    entry.name.clear();
    entry.attribute = 0;
    entry.size = 0;
    State.searchStatus = kSearchNoMoreEntries;
    return;
  }
  const FoundName& found = entry.found[entry.next++];
  entry.name = found.name;
  entry.attribute = found.attribute;
  entry.size = found.size;
  State.searchStatus = kSearchFound;
}

// Writes out the stream's buffer; a failure marks the stream failed.
void Flush(TextStream& stream) {
  int at = 0;
  while (at < stream.buffered && !stream.failed) {
    ssize_t wrote = write(stream.fd, stream.buffer + at, stream.buffered - at);
    if (wrote > 0) {
      at += static_cast<int>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      ActOnSignals();
    } else {
      stream.failed = true;
      SetIoStatus(wrote == 0 ? 101 : IoStatusFromErrno(errno), kWriteLocation);
    }
  }
  stream.buffered = 0;
}

void ForgetStream(TextStream& stream) {
  stream.fd = -1;
  stream.buffered = 0;
  stream.failed = false;
  if (State.pendingOutput == &stream) State.pendingOutput = nullptr;
}

}  // namespace

void StartFileServices() {
  State.umask = umask(0);
  umask(State.umask);
  AddExitHook(DiscardPendingOutput);
}

void SetCommandLine(int argc, char** argv) {
  State.argc = argc;
  State.argv = argv;
}

int CommandParamCount() { return State.argc > 0 ? State.argc - 1 : 0; }

std::string_view CommandParam(int n) {
  if (n < 1 || n > CommandParamCount()) return {};
  return State.argv[n];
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
  ssize_t ignored = write(STDOUT_FILENO, message, length);
  (void)ignored;
  EndRun(State.ioStatus);
}

int SearchStatus() { return State.searchStatus; }

void FindFirstEntry(std::string_view pattern, uint8_t mask, DirEntry& entry) {
  DropListing();
  entry.found.clear();
  entry.next = 0;
  size_t separator = LastSeparator(pattern);
  std::string_view nameMask = separator == std::string_view::npos ? pattern : pattern.substr(separator + 1);
  if (nameMask.empty()) {
    Deliver(entry);
    return;
  }
  std::string directory = ".";
  if (separator != std::string_view::npos) {
    directory = ResolvePath(pattern.substr(0, separator + 1));
    if (directory.empty()) directory.assign(1, '/');
  }
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) {
    Deliver(entry);
    State.searchStatus = errno == ENOENT || errno == ENOTDIR ? kSearchPathNotFound : IoStatusFromErrno(errno);
    return;
  }
  // Every name is kept for ResolvePath, matched or not: the batch resolves
  // its inputs and outputs in this directory.
  struct stat before;
  bool listable = fstat(dirfd(dir), &before) == 0;
  std::vector<std::string> names;
  while (dirent* found = readdir(dir)) {
    std::string_view name = found->d_name;
    names.emplace_back(name);
    if (!MatchesPattern(nameMask, name)) continue;
    struct stat info;
    bool known = fstatat(dirfd(dir), found->d_name, &info, 0) == 0;
    uint8_t attribute = AttributesOf(name, known ? &info : nullptr);
    // Hidden, system and directory entries come only when the mask admits them.
    if (attribute & (kHidden | kSystem | kDirectory) & ~mask) continue;
    entry.found.push_back({UpperCaseName(name), std::string(name), attribute,
                           known ? static_cast<int64_t>(info.st_size) : 0});
  }
  closedir(dir);
  if (listable) {
    bool here = separator == std::string_view::npos;
    KeepListing(here ? std::string_view() : pattern.substr(0, separator + 1), here ? std::string() : directory,
                std::move(names), before);
  }
  // Byte order of the upper-cased names; names equal but for case keep
  // their own byte order.
  std::sort(entry.found.begin(), entry.found.end(), [](const FoundName& a, const FoundName& b) {
    return a.name != b.name ? a.name < b.name : a.realName < b.realName;
  });
  Deliver(entry);
}

void FindNextEntry(DirEntry& entry) { Deliver(entry); }

void OpenForReading(TextStream& stream, std::string_view name) {
  std::string path = ResolvePath(name);
  // Non-blocking, so that a FIFO or device matched by the pattern cannot hold
  // the batch; anything but a regular file is refused at once.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    SetIoStatus(IoStatusFromErrno(errno), kOtherLocation);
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
  stream.target = path;
}

int64_t ReadBytes(TextStream& stream, unsigned char* buffer, int64_t capacity) {
  for (;;) {
    ssize_t got = read(stream.fd, buffer, static_cast<size_t>(capacity));
    ActOnSignals();
    if (got >= 0) return got;
    if (errno != EINTR && errno != EAGAIN) {
      SetIoStatus(IoStatusFromErrno(errno), kReadLocation);
      return 0;
    }
  }
}

void CreateForWriting(TextStream& stream, std::string_view name) {
  std::string target = ResolvePath(name);
  struct stat existing;
  bool exists = stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    SetIoStatus(IoStatusFromErrno(EISDIR), kOtherLocation);
    return;
  }
  size_t slash = target.rfind('/');
  std::string temporary = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                          ".ansipage-XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    SetIoStatus(IoStatusFromErrno(errno), kOtherLocation);
    return;
  }
  // The finished file gets the permissions a newly created one would get, or
  // those of the file it replaces. Should that fail, the file keeps the
  // temporary file's owner-only mode: safe, and no reason to fail the write.
  mode_t mode = exists ? existing.st_mode & 07777 : 0666 & ~State.umask;
  (void)fchmod(fd, mode);
  stream.fd = fd;
  stream.writing = true;
  stream.failed = false;
  stream.target = target;
  stream.temporary = temporary;
  stream.buffered = 0;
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
  if (!stream.writing) {
    if (close(stream.fd) != 0) SetIoStatus(IoStatusFromErrno(errno), kOtherLocation);
    ForgetStream(stream);
    return;
  }
  Flush(stream);
  if (close(stream.fd) != 0 && !stream.failed) {
    stream.failed = true;
    SetIoStatus(IoStatusFromErrno(errno), kOtherLocation);
  }
  if (!stream.failed && rename(stream.temporary.c_str(), stream.target.c_str()) != 0) {
    stream.failed = true;
    SetIoStatus(IoStatusFromErrno(errno), kOtherLocation);
  }
  if (!stream.failed) AddToListing(stream.target);
  if (stream.failed) unlink(stream.temporary.c_str());
  ForgetStream(stream);
}

void DiscardPendingOutput() {
  TextStream* stream = State.pendingOutput;
  if (stream == nullptr) return;
  close(stream->fd);
  unlink(stream->temporary.c_str());
  ForgetStream(*stream);
}

#include "platform/input_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/access_lists.h"
#include "platform/run.h"
#include "platform/running_user.h"

namespace {

// The path the open file `fd` has, as the system gives it; "" when it has
// none (a file removed since, or no /proc).
std::string PathOf(int fd) {
  char proc[32];
  char path[4096];
  ssize_t length = readlink(ProcPathOf(fd, proc), path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) == sizeof path || path[0] != '/') return {};
  return std::string(path, static_cast<size_t>(length));
}

// The facts of the open folder `fd`, whose status is `info`.
FolderFacts FactsOf(int fd, const struct stat& info) {
  return {static_cast<mode_t>(info.st_mode & 07777), info.st_gid,
          FolderAccessListMayMatter(info.st_mode) && HasExtendedAccessList(fd)};
}

// The facts of every folder from "/" down to the open file `fd`: its own
// folder last, or, for a directory, the directory itself last. The folders
// are opened one by one, never through a link, and the last must be or hold
// the very file, so a folder renamed meanwhile gives none. False when they
// cannot be told.
bool GatherFolders(int fd, std::vector<FolderFacts>& folders) {
  folders.clear();
  struct stat target;
  if (fstat(fd, &target) != 0) return false;
  const bool directory = S_ISDIR(target.st_mode);
  std::string path = PathOf(fd);
  if (path.empty()) return false;
  if (directory && path.back() != '/') path += '/';
  int at = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  size_t begin = 1;
  for (size_t end; at >= 0 && (end = path.find('/', begin)) != std::string::npos; begin = end + 1) {
    struct stat info;
    if (fstat(at, &info) != 0) break;
    folders.push_back(FactsOf(at, info));
    int next = openat(at, path.substr(begin, end - begin).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(at);
    at = next;
  }
  struct stat holder, found;
  bool same = at >= 0 && fstat(at, &holder) == 0;
  if (directory) {
    found = holder;
  } else {
    same = same && fstatat(at, path.substr(begin).c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
  }
  same = same && found.st_dev == target.st_dev && found.st_ino == target.st_ino;
  if (same) folders.push_back(FactsOf(at, holder));
  if (at >= 0) close(at);
  return same;
}

// The folders from "/" down to `directory`, itself included, gathered at
// the first call for all its files; null when they cannot be told.
const std::vector<FolderFacts>* WayOf(Directory& directory) {
  if (!directory.wayGathered) directory.wayKnown = GatherFolders(directory.fd, directory.way);
  directory.wayGathered = true;
  return directory.wayKnown ? &directory.way : nullptr;
}

// Records an opening's failure: the status of `error`, and the reason a run
// that shows reasons gives.
void Fail(int error, int reason) { SetIoStatus(IoStatusFromErrno(error), FailedOperation::kOther, reason); }
void Fail(int error) { Fail(error, error); }

}  // namespace

void OpenForReading(InputFile& input, Directory& directory, std::string_view name, bool beside) {
  if (!IsEntryName(name)) {
    Fail(ENOENT);
    return;
  }
  const std::string entry(name);
  struct stat info{};
  // Looked at before it is opened: a FIFO or device is never opened.
  int lookedAt = -1;
  int fd = OpenRegularEntry(directory.fd, entry, false, info, &lookedAt);
  const bool throughLink = fd < 0 && errno == ELOOP;
  struct stat link{};
  if (throughLink && fstatat(directory.fd, entry.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0) {
    fd = OpenRegularEntry(directory.fd, entry, true, info);
    // A link is read only where the folders on the way can be told.
    if (fd >= 0 && !TheRunningUser().procFds) {
      close(fd);
      fd = -1;
      errno = EACCES;
    }
  }
  if (fd < 0) {
    // An entry refused for its kind was looked at: `info` holds it.
    const bool wrongKind = errno == EACCES && (info.st_mode & S_IFMT) != 0 && !S_ISREG(info.st_mode) &&
                           !S_ISLNK(info.st_mode);
    Fail(errno, wrongKind ? kNotRegularFile : errno);
    return;
  }
  ReaderFacts& facts = input.readers;
  facts.inputMode = info.st_mode & 07777;
  facts.inputOwner = info.st_uid;
  facts.inputGroup = info.st_gid;
  facts.inputAccessList = AccessListMayMatter(info.st_mode) && HasExtendedAccessList(fd);
  facts.entryOwner = throughLink ? link.st_uid : info.st_uid;
  facts.throughLink = throughLink;
  facts.beside = beside;
  if (throughLink) {
    facts.foldersKnown = GatherFolders(fd, facts.folders);
  } else if (!beside) {
    // The folders of the directory itself: the same for all its files.
    const std::vector<FolderFacts>* way = WayOf(directory);
    facts.foldersKnown = way != nullptr;
    if (way != nullptr) {
      facts.folders = *way;
    } else {
      facts.folders.clear();
    }
  } else {
    facts.foldersKnown = false;
    facts.folders.clear();
  }
  input.fd = fd;
  input.lookedAt = lookedAt;
  input.standard = false;
}

void ExtendWay(Directory& child, Directory& parent, std::string_view name) {
  if (!parent.wayGathered || child.wayGathered || !IsEntryName(name)) return;
  struct stat entry, opened;
  child.wayGathered = true;
  child.wayKnown = parent.wayKnown && fstatat(parent.fd, std::string(name).c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                   fstat(child.fd, &opened) == 0 && entry.st_dev == opened.st_dev && entry.st_ino == opened.st_ino;
  child.way = std::move(parent.way);
  ForgetWay(parent);
  if (child.wayKnown) {
    child.way.push_back(FactsOf(child.fd, opened));
  } else {
    child.way.clear();
  }
}

void FolderReaders(Directory& folder, ReaderFacts& facts) {
  struct stat info{};
  const bool known = fstat(folder.fd, &info) == 0;  // else no read bits and no way: private
  facts.inputMode = info.st_mode & 07777;
  facts.inputOwner = info.st_uid;
  facts.inputGroup = info.st_gid;
  facts.inputAccessList = known && AccessListMayMatter(info.st_mode) && HasExtendedAccessList(folder.fd);
  facts.entryOwner = info.st_uid;
  facts.throughLink = false;
  facts.beside = false;
  facts.foldersKnown = false;
  facts.folders.clear();
  if (!known) return;
  const std::vector<FolderFacts>* way = WayOf(folder);
  facts.foldersKnown = way != nullptr;
  if (way != nullptr) facts.folders = *way;
}

void OpenStandardInput(InputFile& input) {
  input.fd = STDIN_FILENO;
  input.standard = true;
  input.readers = {};
}

int64_t ReadBytes(InputFile& input, unsigned char* buffer, int64_t capacity) {
  for (;;) {
    ssize_t got = read(input.fd, buffer, static_cast<size_t>(capacity));
    ActOnSignals();
    if (got >= 0) return got;
    if (errno == EAGAIN) {
      // Standard input may have been left non-blocking by whoever shares it.
      pollfd ready{input.fd, POLLIN, 0};
      poll(&ready, 1, -1);
    } else if (errno != EINTR) {
      SetIoStatus(IoStatusFromErrno(errno), FailedOperation::kRead, errno);
      return 0;
    }
  }
}

int64_t ReadBytesAt(InputFile& input, int64_t offset, unsigned char* buffer, int64_t capacity) {
  int64_t total = 0;
  while (total < capacity) {
    ssize_t got = pread(input.fd, buffer + total, static_cast<size_t>(capacity - total), offset + total);
    ActOnSignals();
    if (got == 0) break;
    if (got > 0) {
      total += got;
    } else if (errno != EINTR) {
      SetIoStatus(IoStatusFromErrno(errno), FailedOperation::kRead, errno);
      return 0;
    }
  }
  return total;
}

void CloseStream(InputFile& input) {
  if (input.fd < 0) {
    SetIoStatus(FileStatus::kFileNotOpen, FailedOperation::kOther);
    return;
  }
  if (!input.standard && CloseBoth(input.fd, input.lookedAt) != 0) Fail(errno);
  input.fd = -1;
  input.lookedAt = -1;
}

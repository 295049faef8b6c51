// Directories: a directory is opened once, its names are read once, and its
// entries are opened and created relative to it by those names. Paths typed
// by the user are resolved here, component by component; names found on
// disk are never parsed.

#include "platform/directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/access_lists.h"
#include "platform/names.h"
#include "platform/running_user.h"
#include "platform/temporary_names.h"

namespace {

// Opens `name` in `parent` as a directory: for reading when it may be listed,
// else only to open and create in (O_PATH). `flags` adds O_NOFOLLOW where a
// link must not be followed. -1 with errno on failure.
int OpenDirectoryAt(int parent, const char* name, bool& listable, int flags = 0) {
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
  listable = fd >= 0;
  if (fd < 0 && errno == EACCES) fd = openat(parent, name, O_PATH | O_DIRECTORY | O_CLOEXEC | flags);
  return fd;
}

// Calls `visit` with every name in the directory `fd` (which must be open
// for reading), "." and ".." included. False, with errno, when it could not
// be read to its end (no descriptor left for the copy it is read through, a
// failing disk): a partial list is never taken for the whole.
bool ReadNames(int fd, const std::function<void(std::string_view)>& visit) {
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    const int error = errno;
    close(copy);
    errno = error;
    return false;
  }
  rewinddir(dir);
  errno = 0;
  while (dirent* found = readdir(dir)) {
    visit(found->d_name);
    errno = 0;
  }
  const int error = errno;
  closedir(dir);
  errno = error;
  return error == 0;
}

// The name in `parent` equal to `name` ignoring case and first in byte
// order, if `parent` may be listed and holds one.
std::optional<std::string> FindIgnoringCase(int parent, std::string_view name) {
  int fd = openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> best;
  ReadNames(fd, [&](std::string_view candidate) {
    if (EqualIgnoringCase(candidate, name) && (!best || candidate < *best)) best = std::string(candidate);
  });
  close(fd);
  return best;
}

// Opens the component `name` of a typed path in `parent`: as typed, else
// upper-cased, else the first name equal to it ignoring case.
int OpenComponent(int parent, const std::string& name, bool& listable, int flags) {
  int fd = OpenDirectoryAt(parent, name.c_str(), listable, flags);
  if (fd >= 0 || errno != ENOENT) return fd;
  std::string upper = UpperCaseName(name);
  if (upper != name) {
    fd = OpenDirectoryAt(parent, upper.c_str(), listable, flags);
    if (fd >= 0 || errno != ENOENT) return fd;
  }
  std::optional<std::string> found = FindIgnoringCase(parent, name);
  if (!found) {
    errno = ENOENT;
    return -1;
  }
  return OpenDirectoryAt(parent, found->c_str(), listable, flags);
}

// Keeps the directory's change and modification times, against which a
// later look tells whether someone changed it.
void TakeTimes(Directory& directory, const struct stat& info) {
  directory.changed = info.st_ctim;
  directory.modified = info.st_mtim;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Adds `name` to the names kept for creating: under its upper-cased form,
// the first in byte order of those equal to it ignoring case.
void AddName(Directory& directory, std::string_view name) {
  auto [at, added] = directory.names.try_emplace(UpperCaseName(name), name);
  if (!added && name < at->second) at->second = name;
}

// Makes `directory` the open directory `fd` (or returns the failure's
// status, in errno, when `fd` is -1).
FileStatus Adopt(Directory& directory, int fd, bool listable) {
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    FileStatus status = IoStatusFromErrno(errno);
    if (fd >= 0) close(fd);
    return status;
  }
  directory.fd = fd;
  directory.listable = listable;
  directory.unnamedTemporaries = true;
  TakeTimes(directory, info);  // for names read right after
  return FileStatus::kOk;
}

// Brings the names of `directory` up to date: read when they were not yet,
// or when the directory changed since they were read (and the change was not
// this program's own, which NoteOwnChange records). Returns whether they
// are current.
bool CurrentNames(Directory& directory, struct stat& info) {
  info.st_mode = 0;
  if (!directory.listable) return false;
  if (fstat(directory.fd, &info) != 0) {
    info.st_mode = 0;
    return false;
  }
  if (directory.listed && SameTime(info.st_ctim, directory.changed) && SameTime(info.st_mtim, directory.modified)) {
    return true;
  }
  // The times are those from before the names were read: a change while
  // they are read makes the next look read them again.
  TakeTimes(directory, info);
  return ListNames(directory, [](std::string_view) {});
}

}  // namespace

FileStatus OpenDirectory(Directory& directory, std::string_view path, LastLink lastLink) {
  CloseDirectory(directory);
  // A link in the last component, when it is not to be followed: the path
  // ends in a name, not in a separator.
  const bool refuseLink = lastLink == LastLink::kNotFollowed && !path.empty() && !IsSeparator(path.back());
  bool listable = false;
  int fd = OpenDirectoryAt(AT_FDCWD, !path.empty() && IsSeparator(path[0]) ? "/" : ".", listable);
  size_t at = 0;
  while (fd >= 0 && at < path.size()) {
    size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) end++;
    std::string component(path.substr(at, end - at));
    at = end + 1;
    if (component.empty()) continue;
    int next = OpenComponent(fd, component, listable, refuseLink && end >= path.size() ? O_NOFOLLOW : 0);
    int error = errno;
    close(fd);
    fd = next;
    errno = error;
  }
  return Adopt(directory, fd, listable);
}

FileStatus OpenNamedDirectory(Directory& directory, std::string_view path) {
  CloseDirectory(directory);
  const size_t slash = path.rfind('/');
  if (path.empty() || slash == path.size() - 1) {
    // A trailing "/" (or the root) asks for a link to be followed.
    bool listable = false;
    int fd = OpenDirectoryAt(AT_FDCWD, path.empty() ? "." : std::string(path).c_str(), listable);
    return Adopt(directory, fd, listable);
  }
  Directory parent;
  const std::string folder = slash == std::string_view::npos ? "." : std::string(path.substr(0, slash + 1));
  bool listable = false;
  FileStatus status = Adopt(parent, OpenDirectoryAt(AT_FDCWD, folder.c_str(), listable), listable);
  if (status == FileStatus::kOk) status = OpenSubdirectory(directory, parent, path.substr(slash + 1));
  CloseDirectory(parent);
  return status;
}

FileStatus OpenSubdirectory(Directory& child, const Directory& parent, std::string_view name) {
  CloseDirectory(child);
  if (!IsEntryName(name)) return FileStatus::kPathNotFound;
  bool listable = false;
  int fd = OpenDirectoryAt(parent.fd, std::string(name).c_str(), listable, O_NOFOLLOW);
  return Adopt(child, fd, listable);
}

bool IsEntryName(std::string_view name) { return !name.empty() && name.find('/') == std::string_view::npos; }

FileStatus OpenOrMakeSubdirectory(Directory& child, Directory& parent, std::string_view name,
                                  const ReaderFacts& input) {
  if (!IsEntryName(name)) return OpenSubdirectory(child, parent, name);
  const RunningUser& user = TheRunningUser();
  const std::string entry(name);
  // Where the group decides, the folder is made with the bits of another
  // group than the input folder's: which group it gets is known only once
  // it exists (a set-group-id parent gives its own).
  const mode_t mode = MirrorFolderMode(input, input.inputGroup, user.umask);
  const mode_t made = OutputGroupMatters(input) ? MirrorFolderMode(input, kAnotherGroup, user.umask) : mode;
  const bool madeHere = mkdirat(parent.fd, entry.c_str(), made) == 0;
  if (madeHere) {
    NoteOwnChange(parent, entry);
  } else if (errno != EEXIST) {
    const int error = errno;
    CloseDirectory(child);
    errno = error;
    return IoStatusFromErrno(error);
  }
  const FileStatus status = OpenSubdirectory(child, parent, entry);
  struct stat info;
  // The bits of the input folder's group, when the folder got that group and
  // is still the one made here (the running user's, of the mode it was made
  // with); group read only once any access list the parent handed down is
  // removed, as its users would read with the group. Should that fail, the
  // folder has fewer bits than it might: safe.
  if (status == FileStatus::kOk && madeHere && mode != made && fstat(child.fd, &info) == 0 &&
      info.st_uid == user.user && info.st_gid == input.inputGroup && (info.st_mode & 0777) == made &&
      (!(mode & S_IRGRP) || RemoveAccessList(child.fd))) {
    (void)fchmod(child.fd, (info.st_mode & 07000) | mode);
  }
  return status;
}

void ForgetWay(Directory& directory) {
  std::vector<FolderFacts>().swap(directory.way);
  directory.wayGathered = false;
  directory.wayKnown = false;
}

bool IsDirectoryPath(std::string_view path, LastLink lastLink) {
  if (path.empty()) return false;
  Directory directory;
  bool found = OpenDirectory(directory, path, lastLink) == FileStatus::kOk;
  CloseDirectory(directory);
  return found;
}

bool IsNamedDirectoryPath(std::string_view path) {
  Directory directory;
  bool found = OpenNamedDirectory(directory, path) == FileStatus::kOk;
  CloseDirectory(directory);
  return found;
}

void CloseDirectory(Directory& directory) {
  if (directory.fd >= 0) close(directory.fd);
  directory.fd = -1;
  directory.listable = false;
  directory.listed = false;
  directory.names.clear();
  directory.wayGathered = false;
  directory.way.clear();
  directory.temporaryNames.clear();
  directory.leftoversRemoved = false;
}

bool ListNames(Directory& directory, const std::function<void(std::string_view)>& visit) {
  directory.names.clear();
  directory.temporaryNames.clear();
  directory.listed = ReadNames(directory.fd, [&](std::string_view name) {
    AddName(directory, name);
    if (TemporaryNameProcess(name) != 0) directory.temporaryNames.emplace_back(name);
    visit(name);
  });
  return directory.listed;
}

const std::vector<std::string>& TemporaryNamesIn(Directory& directory) {
  struct stat info;
  if (!directory.listed) CurrentNames(directory, info);
  return directory.temporaryNames;
}

void NoteOwnChange(Directory& directory, std::string_view name) {
  if (!directory.listed) return;
  AddName(directory, name);
  struct stat info;
  if (fstat(directory.fd, &info) == 0) {
    TakeTimes(directory, info);
  } else {
    directory.listed = false;
  }
}

std::optional<std::string> NameIgnoringCase(Directory& directory, std::string_view name) {
  struct stat info;
  if (!CurrentNames(directory, info)) return std::nullopt;
  auto at = directory.names.find(UpperCaseName(name));
  if (at == directory.names.end() || at->second == name) return std::nullopt;
  return at->second;
}

bool NameFree(Directory& directory, std::string_view name, struct stat& folder) {
  return CurrentNames(directory, folder) && !directory.names.contains(UpperCaseName(name));
}

int OpenRegularEntry(int directory, const std::string& name, bool followLink, struct stat& info, int* lookedAt) {
  if (lookedAt != nullptr) *lookedAt = -1;
  int path = openat(directory, name.c_str(), O_PATH | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
  if (path < 0) return -1;
  int fd = -1;
  if (fstat(path, &info) == 0) {
    if (S_ISLNK(info.st_mode)) {
      errno = ELOOP;
    } else if (!S_ISREG(info.st_mode)) {
      errno = EACCES;
    } else if (TheRunningUser().procFds) {
      // Reopened from the very file looked at: nothing can be swapped in.
      char proc[32];
      fd = open(ProcPathOf(path, proc), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } else {
      const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
      fd = openat(directory, name.c_str(), flags);
      struct stat opened;
      if (fd >= 0 && (fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)) {
        close(fd);
        fd = -1;
        errno = EACCES;
      }
    }
  }
  int error = errno;
  if (fd >= 0 && lookedAt != nullptr) {
    *lookedAt = path;
  } else {
    close(path);
  }
  errno = error;
  return fd;
}

int CloseBoth(int first, int second) {
  if (second >= 0 && (second == first + 1 || second == first - 1)) {
    unsigned low = static_cast<unsigned>(std::min(first, second));
    if (close_range(low, low + 1, 0) == 0) return 0;
  }
  if (second >= 0) close(second);
  return first >= 0 ? close(first) : 0;
}

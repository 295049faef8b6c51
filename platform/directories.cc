// Directories and the directory search: a directory is opened once, its
// names are read once, and its entries are opened and created relative to it
// by those names. Paths typed by the user are resolved here, component by
// component; names found on disk are never parsed.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/file_services.h"
#include "platform/listing.h"
#include "platform/names.h"

namespace {

// --- Module state: the search in progress ---
struct SearchState {
  int status = kSearchNoMoreEntries;  // of the last search step
};
SearchState Search;

// Opens `name` in `parent` as a directory: for reading when it may be listed,
// else only to open and create in (O_PATH). -1 with errno on failure.
int OpenDirectoryAt(int parent, const char* name, bool& listable) {
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  listable = fd >= 0;
  if (fd < 0 && errno == EACCES) fd = openat(parent, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

// Calls `visit` with every name in the directory `fd` (which must be open
// for reading), "." and ".." included. False when it could not be read.
template <typename Visit>
bool ReadNames(int fd, Visit visit) {
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return false;
  }
  rewinddir(dir);
  while (dirent* found = readdir(dir)) visit(found->d_name, found->d_type);
  closedir(dir);
  return true;
}

// The name in `parent` equal to `name` ignoring case and first in byte
// order, if `parent` may be listed and holds one.
std::optional<std::string> FindIgnoringCase(int parent, std::string_view name) {
  int fd = openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> best;
  ReadNames(fd, [&](std::string_view candidate, unsigned char) {
    if (EqualIgnoringCase(candidate, name) && (!best || candidate < *best)) best = std::string(candidate);
  });
  close(fd);
  return best;
}

// Opens the component `name` of a typed path in `parent`: as typed, else
// upper-cased, else the first name equal to it ignoring case.
int OpenComponent(int parent, const std::string& name, bool& listable) {
  int fd = OpenDirectoryAt(parent, name.c_str(), listable);
  if (fd >= 0 || errno != ENOENT) return fd;
  std::string upper = UpperCaseName(name);
  if (upper != name) {
    fd = OpenDirectoryAt(parent, upper.c_str(), listable);
    if (fd >= 0 || errno != ENOENT) return fd;
  }
  std::optional<std::string> found = FindIgnoringCase(parent, name);
  if (!found) {
    errno = ENOENT;
    return -1;
  }
  return OpenDirectoryAt(parent, found->c_str(), listable);
}

void TakeTimes(Directory& directory, const struct stat& info) {
  directory.changed = info.st_ctim;
  directory.modified = info.st_mtim;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

void AddName(Directory& directory, std::string_view name) {
  auto [at, added] = directory.names.try_emplace(UpperCaseName(name), name);
  if (!added && name < at->second) at->second = name;
}

uint8_t AttributesOf(std::string_view name, const struct stat* info) {
  uint8_t attribute = kArchive;
  if (info != nullptr && S_ISDIR(info->st_mode)) attribute = kDirectory;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attribute |= kHidden;
  if (info != nullptr && (info->st_mode & 0222) == 0) attribute |= kReadOnly;
  return attribute;
}

// Adds the entry `name` of the search's directory to the snapshot when the
// mask admits its kind. Links are followed for its kind and size.
void AddFound(DirEntry& entry, std::string_view name, uint8_t mask) {
  struct stat info;
  std::string copy(name);
  bool known = fstatat(entry.directory.fd, copy.c_str(), &info, 0) == 0;
  uint8_t attribute = AttributesOf(name, known ? &info : nullptr);
  // Hidden, system and directory entries come only when the mask admits them.
  if (attribute & (kHidden | kSystem | kDirectory) & ~mask) return;
  entry.found.push_back({UpperCaseName(name), std::move(copy), attribute,
                         known ? static_cast<int64_t>(info.st_size) : 0});
}

void Deliver(DirEntry& entry) {
  if (entry.next >= entry.found.size()) {
    EndSearch(entry);
    Search.status = kSearchNoMoreEntries;
    return;
  }
  static_cast<FoundName&>(entry) = entry.found[entry.next++];
  Search.status = kSearchFound;
}

}  // namespace

// --- Directories ---

int OpenDirectory(Directory& directory, std::string_view path) {
  CloseDirectory(directory);
  bool listable = false;
  int fd = OpenDirectoryAt(AT_FDCWD, !path.empty() && IsSeparator(path[0]) ? "/" : ".", listable);
  size_t at = 0;
  while (fd >= 0 && at < path.size()) {
    size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) end++;
    std::string component(path.substr(at, end - at));
    at = end + 1;
    if (component.empty()) continue;
    int next = OpenComponent(fd, component, listable);
    int error = errno;
    close(fd);
    fd = next;
    errno = error;
  }
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    int status = IoStatusFromErrno(errno);
    if (fd >= 0) close(fd);
    return status;
  }
  directory.fd = fd;
  directory.listable = listable;
  directory.unnamedTemporaries = true;
  TakeTimes(directory, info);  // for names read right after
  return 0;
}

bool IsDirectoryPath(std::string_view path) {
  if (path.empty()) return false;
  Directory directory;
  bool found = OpenDirectory(directory, path) == 0;
  CloseDirectory(directory);
  return found;
}

void CloseDirectory(Directory& directory) {
  if (directory.fd >= 0) close(directory.fd);
  directory.fd = -1;
  directory.listable = false;
  directory.listed = false;
  directory.names.clear();
}

namespace {

// Brings the names of `directory` up to date: read when they were not yet,
// or when the directory changed since they were read (and the change was not
// this program's own, which NoteOwnChange records). Returns whether they
// are current.
bool CurrentNames(Directory& directory) {
  if (!directory.listable) return false;
  struct stat info;
  if (fstat(directory.fd, &info) != 0) return false;
  if (directory.listed && SameTime(info.st_ctim, directory.changed) && SameTime(info.st_mtim, directory.modified)) {
    return true;
  }
  directory.names.clear();
  // The times are those from before the names were read: a change while
  // they are read makes the next look read them again.
  TakeTimes(directory, info);
  directory.listed = ReadNames(directory.fd, [&](std::string_view name, unsigned char) { AddName(directory, name); });
  return directory.listed;
}

}  // namespace

// --- Names for creating ---

// The names know it, and the directory's new times are the ones they are
// current for.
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
  if (!CurrentNames(directory)) return std::nullopt;
  auto at = directory.names.find(UpperCaseName(name));
  if (at == directory.names.end() || at->second == name) return std::nullopt;
  return at->second;
}

// --- Directory search ---

int SearchStatus() { return Search.status; }

void FindFirstEntry(std::string_view pattern, uint8_t mask, DirEntry& entry) {
  EndSearch(entry);
  entry.found.clear();
  entry.next = 0;
  const size_t separator = LastSeparator(pattern);
  const std::string_view nameMask = NamePart(pattern);
  if (nameMask.empty()) {
    Deliver(entry);
    return;
  }
  int status = OpenDirectory(entry.directory, separator == std::string_view::npos ? std::string_view()
                                                                                  : pattern.substr(0, separator + 1));
  if (status != 0) {
    Deliver(entry);
    Search.status = status == 2 || status == 3 ? kSearchPathNotFound : status;
    return;
  }
  Directory& directory = entry.directory;
  if (directory.listable) {
    // Every name is kept for creating outputs in this directory, matched or
    // not; the directory's times are those OpenDirectory took.
    directory.listed = ReadNames(directory.fd, [&](std::string_view name, unsigned char) {
      AddName(directory, name);
      if (MatchesPattern(nameMask, name)) AddFound(entry, name, mask);
    });
  } else if (!HasWildcards(nameMask)) {
    // A directory that may be searched but not listed: the named file as
    // typed, else upper-cased.
    struct stat info;
    std::string name(nameMask);
    if (fstatat(directory.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) name = UpperCaseName(nameMask);
    if (fstatat(directory.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) AddFound(entry, name, mask);
  } else {
    Deliver(entry);
    Search.status = IoStatusFromErrno(EACCES);
    return;
  }
  // Byte order of the upper-cased names; names equal but for case keep
  // their own byte order.
  std::sort(entry.found.begin(), entry.found.end(), [](const FoundName& a, const FoundName& b) {
    return a.name != b.name ? a.name < b.name : a.realName < b.realName;
  });
  Deliver(entry);
}

void FindNextEntry(DirEntry& entry) { Deliver(entry); }

void EndSearch(DirEntry& entry) {
  CloseDirectory(entry.directory);
  static_cast<FoundName&>(entry) = {};
  entry.found.clear();
  entry.next = 0;
}

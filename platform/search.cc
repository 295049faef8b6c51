#include "platform/search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/names.h"

namespace {

// --- Module state: the search in progress ---
struct SearchState {
  FileStatus status = FileStatus::kNoMoreEntries;  // of the last search step
  int reason = 0;                                  // the errno behind a failed one
};
SearchState Search;

// The attribute byte of the entry `name`, from its status when known.
uint8_t AttributesOf(std::string_view name, const struct stat* info) {
  uint8_t attribute = kArchive;
  if (info != nullptr && S_ISDIR(info->st_mode)) attribute = kDirectory;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attribute |= kHidden;
  if (info != nullptr && (info->st_mode & 0222) == 0) attribute |= kReadOnly;
  return attribute;
}

// The entry `name` of `directory` as the search shows it, when the mask
// admits its kind. Links are followed for its kind and size. An entry whose
// kind the listing told (`kind`) is not looked at here: the look when it is
// delivered gives its size and mode.
std::optional<FoundName> LookAt(const Directory& directory, std::string_view name, uint8_t mask,
                                EntryKind kind = EntryKind::kUnknown) {
  struct stat info;
  std::string copy(name);
  bool known = false;
  if (kind == EntryKind::kUnknown) {
    known = fstatat(directory.fd, copy.c_str(), &info, 0) == 0;
  } else {
    info.st_mode = kind == EntryKind::kDirectory ? S_IFDIR | 0700 : S_IFREG | 0600;
    info.st_size = 0;
    known = true;
  }
  uint8_t attribute = AttributesOf(name, known ? &info : nullptr);
  // Hidden, system and directory entries come only when the mask admits them.
  if (attribute & (kHidden | kSystem | kDirectory) & ~mask) return std::nullopt;
  return FoundName{UpperCaseName(name), std::move(copy), attribute, known ? static_cast<int64_t>(info.st_size) : 0};
}

// Adds the entry `name` to the snapshot when the mask admits it.
void AddFound(DirEntry& entry, std::string_view name, uint8_t mask, EntryKind kind = EntryKind::kUnknown) {
  if (std::optional<FoundName> found = LookAt(entry.directory, name, mask, kind)) {
    entry.found.push_back(std::move(*found));
  }
}

// Closes the look at the delivered entry, if any.
void ForgetLook(DirEntry& entry) {
  if (entry.look.fd >= 0) close(entry.look.fd);
  entry.look = {};
}

// Makes the snapshot's next entry the delivered one, or ends the search. The
// entry is looked at now, once for its attributes and for opening it: a
// link keeps the attributes of what it leads to, taken when it was listed.
// Only the look at a regular file is kept (for OpenForReading), so that a
// walk down a tree holds no more descriptors than its open folders.
void Deliver(DirEntry& entry) {
  if (entry.next >= entry.found.size()) {
    EndSearch(entry);
    Search.status = FileStatus::kNoMoreEntries;
    return;
  }
  ForgetLook(entry);
  static_cast<FoundName&>(entry) = entry.found[entry.next++];
  if (entry.directory.fd >= 0) entry.look = LookAtEntry(entry.directory.fd, entry.realName);
  if (entry.look.fd >= 0 && !S_ISLNK(entry.look.info.st_mode)) {
    entry.attribute = AttributesOf(entry.realName, &entry.look.info);
    entry.size = entry.look.info.st_size;
  }
  if (entry.look.fd >= 0 && !S_ISREG(entry.look.info.st_mode)) ForgetLook(entry);
  Search.status = FileStatus::kOk;
}

// Ends the search with `status`, from the directory's failure to open
// (whose errno is `reason`).
void FailSearch(DirEntry& entry, FileStatus status, int reason) {
  Deliver(entry);
  const bool missing = status == FileStatus::kFileNotFound || status == FileStatus::kPathNotFound;
  Search.status = missing ? FileStatus::kPathNotFound : status;
  Search.reason = reason;
}

// Reads the search's open directory and delivers its first match of
// `nameMask`.
void SearchOpenDirectory(DirEntry& entry, std::string_view nameMask, uint8_t mask) {
  Directory& directory = entry.directory;
  if (directory.listable) {
    // Every name is kept for creating outputs in this directory, matched or
    // not; the directory's times are those taken when it was opened. A list
    // that could not be read to its end is a folder that cannot be listed.
    const bool listed = ListNames(directory, [&](std::string_view name, EntryKind kind) {
      if (MatchesPattern(nameMask, name)) AddFound(entry, name, mask, kind);
    });
    if (!listed) {
      const int reason = errno;
      entry.found.clear();
      FailSearch(entry, FileStatus::kPathNotFound, reason);
      return;
    }
  } else if (!HasWildcards(nameMask)) {
    // A directory that may be searched but not listed: the named file as
    // typed, else upper-cased.
    struct stat info;
    std::string name(nameMask);
    if (fstatat(directory.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) name = UpperCaseName(nameMask);
    if (fstatat(directory.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) AddFound(entry, name, mask);
  } else {
    // Wildcards in a folder whose names cannot be read: the search cannot
    // use it, as if it were not there.
    FailSearch(entry, FileStatus::kPathNotFound, EACCES);
    return;
  }
  // Byte order of the upper-cased names; names equal but for case keep
  // their own byte order.
  std::sort(entry.found.begin(), entry.found.end(), [](const FoundName& a, const FoundName& b) {
    return a.name != b.name ? a.name < b.name : a.realName < b.realName;
  });
  Deliver(entry);
}

}  // namespace

FileStatus SearchStatus() { return Search.status; }

int SearchReason() { return Search.reason; }

void FindFirstEntry(std::string_view pattern, uint8_t mask, DirEntry& entry) {
  const size_t separator = LastSeparator(pattern);
  const std::string_view nameMask = NamePart(pattern);
  if (nameMask.empty()) {
    EndSearch(entry);
    Deliver(entry);
    return;
  }
  FindFirstEntryInTypedDirectory(separator == std::string_view::npos ? std::string_view()
                                                                     : pattern.substr(0, separator + 1),
                                 LastLink::kFollowed, nameMask, mask, entry);
}

void FindFirstEntryInTypedDirectory(std::string_view path, LastLink lastLink, std::string_view nameMask, uint8_t mask,
                                    DirEntry& entry) {
  EndSearch(entry);
  FileStatus status = OpenDirectory(entry.directory, path, lastLink);
  if (status != FileStatus::kOk) {
    FailSearch(entry, status, errno);
    return;
  }
  SearchOpenDirectory(entry, nameMask, mask);
}

void FindFirstEntryInNamedDirectory(std::string_view path, std::string_view nameMask, uint8_t mask, DirEntry& entry) {
  EndSearch(entry);
  FileStatus status = OpenNamedDirectory(entry.directory, path);
  if (status != FileStatus::kOk) {
    FailSearch(entry, status, errno);
    return;
  }
  SearchOpenDirectory(entry, nameMask, mask);
}

void FindFirstEntryInOpenDirectory(std::string_view nameMask, uint8_t mask, DirEntry& entry) {
  ForgetLook(entry);
  static_cast<FoundName&>(entry) = {};
  entry.found.clear();
  entry.next = 0;
  SearchOpenDirectory(entry, nameMask, mask);
}

void FindNextEntry(DirEntry& entry) { Deliver(entry); }

FileStatus StartNamedSearch(std::string_view path, DirEntry& entry) {
  EndSearch(entry);
  return OpenNamedDirectory(entry.directory, path);
}

void FindNamedEntry(std::string_view name, uint8_t mask, DirEntry& entry) {
  std::optional<FoundName> found;
  struct stat info;
  if (IsEntryName(name) &&
      fstatat(entry.directory.fd, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    found = LookAt(entry.directory, name, mask);
  }
  if (!found) {
    static_cast<FoundName&>(entry) = {};
    Search.status = FileStatus::kFileNotFound;
    return;
  }
  ForgetLook(entry);
  static_cast<FoundName&>(entry) = std::move(*found);
  Search.status = FileStatus::kOk;
}

void EndSearch(DirEntry& entry) {
  ForgetLook(entry);
  CloseDirectory(entry.directory);
  static_cast<FoundName&>(entry) = {};
  entry.found.clear();
  entry.next = 0;
}

// The directory search: a pattern's directory is opened once and read once,
// and its matching entries are delivered in a fixed order from that
// snapshot. Names are delivered upper-cased for display and matching, each
// with its name as found, by which it is opened in the search's directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directories.h"
#include "platform/file_status.h"

inline constexpr uint8_t kReadOnly = 0x01;
inline constexpr uint8_t kHidden = 0x02;
inline constexpr uint8_t kSystem = 0x04;
inline constexpr uint8_t kVolumeLabel = 0x08;
inline constexpr uint8_t kDirectory = 0x10;
inline constexpr uint8_t kArchive = 0x20;

// An entry of a search's directory.
struct FoundName {
  std::string name;       // upper-cased, for display and matching
  std::string realName;   // as found: the name to open it by in the search's directory
  uint8_t attribute = 0;  // kDirectory, kHidden, kReadOnly
  int64_t size = 0;       // bytes
};

// A search: the entry it delivered last, and what it delivers from.
struct DirEntry : FoundName {
  Directory directory;   // the directory the search resolved, open until the search ends
  // The delivered entry as looked at when it was delivered (its attribute
  // and size are from that look), for opening it without looking again
  // (OpenForReading); closed at the next delivery or the search's end.
  EntryLook look;
  std::vector<FoundName> found;  // the search's snapshot, in delivery order
  size_t next = 0;               // the snapshot entry to deliver next
};

// kOk after a search step found an entry, else kPathNotFound or
// kNoMoreEntries (or a failure's status).
FileStatus SearchStatus();

// The errno behind the last search that failed to open or list its
// directory (kPathNotFound or a failure's status).
int SearchReason();

// Opens the pattern's directory (as OpenDirectory does), reads it once and
// delivers its first entry that the pattern's last component matches, in
// byte order of the upper-cased names (equal ones in byte order of their
// names as found). A last component without wildcards is also found in a
// directory that may be searched but not listed. The pattern is taken as
// typed, before upper-casing.
void FindFirstEntry(std::string_view pattern, uint8_t mask, DirEntry& entry);

// The same in the directory `path` as the user typed it (OpenDirectory, a
// link in its last component followed as `lastLink` says), with `nameMask`
// as the last component.
void FindFirstEntryInTypedDirectory(std::string_view path, LastLink lastLink, std::string_view nameMask, uint8_t mask,
                                    DirEntry& entry);

// The same in the directory `path`, named as the shell hands names over
// (OpenNamedDirectory: a link in its last component followed only when it
// ends in "/"), with `nameMask` as the last component.
void FindFirstEntryInNamedDirectory(std::string_view path, std::string_view nameMask, uint8_t mask, DirEntry& entry);

// The same in the directory already open in `entry.directory` (as
// OpenSubdirectory opens one), with `nameMask` as the last component.
void FindFirstEntryInOpenDirectory(std::string_view nameMask, uint8_t mask, DirEntry& entry);

// The next entry; at the end (kNoMoreEntries) the search's directory is closed.
void FindNextEntry(DirEntry& entry);

// Starts a search of named entries in the directory `path` (OpenNamedDirectory),
// delivering nothing yet: kOk, or the status of the failure.
FileStatus StartNamedSearch(std::string_view path, DirEntry& entry);

// Delivers the entry called exactly `name` of a named search's directory
// (kFileNotFound when there is none, or the mask does not admit it); the
// search stays open either way.
void FindNamedEntry(std::string_view name, uint8_t mask, DirEntry& entry);

// Ends a search before its last entry, closing its directory.
void EndSearch(DirEntry& entry);

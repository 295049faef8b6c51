#include "platform/names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>

unsigned char UpperByte(unsigned char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 0x20) : byte;
}

std::string UpperCaseName(std::string_view name) {
  std::string result(name);
  for (char& c : result) c = static_cast<char>(UpperByte(static_cast<unsigned char>(c)));
  return result;
}

bool EqualIgnoringCase(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); i++) {
    if (UpperByte(left[i]) != UpperByte(right[i])) return false;
  }
  return true;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

size_t LastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

namespace {

// --- Module state: the listing of the directory under search ---
struct ListingState {
  bool kept = false;          // the listing stands in for the directory
  std::string directoryText;  // the pattern's directory part, as given
  std::string directory;      // what it resolved to; empty for the current directory
  std::vector<std::pair<std::string, std::string>> names;  // (upper-cased, as stored), sorted
  struct stat seen {};        // the directory when the listing was last brought up to date
};
ListingState Listing;

bool StatListedDirectory(struct stat& info) {
  return stat(Listing.directory.empty() ? "." : Listing.directory.c_str(), &info) == 0;
}

// Whether the listed directory is still the one the listing was taken of,
// unchanged since (its time of change is the same).
bool ListedDirectoryUnchanged() {
  struct stat now;
  if (!StatListedDirectory(now)) return false;
  return now.st_dev == Listing.seen.st_dev && now.st_ino == Listing.seen.st_ino &&
         now.st_mtim.tv_sec == Listing.seen.st_mtim.tv_sec && now.st_mtim.tv_nsec == Listing.seen.st_mtim.tv_nsec;
}

std::string JoinPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path.append(name);
  return path;
}

// ResolvePath for `path` from the listing, when it names an entry of the
// listed directory and that directory has not changed.
std::optional<std::string> ResolveFromListing(std::string_view path) {
  if (!Listing.kept) return std::nullopt;
  size_t separator = LastSeparator(path);
  std::string_view directoryText = separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1);
  std::string_view name = path.substr(directoryText.size());
  if (directoryText != Listing.directoryText || name.empty() || name == "." || name == "..") return std::nullopt;
  if (!ListedDirectoryUnchanged()) {
    DropListing();
    return std::nullopt;
  }
  // The names equal to `name` ignoring case sit together, in byte order.
  std::string upper = UpperCaseName(name);
  auto first = std::lower_bound(Listing.names.begin(), Listing.names.end(), std::make_pair(upper, std::string()));
  std::string_view chosen = name;
  for (auto at = first; at != Listing.names.end() && at->first == upper; ++at) {
    if (at->second == name) {
      chosen = name;
      break;
    }
    if (at == first) chosen = at->second;
  }
  return JoinPath(Listing.directory, chosen);
}

// Wildcard match with one backtrack point: on a mismatch the last "*" takes
// one more character. Linear in practice, never exponential.
bool GlobMatch(std::string_view mask, std::string_view name) {
  size_t m = 0, n = 0;
  size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && (mask[m] == '?' || UpperByte(mask[m]) == UpperByte(name[n]))) {
      m++;
      n++;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') m++;
  return m == mask.size();
}

// The name in directory `directory` equal to `name` ignoring case and first
// in byte order, if any.
std::optional<std::string> FindIgnoringCase(const std::string& directory, std::string_view name) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* entry = readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (EqualIgnoringCase(candidate, name) && (!best || candidate < *best)) best = std::string(candidate);
  }
  closedir(dir);
  return best;
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace

bool MatchesPattern(std::string_view mask, std::string_view name) {
  if (GlobMatch(mask, name)) return true;
  bool trailingDotStar = mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*";
  return trailingDotStar && name.find('.') == std::string_view::npos &&
         GlobMatch(mask.substr(0, mask.size() - 2), name);
}

std::string ResolvePath(std::string_view path) {
  if (std::optional<std::string> listed = ResolveFromListing(path)) return *listed;
  std::string resolved;
  size_t at = 0;
  if (!path.empty() && IsSeparator(path[0])) resolved.assign(1, '/');
  bool searching = true;  // once a component is missing, the rest stay as given
  while (at <= path.size()) {
    size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) end++;
    std::string_view component = path.substr(at, end - at);
    at = end + 1;
    if (component.empty()) continue;
    std::string directory = resolved;
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    std::string exact = resolved;
    exact.append(component);
    if (searching && component != "." && component != ".." && !Exists(exact)) {
      std::optional<std::string> found = FindIgnoringCase(directory, component);
      if (found) {
        resolved += *found;
        continue;
      }
      searching = false;
    }
    resolved = exact;
  }
  return resolved;
}

void KeepListing(std::string_view directoryText, const std::string& directory, std::vector<std::string> names,
                 const struct stat& before) {
  DropListing();
  Listing.directoryText = directoryText;
  Listing.directory = directory;
  for (std::string& name : names) {
    std::string upper = UpperCaseName(name);
    Listing.names.emplace_back(std::move(upper), std::move(name));
  }
  std::sort(Listing.names.begin(), Listing.names.end());
  Listing.seen = before;
  Listing.kept = true;
}

void AddToListing(const std::string& path) {
  if (!Listing.kept) return;
  std::string prefix = JoinPath(Listing.directory, "");
  if (path.compare(0, prefix.size(), prefix) != 0 || path.find('/', prefix.size()) != std::string::npos) return;
  std::string name = path.substr(prefix.size());
  std::pair<std::string, std::string> entry(UpperCaseName(name), name);
  auto at = std::lower_bound(Listing.names.begin(), Listing.names.end(), entry);
  if (at == Listing.names.end() || *at != entry) Listing.names.insert(at, std::move(entry));
  // The rename changed the directory: this is its new state.
  Listing.kept = StatListedDirectory(Listing.seen);
}

void DropListing() {
  Listing.kept = false;
  Listing.names.clear();
}

#include "platform/names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>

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

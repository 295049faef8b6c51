/*
 * Folds case, splits paths and matches wildcards one byte at a time, with no locale involved.
 * Equality and glob matching both fold through UpperByte as they compare, so they agree on which
 * names are the same and need no upper-cased copies.
 */
#include "platform/names.h"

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

std::string_view NamePart(std::string_view path) { return path.substr(LastSeparator(path) + 1); }  // npos + 1 is 0

bool HasWildcards(std::string_view mask) { return mask.find_first_of("*?") != std::string_view::npos; }

namespace {

// Wildcard match with one backtrack point: on a mismatch the last "*" takes
// one more character. Linear in practice, never exponential.
bool GlobMatch(std::string_view mask, std::string_view name) {
  size_t m = 0, n = 0;
  size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    // Tested before the literal case, so that a "*" in the mask stays a wildcard even where the
    // name holds a "*" too. It starts as an empty run.
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && (mask[m] == '?' || UpperByte(mask[m]) == UpperByte(name[n]))) {
      m++;
      n++;
    } else if (starMask != std::string_view::npos) {
      // With "*AB" and "AAB", B fails against the second A; the star then takes the first A, and
      // AB matches the rest.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') m++;
  return m == mask.size();
}

}  // namespace

bool MatchesPattern(std::string_view mask, std::string_view name) {
  if (GlobMatch(mask, name)) return true;
  bool trailingDotStar = mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*";
  // For "README.*" and "readme", the glob fails at the dot, then the mask cut to "README" matches.
  return trailingDotStar && name.find('.') == std::string_view::npos &&
         GlobMatch(mask.substr(0, mask.size() - 2), name);
}

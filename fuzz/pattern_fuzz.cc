// The name matcher on arbitrary masks and names (the input is the mask, a
// byte 0, then the name), against a table-driven matcher written from the
// rule: "*" any run, "?" one character, other bytes equal ignoring case (a
// to z only), and a trailing ".*" also matching a name without a dot.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/names.h"

namespace {

// matches[m][n]: the mask from m on matches the name from n on.
bool Expected(std::string_view mask, std::string_view name) {
  size_t columns = name.size() + 1;
  std::vector<char> matches((mask.size() + 1) * columns, 0);
  auto at = [&](size_t m, size_t n) -> char& { return matches[m * columns + n]; };
  at(mask.size(), name.size()) = 1;
  for (size_t m = mask.size(); m-- > 0;) {
    for (size_t n = name.size() + 1; n-- > 0;) {
      if (mask[m] == '*') {
        at(m, n) = at(m + 1, n) || (n < name.size() && at(m, n + 1));
      } else if (n < name.size() && (mask[m] == '?' || UpperByte(mask[m]) == UpperByte(name[n]))) {
        at(m, n) = at(m + 1, n + 1);
      }
    }
  }
  return at(0, 0);
}

bool ExpectedWithDotStar(std::string_view mask, std::string_view name) {
  if (Expected(mask, name)) return true;
  return mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos &&
         Expected(mask.substr(0, mask.size() - 2), name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string_view mask = input.substr(0, split);
  std::string_view name = split == std::string_view::npos ? input : input.substr(split + 1);
  bool matched = MatchesPattern(mask, name);
  // The table costs mask x name; beyond that only the matcher itself runs.
  if (mask.size() * name.size() <= (1u << 18) && matched != ExpectedWithDotStar(mask, name)) std::abort();
  if (!MatchesPattern("*", name) || !MatchesPattern(UpperCaseName(name), name)) std::abort();
  return 0;
}

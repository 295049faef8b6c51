// ParseCount on arbitrary parameter texts, against the rule spelled out:
// negative only when the text starts with "-"; blanks, then one sign, then
// digits, each making the value (value * 10 + digit) modulo 65536; a
// negative number counts as 0.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/interpreter.h"

namespace {

uint16_t Expected(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') at++;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) at++;
  uint32_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') value = (value * 10 + (text[at++] - '0')) % 65536;
  return negative ? 0 : static_cast<uint16_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (ParseCount(text) != Expected(text)) std::abort();
  return 0;
}

// SplitStyleReply on typed keys with the terminal's answers to the cursor
// style query (DECRQSS) and the device attributes query among them, arriving
// in reads of arbitrary sizes, taken as GetCursorShape takes them: after each
// read the bytes so far are split, and once the attributes answer has come
// the reads that follow are keys. Whatever the keys, they come out in order
// and whole, the first style answer before the end of the wait gives the
// style, and nothing else is taken.
//
// The input: the style answer's form and number, where the two answers go
// among the keys, the sizes of the reads, then the keys.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/answers.h"

namespace {

// The reference, a plain reading of both answers, checked at every place.
struct Found {
  size_t at = std::string::npos, length = 0;
  int value = -1;
};

bool Digit(char c) { return c >= '0' && c <= '9'; }

// ESC P [01] $ r digits SP q ESC backslash; no digits count as 0.
Found FirstStyle(const std::string& s) {
  for (size_t at = 0; at < s.size(); at++) {
    if (s.compare(at, 2, "\x1bP") != 0 || at + 2 >= s.size() || (s[at + 2] != '0' && s[at + 2] != '1')) continue;
    if (s.compare(at + 3, 2, "$r") != 0) continue;
    size_t i = at + 5;
    int value = 0;
    while (i < s.size() && Digit(s[i])) value = std::min(value * 10 + (s[i++] - '0'), 99999);
    if (s.compare(i, 4, " q\x1b\\") == 0) return {at, i + 4 - at, value};
  }
  return {};
}

// ESC [ ? parameter bytes, intermediate bytes, c.
Found FirstAttributes(const std::string& s) {
  for (size_t at = 0; at < s.size(); at++) {
    if (s.compare(at, 3, "\x1b[?") != 0) continue;
    size_t i = at + 3;
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) i++;
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) i++;
    if (i < s.size() && s[i] == 'c') return {at, i + 1 - at, 0};
  }
  return {};
}

std::string Without(const std::string& s, Found a, Found b) {
  std::string rest;
  for (size_t i = 0; i < s.size(); i++) {
    bool inA = a.length != 0 && i >= a.at && i < a.at + a.length;
    bool inB = b.length != 0 && i >= b.at && i < b.at + b.length;
    if (!inA && !inB) rest += s[i];
  }
  return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  std::string style;
  switch (data[0] % 4) {
    case 0: style = "\x1bP1$r" + std::to_string(data[1]) + " q\x1b\\"; break;
    case 1: style = "\x1bP0$r" + std::to_string(data[1] % 8) + " q\x1b\\"; break;
    case 2: style = "\x1bP0$r\x1b\\"; break;  // a terminal that does not know the query
    default: break;                         // no answer at all
  }
  std::string attributes = "\x1b[?" + std::to_string(data[1] % 70) + ";22c";
  size_t readSeed = data[4];
  std::string keys(reinterpret_cast<const char*>(data) + 6, size - 6);
  size_t first = data[2] % (keys.size() + 1);
  size_t second = first + data[3] % (keys.size() - first + 1);
  std::string stream = keys.substr(0, first) + style + keys.substr(first, second - first) + attributes +
                       keys.substr(second);

  std::string got;
  size_t at = 0;
  StyleReply reply{false, -1, {}};
  for (int read = 0; at < stream.size() && !reply.answered; read++) {
    size_t length = 1 + (readSeed * (read + 3) + data[5]) % 23;
    got += stream.substr(at, length);
    at += length < stream.size() - at ? length : stream.size() - at;
    reply = SplitStyleReply(got);
  }
  if (!reply.answered) std::abort();  // the attributes answer is in the stream
  std::string taken = reply.keys + stream.substr(at);

  Found styleFound = FirstStyle(got);
  Found attributesFound = FirstAttributes(got);
  if (attributesFound.length == 0) std::abort();
  if (taken != Without(got, styleFound, attributesFound) + stream.substr(at)) std::abort();
  if (reply.style != styleFound.value) std::abort();
  return 0;
}

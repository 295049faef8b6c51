// The answers are matched wherever they start, not at the boundaries of
// decoded keys: a typed ESC just before an answer must not swallow it.

#include "platform/answers.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

bool IsParameterByte(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediateByte(unsigned char b) { return b >= 0x20 && b <= 0x2F; }

constexpr int kMaxAnswerNumber = 99999;

// Reads a decimal number of one digit or more at `at`; false if none.
bool ReadNumber(std::string_view in, size_t& at, int& value) {
  size_t first = at;
  value = 0;
  while (at < in.size() && in[at] >= '0' && in[at] <= '9') {
    value = std::min(value * 10 + (in[at] - '0'), kMaxAnswerNumber);
    at++;
  }
  return at > first;
}

bool Expect(std::string_view in, size_t& at, std::string_view text) {
  if (in.substr(at, text.size()) != text) return false;
  at += text.size();
  return true;
}

// The length of a cursor position answer ESC [ row ; column R at `at`, or 0.
size_t MatchPosition(std::string_view in, size_t at, int& row, int& column) {
  size_t end = at;
  if (Expect(in, end, "\x1b[") && ReadNumber(in, end, row) && Expect(in, end, ";") &&
      ReadNumber(in, end, column) && Expect(in, end, "R")) {
    return end - at;
  }
  return 0;
}

// The length of a DECRQSS answer for DECSCUSR, ESC P 1 $ r Ps SP q ESC \, at
// `at` (some terminals send 0 for a valid answer; Ps may be empty), or 0.
size_t MatchStyle(std::string_view in, size_t at, int& style) {
  size_t end = at;
  if (!Expect(in, end, "\x1bP") || end >= in.size() || (in[end] != '0' && in[end] != '1')) return 0;
  end++;
  if (!Expect(in, end, "$r")) return 0;
  if (!ReadNumber(in, end, style)) style = 0;
  return Expect(in, end, " q\x1b\\") ? end - at : 0;
}

// The length of a primary device attributes answer ESC [ ? ... c at `at`, or 0.
size_t MatchAttributes(std::string_view in, size_t at) {
  size_t end = at;
  if (!Expect(in, end, "\x1b[?")) return 0;
  while (end < in.size() && IsParameterByte(in[end])) end++;
  while (end < in.size() && IsIntermediateByte(in[end])) end++;
  return Expect(in, end, "c") ? end - at : 0;
}

// The bytes of `got` outside the ranges [start, start + length) of `answers`,
// which do not overlap.
std::string KeysAround(std::string_view got, std::initializer_list<std::pair<size_t, size_t>> answers) {
  std::string keys;
  for (size_t at = 0; at < got.size(); at++) {
    bool inside = false;
    for (auto [start, length] : answers) inside = inside || (at >= start && at < start + length);
    if (!inside) keys += got[at];
  }
  return keys;
}

}  // namespace

PositionReply SplitPositionReply(std::string_view got) {
  for (size_t at = 0; at < got.size(); at++) {
    int row, column;
    if (size_t length = MatchPosition(got, at, row, column); length != 0) {
      return {true, row, column, KeysAround(got, {{at, length}})};
    }
  }
  return {false, 0, 0, std::string(got)};
}

StyleReply SplitStyleReply(std::string_view got) {
  std::pair<size_t, size_t> style{0, 0}, attributes{0, 0};
  int value = -1;
  for (size_t at = 0; at < got.size(); at++) {
    int number;
    size_t length;
    if (style.second == 0 && (length = MatchStyle(got, at, number)) != 0) {
      style = {at, length};
      value = number;
      at += length - 1;
    } else if (attributes.second == 0 && (length = MatchAttributes(got, at)) != 0) {
      attributes = {at, length};
      at += length - 1;
    }
  }
  return {attributes.second != 0, value, KeysAround(got, {style, attributes})};
}

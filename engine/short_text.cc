#include "engine/short_text.h"

#include <algorithm>
#include <cstring>

ShortText MakeShortText(std::string_view text) {
  ShortText result;
  Join(result, text);
  return result;
}

void Join(ShortText& text, std::string_view tail) {
  size_t room = ShortText::kCapacity - text.length;
  size_t count = std::min(room, tail.size());
  std::memcpy(text.bytes + text.length, tail.data(), count);
  text.length = static_cast<uint8_t>(text.length + count);
}

ShortText Piece(const ShortText& text, int start, int count) {
  ShortText result;
  if (start < 1) start = 1;
  if (start > text.length || count <= 0) return result;
  int available = text.length - start + 1;
  Join(result, View(text).substr(start - 1, std::min(count, available)));
  return result;
}

void Insert(ShortText& text, std::string_view piece, int position) {
  if (position < 1) position = 1;
  if (position > text.length) position = text.length + 1;
  ShortText result = Piece(text, 1, position - 1);
  Join(result, piece);
  Join(result, View(text).substr(position - 1));
  text = result;
}

void Delete(ShortText& text, int position, int count) {
  if (count <= 0 || position < 1 || position > text.length) return;
  int removed = std::min(count, text.length - position + 1);
  std::memmove(text.bytes + position - 1, text.bytes + position - 1 + removed,
               text.length - (position - 1) - removed);
  text.length = static_cast<uint8_t>(text.length - removed);
}

int Find(const ShortText& text, std::string_view needle) {
  size_t found = View(text).find(needle);
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

void TrimRight(ShortText& text) {
  // Eight blanks at a time first: a page row ends in 80 blanks or more unless
  // its whole width was printed on.
  static const unsigned char kEightBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (text.length >= 8 && std::memcmp(text.bytes + text.length - 8, kEightBlanks, 8) == 0) text.length -= 8;
  while (text.length > 0 && text.bytes[text.length - 1] == ' ') text.length--;
}

ShortText Blanks(int count) {
  constexpr int kMaxBlanks = 160;  // a cleared page row
  ShortText result;
  result.length = static_cast<uint8_t>(std::clamp(count, 0, kMaxBlanks));
  std::memset(result.bytes, ' ', result.length);
  return result;
}

bool operator==(const ShortText& left, const ShortText& right) {
  return View(left) == View(right);
}

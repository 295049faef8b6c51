// ShortText: a byte string of at most 255 bytes that carries its own length.
//
// Page rows, escape parameters, messages and the edited input field are
// ShortTexts. A ShortText never allocates; every operation keeps the first
// 255 bytes of its result and clips positions and counts instead of failing.
#pragma once

#include <cstdint>
#include <string_view>

struct ShortText {
  static constexpr int kCapacity = 255;
  uint8_t length = 0;                 // bytes in use, 0 to 255
  unsigned char bytes[kCapacity] = {};  // bytes[0] is position 1
};

// A ShortText holding the first 255 bytes of `text`.
ShortText MakeShortText(std::string_view text);

// The bytes of `text` as a view (valid while `text` lives and is unchanged).
inline std::string_view View(const ShortText& text) {
  return std::string_view(reinterpret_cast<const char*>(text.bytes), text.length);
}

// Appends `tail` to `text`, keeping the first 255 bytes of the result.
void Join(ShortText& text, std::string_view tail);

// The piece of `text` of `count` bytes from 1-based `start`: a start below 1
// counts as 1, a start beyond the end gives the empty text, and the count is
// clipped to what remains (a negative count gives the empty text).
ShortText Piece(const ShortText& text, int start, int count);

// Inserts `piece` before 1-based `position` (at or below 1 prepends, beyond
// the end appends), keeping the first 255 bytes of the result.
void Insert(ShortText& text, std::string_view piece, int position);

// Removes `count` bytes from 1-based `position`; a count of 0 or less or a
// position outside the text changes nothing, a range past the end stops there.
void Delete(ShortText& text, int position, int count);

// The 1-based position of the first occurrence of `needle` in `text`, 0 when
// absent (an empty needle is found at position 1).
int Find(const ShortText& text, std::string_view needle);

// Removes the trailing blanks (byte 32 only) of `text`.
void TrimRight(ShortText& text);

// `count` blanks, at most 160; none for a count of 0 or less.
ShortText Blanks(int count);

bool operator==(const ShortText& left, const ShortText& right);

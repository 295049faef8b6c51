#include "engine/utf8.h"

#include "engine/code_page.h"

namespace {

// A character's first byte: how many continuation bytes follow, the bits
// it gives, and the range its first continuation byte must lie in (no
// overlong forms, no surrogates, nothing above U+10FFFF). Length 0: no
// first byte of a multi-byte character.
struct Lead {
  int continuations;
  char32_t bits;
  unsigned char low, high;
};

Lead LeadOf(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {1, byte & 0x1Fu, 0x80, 0xBF};
  if (byte == 0xE0) return {2, 0, 0xA0, 0xBF};
  if (byte == 0xED) return {2, 0x0D, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2, byte & 0x0Fu, 0x80, 0xBF};
  if (byte == 0xF0) return {3, 0, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {3, byte & 0x07u, 0x80, 0xBF};
  if (byte == 0xF4) return {3, 4, 0x80, 0x8F};
  return {0, 0, 0, 0};
}

}  // namespace

void CheckUtf8(Utf8Check& check, const unsigned char* bytes, int64_t count) {
  for (int64_t i = 0; i < count && !check.invalid; i++) {
    unsigned char byte = bytes[i];
    if (check.missing > 0) {
      if (byte < check.low || byte > check.high) {
        check.invalid = true;
        break;
      }
      check.point = check.point << 6 | (byte & 0x3Fu);
      check.low = 0x80;
      check.high = 0xBF;
      if (--check.missing == 0 && check.point == 0xFFFD) check.invalid = true;
      continue;
    }
    if (byte < 0x80) continue;
    Lead lead = LeadOf(byte);
    if (lead.continuations == 0) {
      check.invalid = true;
      break;
    }
    check.multiByte = true;
    check.missing = lead.continuations;
    check.point = lead.bits;
    check.low = lead.low;
    check.high = lead.high;
  }
}

bool IsUtf8Art(const Utf8Check& check, bool cut) {
  return check.multiByte && !check.invalid && (cut || check.missing == 0);
}

Utf8Step DecodeUtf8(const unsigned char* bytes, int64_t count, bool final, unsigned char* out) {
  Utf8Step step{0, 0, -1};
  while (step.used < count) {
    unsigned char byte = bytes[step.used];
    Lead lead = byte < 0x80 ? Lead{} : LeadOf(byte);
    if (lead.continuations == 0) {  // ASCII, or a byte that starts no character
      out[step.decoded++] = byte;
      step.used++;
      continue;
    }
    char32_t point = lead.bits;
    int64_t at = step.used + 1;
    bool valid = true;
    for (int k = 0; k < lead.continuations && valid; k++, at++) {
      if (at == count) {
        if (!final) return step;  // cut by the end: decoded with the next bytes
        valid = false;
        break;
      }
      unsigned char low = k == 0 ? lead.low : 0x80, high = k == 0 ? lead.high : 0xBF;
      valid = bytes[at] >= low && bytes[at] <= high;
      point = point << 6 | (bytes[at] & 0x3Fu);
    }
    if (!valid) {  // not a character: the byte as it is
      out[step.decoded++] = byte;
      step.used++;
      continue;
    }
    step.used = at;
    int shown = CodePageByteOf(point);
    if (shown < 0) shown = '?';
    if (shown >= 0x7f) {  // a printed byte 0x80 to 0xFF, or DEL, plays as such
      out[step.decoded++] = static_cast<unsigned char>(shown);
      continue;
    }
    step.literal = shown;
    return step;
  }
  return step;
}

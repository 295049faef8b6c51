// LineEditor on arbitrary key bytes and widths, on a console in memory. The
// input: the width (a signed byte, so widths of 0 or less and above 78 come
// too), a byte choosing the cursor shape and where the field begins, the
// length of the initial text, the initial text, then the keys (Enter follows
// them). Whatever the keys, the result holds at most the field's width, the
// field is drawn within its width and nowhere else, the cursor ends within
// positions 1 to width + 1, and Enter gives what the field shows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/line_editor.h"
#include "engine/short_text.h"
#include "platform/console.h"
#include "platform/keys.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kOriginRow = 3;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  int width = static_cast<int8_t>(data[0]);
  int shown = std::clamp(width, 0, 78);
  bool insert = (data[1] & 1) != 0;
  // The field and the column after it stay within the row.
  int origin = 1 + (data[1] >> 1) % (kColumns - shown);
  size_t initialLength = std::min<size_t>(data[2], size - 3);
  std::string_view initial(reinterpret_cast<const char*>(data) + 3, initialLength);
  std::string_view keys(reinterpret_cast<const char*>(data) + 3 + initialLength, size - 3 - initialLength);

  StartMemoryConsole(kColumns, kRows);
  if (insert) {
    SetCursorShape(0, 7);
  } else {
    SetCursorShape(6, 7);
  }
  MoveCursor(origin, kOriginRow);
  PushKeys(keys);
  ResetLastKey();
  ShortText result = LineEditor(MakeShortText(initial), static_cast<int16_t>(width));

  if (result.length > shown) std::abort();
  if (result.length > 0 && result.bytes[result.length - 1] == ' ') std::abort();
  for (int row = 1; row <= kRows; row++) {
    std::string cells = ScreenBytes(row);
    if (row == kOriginRow) cells.replace(origin - 1, shown, shown, ' ');
    if (cells.find_first_not_of(' ') != std::string::npos) std::abort();  // drawn outside the field
  }
  int position = CursorColumn() - origin + 1;
  if (CursorRow() != kOriginRow || position < 1 || position > shown + 1) std::abort();
  std::string field = ScreenBytes(kOriginRow).substr(origin - 1, shown);
  if (LastKey == 13) {
    if (Trimmed(field) != View(result)) std::abort();
  } else if (LastKey == 27) {
    if (Trimmed(initial.substr(0, shown)) != View(result)) std::abort();
  } else {
    std::abort();
  }
  return 0;
}

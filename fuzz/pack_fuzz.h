// What every decoder of a pack's formats is fuzzed for: arbitrary bytes as
// a file of the format, on pages of several heights and widths, with and
// without the colour page, read in one block and in small ones. The two
// reads must leave the same page, the cursor must stay on it, and the
// sanitizers watch every read and write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/attribute_page.h"
#include "engine/colours.h"
#include "engine/file_look.h"
#include "engine/interpreter.h"
#include "engine/pack_formats.h"
#include "engine/page.h"

namespace pack_fuzz {

struct Memory {
  const uint8_t* data;
  size_t size, at, limit;
};

inline int64_t Read(void* context, unsigned char* buffer, int64_t capacity) {
  auto* memory = static_cast<Memory*>(context);
  size_t take = std::min({static_cast<size_t>(capacity), memory->size - memory->at, memory->limit});
  std::copy_n(memory->data + memory->at, take, buffer);
  memory->at += take;
  return static_cast<int64_t>(take);
}

inline void Append(void* context, const unsigned char* bytes, int64_t count) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

// The page and the colours of its first rows, as text.
inline std::string Outcome(const PackOutcome& outcome) {
  if (PageBuffer.Cursor.row < 1 || PageBuffer.Cursor.row > PageHeight || PageBuffer.Cursor.column < 1 ||
      PageBuffer.Cursor.column > PageColumns) {
    std::abort();
  }
  if (!outcome.read && outcome.problem == nullptr) std::abort();
  std::string text = outcome.read ? "read\n" : std::string(outcome.problem) + "\n";
  WritePage({Append, &text});
  if (ColourPage) {
    for (int row = 1; row <= std::min(PageHeight, 4); row++) {
      for (int column = 1; column <= PageColumns; column++) {
        ShownColours shown = ShowColours(CellAt(row, column), CurrentLook.ice);
        text += std::to_string(ColourRgb(shown.foreground)) + "/" + std::to_string(ColourRgb(shown.background)) + " ";
      }
    }
  }
  return text;
}

inline int Fuzz(PackFormat format, const uint8_t* data, size_t size) {
  static const int kHeights[] = {61, 3, 1, 200};
  static const int kColumns[] = {0, 0, 1, 40, 255};
  SetReading(Reading::kModern);
  SetPageRows(kHeights[size % 4]);
  SetColourPage(size / 4 % 2 == 1);
  SetPageColumns(80);
  PackSettings settings{kColumns[size / 8 % 5], static_cast<int>(size / 40 % 3) * 2};
  std::string outcomes[2];
  size_t limits[2] = {SIZE_MAX, 1 + size % 7};
  for (int k = 0; k < 2; k++) {
    Memory memory{data, size, 0, limits[k]};
    SetPageColumns(80);
    PackOutcome outcome = PlayPackFile(format, {Read, &memory}, static_cast<int64_t>(size), settings);
    outcomes[k] = Outcome(outcome);
  }
  if (outcomes[0] != outcomes[1]) std::abort();
  return 0;
}

}  // namespace pack_fuzz

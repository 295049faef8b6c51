// The page's shape, below the text page and the attribute page that both
// follow it: how many rows and columns it has, and the count of whole rows
// that clears, erases and scrolls cost. A leaf: the text page (page.h) sets
// the shape, and the attribute page (attribute_page.h), which the text page
// calls, reads it from here.
#pragma once

#include <cstdint>

#include "engine/short_text.h"

inline constexpr int kDefaultPageRows = 61;
inline constexpr int kMaxPageRows = 10000;
static_assert(kMaxPageRows <= 65535, "a cursor row is 16 bits");
inline constexpr int kDefaultPageColumns = 80;
inline constexpr int kMaxPageColumns = ShortText::kCapacity;
inline constexpr int kClearRowLength = 160;

// Run settings, chosen once before the first file (SetPageRows, page.h):
// rows of the page, 1 to 10000.
extern int PageHeight;

// A setting chosen before each file (SetPageColumns, page.h): the page's
// columns, 1 to 255.
extern int PageColumns;

// How many rows were blanked whole, or painted whole on the colour page, in
// this process so far: the cost of clears, erases and scrolls, which tests
// and measurements read.
extern int64_t RowsTouched;

// The credit line that closes every run, flush against the window's right side.
#pragma once

#include "engine/short_text.h"

// Writes `text` on the cursor row so that it ends one column before the
// window's right edge; no line end. A text as wide as the window or wider is
// written from wherever the cursor stands.
void WriteRightAligned(const ShortText& text);

// The readable credit text, restored from its stored scrambled form.
ShortText UnscrambleText();

// The credit prefix and text, right-aligned, then a line end. In a window not
// wider than that line, only its first width - 1 characters are written, so
// it stays on one row.
void WriteCreditLine();
